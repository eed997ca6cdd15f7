/*
 * Plays a movie through a GStreamer playbin whose two outputs are replaced by appsinks. Render
 * builds the pipeline and waits until it is paused; Run, Pause, SeekStart and Stop then change its
 * state or position. Pictures go straight from the decoding thread to the frame function, while
 * sound is queued in audio_ under audioLock_ until the mixer collects it through Mix.
 * WaitForCompletion reads the end or an error from the pipeline's bus, and stopped_ tells it that
 * Stop was called.
 */
#include "platform/movie/movie_graph.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/audio/audio_mixer.h"

namespace {

// Sound decoded ahead of the mix is kept up to this many frames; older
// frames are dropped when nothing takes them.
constexpr size_t kAudioAheadFrames = AudioMixer::kRate * 2;
constexpr GstClockTime kPrepareTimeout = 10 * GST_SECOND;

bool FrameworkStart() {
  // The static initialiser runs once even with several threads calling, and its result, failure
  // included, is kept for the life of the process.
  static const bool started = [] {
    GError* error = nullptr;
    const bool ok = gst_init_check(nullptr, nullptr, &error);
    if (error) g_error_free(error);
    return ok;
  }();
  return started;
}

// Takes ownership of error and frees it, after copying its message. A null error gives the
// fallback text.
std::string ErrorText(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

class GstMovieGraph final : public MovieGraph, public AudioSource {
 public:
  explicit GstMovieGraph(AudioMixer* mixer) : mixer_(mixer) {}

  ~GstMovieGraph() override {
    // Going to the NULL state ends the decoding threads, whose callbacks hold a plain pointer to
    // this object. It must come before the members they use are destroyed.
    if (playbin_) gst_element_set_state(playbin_, GST_STATE_NULL);
    if (mixing_) mixer_->SourceRemove(this);
    if (bus_) gst_object_unref(bus_);
    if (playbin_) gst_object_unref(playbin_);
  }

  bool Render(const std::string& path, int32_t width, int32_t height, MovieFrameFunction frames,
              std::string* error) override {
    // After a failure playbin_ stays set if it was created, so another Render on the same graph is
    // refused; the destructor releases it.
    auto fail = [&](std::string text) {
      if (error) *error = std::move(text);
      if (playbin_) gst_element_set_state(playbin_, GST_STATE_NULL);
      return false;
    };
    if (playbin_ || width <= 0 || height <= 0) return fail("the graph is in use or the picture has no size");
    frames_ = std::move(frames);
    width_ = width;
    height_ = height;
    playbin_ = gst_element_factory_make("playbin", nullptr);
    if (!playbin_) return fail("no playback element");
    bus_ = gst_element_get_bus(playbin_);
    GError* gerror = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &gerror);
    if (!uri) return fail(ErrorText(gerror, "bad file name"));
    g_object_set(playbin_, "uri", uri, nullptr);
    g_free(uri);

    // TRUE gives the bin an outer pad for its unlinked input, which playbin needs to connect to
    // it. Without borders the picture is stretched to the requested size, whatever its
    // proportions.
    GstElement* video = gst_parse_bin_from_description(
        "videoconvert ! videoscale add-borders=false ! capsfilter name=size ! appsink name=sink", TRUE, &gerror);
    if (!video) return fail(ErrorText(gerror, "no video output"));
    GstElement* size = gst_bin_get_by_name(GST_BIN(video), "size");
    // VideoSample copies four bytes per pixel without looking at the format, so it is fixed here.
    // Square pixels stop the scaler from settling on another shape.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, width,
                                        "height", G_TYPE_INT, height, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
                                        nullptr);
    g_object_set(size, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_object_unref(size);
    SinkConnect(video, &GstMovieGraph::VideoSample);
    g_object_set(playbin_, "video-sink", video, nullptr);

    // AudioSample and Mix do no conversion, so sample format, rate and channel order must be
    // settled inside the pipeline.
    GstElement* audio = gst_parse_bin_from_description(
        "audioconvert ! audioresample ! "
        "audio/x-raw,format=S16LE,rate=44100,channels=2,layout=interleaved ! appsink name=sink",
        TRUE, &gerror);
    if (!audio) return fail(ErrorText(gerror, "no audio output"));
    SinkConnect(audio, &GstMovieGraph::AudioSample);
    g_object_set(playbin_, "audio-sink", audio, nullptr);

    gst_element_set_state(playbin_, GST_STATE_PAUSED);
    // The change to PAUSED finishes in the background once the sinks have their first data. A
    // result that is still ASYNC means the wait ran out, and that counts as a failure too.
    const GstStateChangeReturn state = gst_element_get_state(playbin_, nullptr, nullptr, kPrepareTimeout);
    if (state == GST_STATE_CHANGE_FAILURE || state == GST_STATE_CHANGE_ASYNC) {
      std::string reason = "the file cannot be played";
      // Waits 0 ms, so it picks up only an error already posted; otherwise the general reason
      // stays.
      BusError(0, &reason);
      return fail(reason);
    }
    // Joins the mix only once preparation has succeeded, so a graph that failed is never called by
    // the mixer. mixing_ tells the destructor whether there is anything to remove.
    if (mixer_) {
      mixer_->SourceAdd(this);
      mixing_ = true;
    }
    return true;
  }

  // True means the change was accepted, not that playback is already under way.
  bool Run() override {
    return playbin_ && gst_element_set_state(playbin_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  }

  // Setting PAUSED on a graph in the NULL state would open the file again, hence the check.
  bool Pause() override {
    // A stopped graph stays stopped.
    if (stopped_) return false;
    return playbin_ && gst_element_set_state(playbin_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
  }

  void Stop() override {
    // Set before the state change, so a wait that runs out from now on answers kStopped instead of
    // kTimeout.
    stopped_ = true;
    if (playbin_) gst_element_set_state(playbin_, GST_STATE_NULL);
  }

  bool SeekStart() override {
    // The flush throws away data already queued in the pipeline, so the jump does not wait for it
    // to play out.
    return playbin_ && gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                                               static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                               0);
  }

  bool PositionGet(int64_t& current) override {
    gint64 position = 0;
    if (!playbin_ || !gst_element_query_position(playbin_, GST_FORMAT_TIME, &position)) return false;
    // Nanoseconds to units of 100 ns: 1.5 s is 1500000000 and becomes 15000000.
    current = position / 100;
    return true;
  }

  MovieCompletion WaitForCompletion(uint32_t ms, std::string* error) override {
    if (stopped_ || !bus_) return MovieCompletion::kStopped;
    // Messages of other kinds are discarded while waiting. The matching one is taken off the bus,
    // so the end is reported once and a further call waits for a new message.
    GstMessage* message = gst_bus_timed_pop_filtered(bus_, static_cast<GstClockTime>(ms) * GST_MSECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (!message) return stopped_ ? MovieCompletion::kStopped : MovieCompletion::kTimeout;
    MovieCompletion result = MovieCompletion::kComplete;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* gerror = nullptr;
      gst_message_parse_error(message, &gerror, nullptr);
      // Called even when the caller wants no text, because it also frees gerror.
      const std::string text = ErrorText(gerror, "decoding failed");
      if (error) *error = text;
      result = MovieCompletion::kError;
    }
    gst_message_unref(message);
    return result;
  }

  bool VolumeSet(int32_t hundredthsDb) override {
    if (hundredthsDb < kVolumeSilent || hundredthsDb > kVolumeFull) return false;
    volume_ = hundredthsDb;
    return true;
  }

  int32_t Volume() const override { return volume_; }

  void Mix(float* stereo, uint32_t frames) override {
    // Read once, so a volume change from another thread takes effect between blocks and not inside
    // one.
    const float gain = AttenuationGain(volume_);
    std::lock_guard lock(audioLock_);
    // If too little sound is queued, the rest of the block gets nothing from this source: 512
    // frames ask for 1024 samples, and with 600 queued the last 424 stay as they were.
    const size_t samples = std::min<size_t>(static_cast<size_t>(frames) * 2, audio_.size());
    for (size_t i = 0; i < samples; ++i) stereo[i] += audio_[i] * gain / 32768.0f;
    audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(samples));
  }

 private:
  using SampleHandler = void (GstMovieGraph::*)(GstSample*);

  // One is allocated for each sink and deleted by the appsink's destroy notification. graph is not
  // owned.
  struct SinkContext {
    GstMovieGraph* graph;
    SampleHandler handler;
  };

  // Runs on a decoding thread. The pulled sample belongs to this function and is released after
  // the handler, which must copy whatever it wants to keep.
  static GstFlowReturn NewSample(GstAppSink* sink, gpointer data) {
    auto* context = static_cast<SinkContext*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_EOS;
    (context->graph->*context->handler)(sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  void SinkConnect(GstElement* bin, SampleHandler handler) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
    // Holds each sample until its time on the pipeline clock; otherwise pictures and sound would
    // arrive as fast as they decode.
    g_object_set(sink, "sync", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &GstMovieGraph::NewSample;
    auto* context = new SinkContext{this, handler};
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, context,
                               [](gpointer data) { delete static_cast<SinkContext*>(data); });
    // The lookup by name returned a reference of its own; the bin still holds the sink.
    gst_object_unref(sink);
  }

  void VideoSample(GstSample* sample) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    const int32_t width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
    const size_t stride = static_cast<size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
    const size_t row = static_cast<size_t>(width) * 4;
    // Rows in the buffer may be padded, so the copy steps by stride but takes only row bytes. At
    // width 640 a row is 2560 bytes; with a stride of 2624 the last 64 are skipped. A buffer too
    // small for all rows is dropped.
    if (stride >= row && map.size >= stride * static_cast<size_t>(height) && frames_) {
      pixels_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
      for (int32_t y = 0; y < height; ++y)
        std::memcpy(pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                    map.data + static_cast<size_t>(y) * stride, row);
      // The pixels are valid only during the call, since the next picture overwrites pixels_.
      frames_(pixels_.data(), width, height);
    }
    gst_buffer_unmap(buffer, &map);
  }

  void AudioSample(GstSample* sample) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    const size_t samples = map.size / 2;
    {
      std::lock_guard lock(audioLock_);
      // Low byte first: bytes 0x00 and 0x80 give 0x8000, which is -32768.
      for (size_t i = 0; i < samples; ++i)
        audio_.push_back(static_cast<int16_t>(map.data[2 * i] | map.data[2 * i + 1] << 8));
      // Counted in samples, two to a frame. The limit is even, so whole frames are dropped and
      // left and right do not change places.
      const size_t limit = kAudioAheadFrames * 2;
      if (audio_.size() > limit) audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(audio_.size() - limit));
    }
    gst_buffer_unmap(buffer, &map);
  }

  // The first error on the bus within ms, as text.
  bool BusError(uint32_t ms, std::string* text) {
    // text holds the fallback on entry and is left alone when no error arrives.
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus_, static_cast<GstClockTime>(ms) * GST_MSECOND, GST_MESSAGE_ERROR);
    if (!message) return false;
    GError* gerror = nullptr;
    gst_message_parse_error(message, &gerror, nullptr);
    *text = ErrorText(gerror, text->c_str());
    gst_message_unref(message);
    return true;
  }

  // Not owned, may be null. Then Mix is never called through it, and audio_ just turns over at its
  // limit.
  AudioMixer* mixer_;
  GstElement* playbin_ = nullptr;
  GstBus* bus_ = nullptr;
  MovieFrameFunction frames_;
  std::vector<uint32_t> pixels_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::atomic<bool> stopped_{false};
  // Atomic because Mix reads it on the mixing thread while VolumeSet may run on another.
  std::atomic<int32_t> volume_{kVolumeFull};
  bool mixing_ = false;
  // Guards audio_, which the decoding thread fills and the mixing thread empties.
  std::mutex audioLock_;
  std::deque<int16_t> audio_;
};

}  // namespace

std::unique_ptr<MovieGraph> MovieGraphCreate(AudioMixer* mixer) {
  if (!FrameworkStart()) return nullptr;
  return std::make_unique<GstMovieGraph>(mixer);
}
