/*
 * Supplies the parts of a sound that the backends share, with refusing defaults for streams.
 */
#include "audio/sound_object.h"

SoundObject::~SoundObject() { CloseBase(); }

void SoundObject::CloseBase() {
  name.clear();
  name.shrink_to_fit();
  data.clear();
  data.shrink_to_fit();
  loop = false;
}

bool SoundObject::SetName(std::string_view newName) {
  // newName must not view this object's own name, which Close frees.
  Close();
  name.assign(newName);
  return true;
}

bool SoundObject::PlayOnce() { return Play(false); }

bool SoundObject::StreamRefill() { return false; }

bool SoundObject::OpenStream(std::string_view, int32_t) { return false; }
