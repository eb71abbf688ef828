// The two shared effects of the mix: a stereo room reverb and a tempo-synced ping-pong delay.
// Both take a stereo send and return only the wet signal.
#pragma once

#include <vector>

#include "tools/musicgen/dsp.h"

namespace musicgen {

// A Schroeder-Moorer room: eight damped feedback combs in parallel, then four all-passes in
// series, per channel; the right channel's delays are a little longer, which gives the width.
class sReverb {
 public:
  sReverb(float roomSize, float damping);
  void Run(float inLeft, float inRight, float& outLeft, float& outRight);

 private:
  struct sComb {
    std::vector<float> line;
    size_t pos = 0;
    float store = 0.0f;
    float Run(float in, float feedback, float damping);
  };
  struct sAllpass {
    std::vector<float> line;
    size_t pos = 0;
    float Run(float in);
  };
  sComb combs_[2][8];
  sAllpass allpasses_[2][4];
  float feedback_;
  float damping_;
};

// Echoes alternate between the channels; each pass through the loop loses some treble, as a
// tape echo would.
class sPingPongDelay {
 public:
  sPingPongDelay(float seconds, float feedback, float toneHz);
  void Run(float inLeft, float inRight, float& outLeft, float& outRight);

 private:
  std::vector<float> left_, right_;
  size_t pos_ = 0;
  float feedback_;
  float toneHz_;
  sFilter toneLeft_, toneRight_;
};

}  // namespace musicgen
