#include "tools/musicgen/mix.h"

#include <algorithm>
#include <cmath>

#include "tools/musicgen/effects.h"

namespace musicgen {

namespace {

// One-pole high-pass: takes out DC and the sub-audio rumble a long reverb tail can leave.
class DcBlocker {
 public:
  float Run(float in) {
    float out = in - last_in_ + kPole * last_out_;
    last_in_ = in;
    last_out_ = out;
    return out;
  }

 private:
  static constexpr float kPole = 0.9985f;  // about 10 Hz at 44.1 kHz
  float last_in_ = 0.0f, last_out_ = 0.0f;
};

// Keeps the rare drum peaks from setting the level of the whole piece. The gain needed at each
// frame is spread over a short window either side of it, so that it slides down before a peak
// and back up after it, and never steps.
void Limit(std::vector<float>& interleaved, float ceiling) {
  constexpr int kWindow = 88;                       // 2 ms
  constexpr float kRelease = 1.0f / (0.08f * kRate);  // full recovery in 80 ms
  size_t frames = interleaved.size() / 2;
  std::vector<float> needed(frames, 1.0f);
  for (size_t i = 0; i < frames; i++) {
    float peak = std::max(std::fabs(interleaved[2 * i]), std::fabs(interleaved[2 * i + 1]));
    if (peak > ceiling) needed[i] = ceiling / peak;
  }
  std::vector<float> gain(frames, 1.0f);
  for (size_t i = 0; i < frames; i++) {
    if (needed[i] >= 1.0f) continue;
    size_t from = i >= kWindow ? i - kWindow : 0;
    size_t to = std::min(frames, i + kWindow + 1);
    for (size_t j = from; j < to; j++) {
      float distance = std::fabs(static_cast<float>(j) - static_cast<float>(i)) / kWindow;
      gain[j] = std::min(gain[j], needed[i] + (1.0f - needed[i]) * distance);
    }
  }
  float held = 1.0f;
  for (size_t i = 0; i < frames; i++) {
    held = std::min(gain[i], held + kRelease);
    interleaved[2 * i] *= held;
    interleaved[2 * i + 1] *= held;
  }
}

}  // namespace

std::vector<float> Mix::Render(const MasterSettings& master) const {
  std::vector<float> out(frames_ * 2, 0.0f);
  Reverb reverb(0.82f, 0.45f);
  PingPongDelay delay(master.delaySeconds, 0.38f, 3800.0f);
  DcBlocker dcLeft, dcRight;

  for (size_t i = 0; i < frames_; i++) {
    float dryL = 0.0f, dryR = 0.0f, revL = 0.0f, revR = 0.0f, delL = 0.0f, delR = 0.0f;
    for (const Track& t : tracks_) {
      float l = t.left[i] * t.gain, r = t.right[i] * t.gain;
      dryL += l;
      dryR += r;
      revL += l * t.reverbSend;
      revR += r * t.reverbSend;
      delL += l * t.delaySend;
      delR += r * t.delaySend;
    }
    float echoL, echoR;
    delay.Run(delL, delR, echoL, echoR);
    // The echoes sit in the same room as everything else.
    float roomL, roomR;
    reverb.Run(revL + echoL * 0.3f, revR + echoR * 0.3f, roomL, roomR);
    out[2 * i] = dcLeft.Run(dryL + echoL + roomL * 0.9f);
    out[2 * i + 1] = dcRight.Run(dryR + echoR + roomR * 0.9f);
  }

  // Level: find the loudness of the body of the piece, let the limiter shave only the rare
  // peaks above it, then scale to the final peak.
  float peak = 0.0f;
  for (float s : out) peak = std::max(peak, std::fabs(s));
  if (peak <= 0.0f) return out;
  Limit(out, peak * 0.7f);

  for (size_t i = 0; i < frames_; i++) {
    float t = static_cast<float>(i) / kRate;
    if (t <= master.fadeOutStart) continue;
    float x = Clamp01((t - master.fadeOutStart) / (master.fadeOutEnd - master.fadeOutStart));
    float gain = 0.5f + 0.5f * std::cos(kPi * x);
    out[2 * i] *= gain;
    out[2 * i + 1] *= gain;
  }

  peak = 0.0f;
  for (float s : out) peak = std::max(peak, std::fabs(s));
  float scale = DbToGain(master.peakDb) / peak;
  for (float& s : out) s *= scale;
  return out;
}

}  // namespace musicgen
