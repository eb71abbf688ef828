#include "tools/musicgen/effects.h"

namespace musicgen {

namespace {

// Delay lengths in samples at 44.1 kHz, mutually prime so that the echoes do not pile up into
// a metallic ring.
constexpr int kCombLengths[8] = {1117, 1187, 1277, 1361, 1423, 1493, 1559, 1619};
constexpr int kAllpassLengths[4] = {557, 443, 337, 227};
constexpr int kStereoSpread = 29;

}  // namespace

float sReverb::sComb::Run(float in, float feedback, float damping) {
  float out = line[pos];
  store = out * (1.0f - damping) + store * damping;
  line[pos] = in + store * feedback;
  if (++pos == line.size()) pos = 0;
  return out;
}

float sReverb::sAllpass::Run(float in) {
  float delayed = line[pos];
  float out = delayed - in;
  line[pos] = in + delayed * 0.5f;
  if (++pos == line.size()) pos = 0;
  return out;
}

sReverb::sReverb(float roomSize, float damping)
    : feedback_(0.7f + 0.28f * Clamp01(roomSize)), damping_(Clamp01(damping) * 0.6f) {
  for (int side = 0; side < 2; side++) {
    for (int i = 0; i < 8; i++)
      combs_[side][i].line.assign(kCombLengths[i] + side * kStereoSpread, 0.0f);
    for (int i = 0; i < 4; i++)
      allpasses_[side][i].line.assign(kAllpassLengths[i] + side * kStereoSpread, 0.0f);
  }
}

void sReverb::Run(float inLeft, float inRight, float& outLeft, float& outRight) {
  // The room is fed in mono: a panned source still fills both sides.
  float in = (inLeft + inRight) * 0.5f;
  float out[2] = {0.0f, 0.0f};
  for (int side = 0; side < 2; side++) {
    float sum = 0.0f;
    for (sComb& comb : combs_[side]) sum += comb.Run(in, feedback_, damping_);
    sum *= 0.125f;
    for (sAllpass& pass : allpasses_[side]) sum = pass.Run(sum);
    out[side] = sum;
  }
  outLeft = out[0];
  outRight = out[1];
}

sPingPongDelay::sPingPongDelay(float seconds, float feedback, float toneHz)
    : left_(static_cast<size_t>(seconds * kRate), 0.0f),
      right_(left_.size(), 0.0f),
      feedback_(feedback),
      toneHz_(toneHz) {}

void sPingPongDelay::Run(float inLeft, float inRight, float& outLeft, float& outRight) {
  float fromLeft = left_[pos_];
  float fromRight = right_[pos_];
  // Input enters on the left only and then bounces across.
  left_[pos_] = (inLeft + inRight) * 0.5f + toneLeft_.Low(fromRight, toneHz_) * feedback_;
  right_[pos_] = toneRight_.Low(fromLeft, toneHz_) * feedback_;
  if (++pos_ == left_.size()) pos_ = 0;
  outLeft = fromLeft;
  outRight = fromRight;
}

}  // namespace musicgen
