// The sound device sink on SDL's audio subsystem (no other part of SDL).
#include <SDL2/SDL.h>

#include "platform/audio/audio_output.h"

namespace {

class DeviceSink : public AudioSink {
 public:
  explicit DeviceSink(SDL_AudioDeviceID device) : device_(device) {}
  ~DeviceSink() override {
    // Closing the device comes first, as it ends the callbacks into the mixer; the quit then
    // balances the opener's SDL_InitSubSystem.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  SDL_AudioDeviceID device_;
};

void Callback(void* mixer, Uint8* stream, int bytes) {
  // One frame is 4 bytes, two channels of 16 bits, so a 4096-byte request renders 1024 frames.
  static_cast<AudioMixer*>(mixer)->Render(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes) / 4);
}

}  // namespace

std::unique_ptr<AudioSink> AudioDeviceSinkOpen(AudioMixer& mixer, std::string* error) {
  // Set before the subsystem starts, since SDL may otherwise install its own handlers for SIGINT
  // and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(AudioMixer::kRate);
  want.format = AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(AudioMixer::kChannels);
  want.samples = static_cast<Uint16>(AudioMixer::kStepFrames);
  want.callback = Callback;
  want.userdata = &mixer;
  SDL_AudioSpec have{};
  // SDL converts to whatever the device takes.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    if (error) *error = SDL_GetError();
    // No DeviceSink exists yet to balance the init, so it is undone here, after the error text has
    // been read.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // SDL opens a device paused; the callback starts with this call.
  SDL_PauseAudioDevice(device, 0);
  return std::make_unique<DeviceSink>(device);
}
