// One instrument's stereo buffer over the whole piece, with its level and its sends to the
// shared reverb and delay. The instruments add into a track; the mix sums the tracks.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/musicgen/dsp.h"

namespace musicgen {

struct sTrack {
  sTrack(std::string name, size_t frames, float gainDb, float reverbSend, float delaySend)
      : name(std::move(name)),
        left(frames, 0.0f),
        right(frames, 0.0f),
        gain(DbToGain(gainDb)),
        reverbSend(reverbSend),
        delaySend(delaySend) {}

  void Add(size_t frame, float l, float r) {
    if (frame >= left.size()) return;
    left[frame] += l;
    right[frame] += r;
  }
  void AddPanned(size_t frame, float mono, float pan) {
    float l, r;
    PanGains(pan, l, r);
    Add(frame, mono * l, mono * r);
  }

  std::string name;
  std::vector<float> left, right;
  float gain;
  float reverbSend;
  float delaySend;
};

inline size_t FrameAt(float seconds) {
  return seconds <= 0.0f ? 0 : static_cast<size_t>(seconds * kRate + 0.5f);
}

}  // namespace musicgen
