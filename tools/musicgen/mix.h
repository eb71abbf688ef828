// The mixing desk: tracks summed with their sends through the shared reverb and delay, then the
// master chain (a high-pass against DC and rumble, the stereo width with the bass kept in the
// middle, the closing fade, and a gain to a fixed loudness with a gentle limiter under a
// true-peak ceiling).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tools/musicgen/track.h"

namespace musicgen {

struct sMasterSettings {
  float delaySeconds;  // one echo step of the ping-pong delay
  float fadeOutStart;  // seconds
  float fadeOutEnd;
  float loudnessLufs;  // integrated loudness of the finished piece
  float truePeakDb;    // ceiling of the limiter, between the samples too
  // Over the piece's time in seconds: the level of the reverb's return (1 as sent), and the
  // width of the sides (1 as mixed, 0 mono).
  std::function<float(float)> reverbReturn;
  std::function<float(float)> width;
};

class sMix {
 public:
  explicit sMix(float seconds) : frames_(FrameAt(seconds)) {}

  // The reference stays valid for the life of the mix.
  sTrack& AddTrack(std::string name, float gainDb, float reverbSend, float delaySend) {
    return tracks_.emplace_back(std::move(name), frames_, gainDb, reverbSend, delaySend);
  }

  // Interleaved stereo, left first, in [-1, 1].
  std::vector<float> Render(const sMasterSettings& master) const;

  size_t Frames() const { return frames_; }
  const std::deque<sTrack>& Tracks() const { return tracks_; }

 private:
  size_t frames_;
  std::deque<sTrack> tracks_;
};

}  // namespace musicgen
