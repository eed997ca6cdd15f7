// Short movies made by the test with the media framework: a test picture of
// one colour with a tone, written as Ogg Theora and Vorbis.
#pragma once

#include <gst/gst.h>

#include <string>

// Writes a movie of frames pictures at 30 a second (width x height, a solid
// colour of the test source's patterns) with a tone; false when it cannot.
inline bool MovieFileMake(const std::string& path, int frames, const char* pattern = "red") {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
  const int audioBuffers = frames * 44100 / 30 / 1024 + 1;
  const std::string description =
      "videotestsrc num-buffers=" + std::to_string(frames) + " pattern=" + pattern +
      " ! video/x-raw,width=64,height=48,framerate=30/1 ! theoraenc ! queue ! oggmux name=mux ! filesink location=\"" +
      path + "\" audiotestsrc num-buffers=" + std::to_string(audioBuffers) +
      " samplesperbuffer=1024 volume=0.5 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! vorbisenc ! queue ! mux.";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (!pipeline) {
    if (error) g_error_free(error);
    return false;
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return ok;
}
