#include "tools/musicgen/mix.h"

#include <algorithm>
#include <cmath>

#include "tools/musicgen/effects.h"
#include "tools/musicgen/loudness.h"

namespace musicgen {

namespace {

// One-pole high-pass: takes out DC and the sub-audio rumble a long reverb tail can leave.
class sDcBlocker {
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

// Integrated loudness of the interleaved stereo the mix holds.
float Loudness(const std::vector<float>& interleaved) {
  return static_cast<float>(IntegratedLoudness(Deinterleave(interleaved, 2), kRate));
}

// Keeps the rare drum peaks from setting the level of the whole piece. The gain needed at each
// frame is spread over a short window either side of it, so that it slides down before a peak
// and back up after it, and never steps.
void Limit(std::vector<float>& interleaved, float ceiling) {
  constexpr int kWindow = 88;                         // 2 ms
  constexpr float kRelease = 1.0f / (0.08f * kRate);  // full recovery in 80 ms
  size_t frames = interleaved.size() / 2;
  std::vector<float> peaks = TruePeaks(Deinterleave(interleaved, 2));
  std::vector<float> needed(frames, 1.0f);
  for (size_t i = 0; i < frames; i++)
    if (peaks[i] > ceiling) needed[i] = ceiling / peaks[i];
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

std::vector<float> sMix::Render(const sMasterSettings& master) const {
  std::vector<float> out(frames_ * 2, 0.0f);
  sReverb reverb(0.82f, 0.45f);
  sPingPongDelay delay(master.delaySeconds, 0.38f, 3800.0f);
  sDcBlocker dcLeft, dcRight;
  sFilter sideLowCut;
  float room = 0.9f, width = 1.0f;

  for (size_t i = 0; i < frames_; i++) {
    float dryL = 0.0f, dryR = 0.0f, revL = 0.0f, revR = 0.0f, delL = 0.0f, delR = 0.0f;
    for (const sTrack& t : tracks_) {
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
    // The curves are std::functions: ask them every 32 frames, which is smooth enough.
    if ((i & 31) == 0) {
      const float t = static_cast<float>(i) / kRate;
      room = 0.9f * (master.reverbReturn ? master.reverbReturn(t) : 1.0f);
      width = master.width ? master.width(t) : 1.0f;
    }
    const float l = dryL + echoL + roomL * room, r = dryR + echoR + roomR * room;
    // Nothing under 150 Hz in the sides: the bass stays whole when the mix is folded to mono.
    const float mid = (l + r) * 0.5f;
    const float side = sideLowCut.High((l - r) * 0.5f, 150.0f) * width;
    out[2 * i] = dcLeft.Run(mid + side);
    out[2 * i + 1] = dcRight.Run(mid - side);
  }

  for (size_t i = 0; i < frames_; i++) {
    float t = static_cast<float>(i) / kRate;
    if (t <= master.fadeOutStart) continue;
    float x = Clamp01((t - master.fadeOutStart) / (master.fadeOutEnd - master.fadeOutStart));
    float gain = 0.5f + 0.5f * std::cos(kPi * x);
    out[2 * i] *= gain;
    out[2 * i + 1] *= gain;
  }

  // Level: bring the piece to its loudness, with the limiter holding the peaks under the
  // ceiling. What the limiter takes off lowers the loudness a little, so the gain is found
  // again on the limited result until it lands.
  float loudness = Loudness(out);
  if (loudness <= -70.0f) return out;
  float gain = DbToGain(master.loudnessLufs - loudness);
  std::vector<float> mastered;
  for (int pass = 0; pass < 6; pass++) {
    mastered = out;
    for (float& s : mastered) s *= gain;
    Limit(mastered, DbToGain(master.truePeakDb));
    float miss = master.loudnessLufs - Loudness(mastered);
    if (std::fabs(miss) < 0.02f) break;
    gain *= DbToGain(miss);
  }
  return mastered;
}

}  // namespace musicgen
