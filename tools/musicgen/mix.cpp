#include "tools/musicgen/mix.h"

#include <algorithm>
#include <cmath>

#include "tools/musicgen/effects.h"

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

// The loudest of both channels at each frame and at the three points a quarter frame apart
// after it: the wave as a decoder or a converter rebuilds it can swing past its samples, and
// that true peak is what must stay under the ceiling. A windowed sinc of 16 taps interpolates.
std::vector<float> TruePeaks(const std::vector<float>& interleaved) {
  constexpr int kTaps = 16;
  constexpr int kPhases = 4;
  float taps[kPhases][kTaps];
  for (int p = 1; p < kPhases; p++)
    for (int k = 0; k < kTaps; k++) {
      float d = static_cast<float>(k - kTaps / 2 + 1) - static_cast<float>(p) / kPhases;
      float sinc = std::sin(kPi * d) / (kPi * d);
      float window = 0.5f + 0.5f * std::cos(kPi * d / (kTaps / 2));
      taps[p][k] = sinc * window;
    }
  long frames = static_cast<long>(interleaved.size() / 2);
  std::vector<float> peaks(frames, 0.0f);
  for (long i = 0; i < frames; i++) {
    for (int c = 0; c < 2; c++) {
      float peak = std::fabs(interleaved[2 * i + c]);
      for (int p = 1; p < kPhases; p++) {
        float sum = 0.0f;
        for (int k = 0; k < kTaps; k++) {
          long j = i + k - kTaps / 2 + 1;
          if (j >= 0 && j < frames) sum += interleaved[2 * j + c] * taps[p][k];
        }
        peak = std::max(peak, std::fabs(sum));
      }
      peaks[i] = std::max(peaks[i], peak);
    }
  }
  return peaks;
}

// One biquad section, direct form I, in double: the loudness filters have poles close to the
// unit circle at low frequencies.
struct sBiquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  double Run(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// Integrated loudness in LUFS as broadcasters measure it (ITU-R BS.1770): each channel through
// the K-weighting (a high shelf for the head, a high-pass for the ear), mean square over blocks
// of 400 ms every 100 ms, blocks under -70 LUFS dropped, then those more than 10 LU under the
// mean of the rest.
float IntegratedLoudness(const std::vector<float>& interleaved) {
  const double shelfK = std::tan(kPi * 1681.974450955533 / kRate);
  const double shelfQ = 0.7071752369554196;
  const double shelfGain = std::pow(10.0, 3.999843853973347 / 20.0);
  const double shelfBand = std::pow(shelfGain, 0.4996667741545416);
  const double shelfNorm = 1.0 + shelfK / shelfQ + shelfK * shelfK;
  const sBiquad shelf{(shelfGain + shelfBand * shelfK / shelfQ + shelfK * shelfK) / shelfNorm,
                      2.0 * (shelfK * shelfK - shelfGain) / shelfNorm,
                      (shelfGain - shelfBand * shelfK / shelfQ + shelfK * shelfK) / shelfNorm,
                      2.0 * (shelfK * shelfK - 1.0) / shelfNorm,
                      (1.0 - shelfK / shelfQ + shelfK * shelfK) / shelfNorm};
  const double highK = std::tan(kPi * 38.13547087602444 / kRate);
  const double highQ = 0.5003270373238773;
  const double highNorm = 1.0 + highK / highQ + highK * highK;
  const sBiquad high{1.0, -2.0, 1.0, 2.0 * (highK * highK - 1.0) / highNorm,
                     (1.0 - highK / highQ + highK * highK) / highNorm};

  size_t frames = interleaved.size() / 2;
  constexpr size_t kStep = kRate / 10;
  std::vector<double> steps(frames / kStep, 0.0);  // weighted energy of each 100 ms
  for (int c = 0; c < 2; c++) {
    sBiquad a = shelf, b = high;
    for (size_t i = 0; i < steps.size() * kStep; i++) {
      double y = b.Run(a.Run(interleaved[2 * i + c]));
      steps[i / kStep] += y * y;
    }
  }
  std::vector<double> blocks;
  for (size_t i = 0; i + 4 <= steps.size(); i++)
    blocks.push_back((steps[i] + steps[i + 1] + steps[i + 2] + steps[i + 3]) / (4.0 * kStep));
  auto lufs = [](double power) { return -0.691 + 10.0 * std::log10(power); };
  auto gatedMean = [&](double gate) {
    double sum = 0.0;
    int count = 0;
    for (double block : blocks)
      if (block > 0.0 && lufs(block) > gate) {
        sum += block;
        count++;
      }
    return count ? sum / count : 0.0;
  };
  double ungated = gatedMean(-70.0);
  if (ungated <= 0.0) return -70.0f;
  return static_cast<float>(lufs(gatedMean(lufs(ungated) - 10.0)));
}

// Keeps the rare drum peaks from setting the level of the whole piece. The gain needed at each
// frame is spread over a short window either side of it, so that it slides down before a peak
// and back up after it, and never steps.
void Limit(std::vector<float>& interleaved, float ceiling) {
  constexpr int kWindow = 88;                         // 2 ms
  constexpr float kRelease = 1.0f / (0.08f * kRate);  // full recovery in 80 ms
  size_t frames = interleaved.size() / 2;
  std::vector<float> peaks = TruePeaks(interleaved);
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
    out[2 * i] = dcLeft.Run(dryL + echoL + roomL * 0.9f);
    out[2 * i + 1] = dcRight.Run(dryR + echoR + roomR * 0.9f);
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
  float loudness = IntegratedLoudness(out);
  if (loudness <= -70.0f) return out;
  float gain = DbToGain(master.loudnessLufs - loudness);
  std::vector<float> mastered;
  for (int pass = 0; pass < 6; pass++) {
    mastered = out;
    for (float& s : mastered) s *= gain;
    Limit(mastered, DbToGain(master.truePeakDb));
    float miss = master.loudnessLufs - IntegratedLoudness(mastered);
    if (std::fabs(miss) < 0.02f) break;
    gain *= DbToGain(miss);
  }
  return mastered;
}

}  // namespace musicgen
