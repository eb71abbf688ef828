// What the null host's audio sink hears: every byte played, by any voice, in the order it was
// played, and the format of the last chunk. The sink runs on the host's audio thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/null/host_null.h"

struct sHeardAudio {
  std::mutex lock;
  std::vector<uint8_t> bytes;
  sHostAudioFormat format = {};

  // From now on the null host plays into this.
  void Listen() { NullSetAudioSink(&Sink, this); }

  size_t Size() {
    std::lock_guard guard(lock);
    return bytes.size();
  }
  std::vector<uint8_t> Bytes() {
    std::lock_guard guard(lock);
    return bytes;
  }
  // What was heard since the last Take.
  std::vector<uint8_t> Take() {
    std::lock_guard guard(lock);
    std::vector<uint8_t> taken;
    taken.swap(bytes);
    return taken;
  }

  static void Sink(HostVoice, const sHostAudioFormat& played, const uint8_t* data, int32_t count,
                   void* context) {
    auto* self = static_cast<sHeardAudio*>(context);
    std::lock_guard guard(self->lock);
    self->format = played;
    self->bytes.insert(self->bytes.end(), data, data + count);
  }
};
