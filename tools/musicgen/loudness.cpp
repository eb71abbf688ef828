/*
 * Turns sample vectors into loudness and peak figures. Both loudness readings share one path:
 * WeightedPowerSteps filters each channel and sums the squares per step, Windows averages runs of
 * 4 or 30 steps, and Lufs puts the mean on the logarithmic scale. The steps hold sums, not means,
 * so summing and averaging must both use the length StepFrames gives. TruePeaks works apart from
 * this, on the unweighted samples. Nothing is kept between calls.
 */
#include "tools/musicgen/loudness.h"

#include <algorithm>
#include <cmath>

namespace musicgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One biquad section, direct form I, in double: the K-weighting's poles lie close to the unit
// circle at low frequencies.
struct sBiquad {
  // The coefficients are already divided by a0. A braced list of these five, as KWeighting
  // assigns, also sets the history below back to zero.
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

// The head's high shelf (+4 dB above about 1.7 kHz) and the ear's high-pass (about 38 Hz),
// made for the rate at hand from their analogue prototypes.
void KWeighting(int rate, sBiquad& shelf, sBiquad& high) {
  // The tangent bends the corner so that the bilinear transform puts it at the right frequency for
  // this rate: at 48000 Hz it gives about 0.1105.
  const double shelfK = std::tan(kPi * 1681.974450955533 / rate);
  const double shelfQ = 0.7071752369554196;
  const double shelfGain = std::pow(10.0, 3.999843853973347 / 20.0);
  const double shelfBand = std::pow(shelfGain, 0.4996667741545416);
  const double shelfNorm = 1.0 + shelfK / shelfQ + shelfK * shelfK;
  shelf = {(shelfGain + shelfBand * shelfK / shelfQ + shelfK * shelfK) / shelfNorm,
           2.0 * (shelfK * shelfK - shelfGain) / shelfNorm,
           (shelfGain - shelfBand * shelfK / shelfQ + shelfK * shelfK) / shelfNorm,
           2.0 * (shelfK * shelfK - 1.0) / shelfNorm,
           (1.0 - shelfK / shelfQ + shelfK * shelfK) / shelfNorm};
  const double highK = std::tan(kPi * 38.13547087602444 / rate);
  const double highQ = 0.5003270373238773;
  const double highNorm = 1.0 + highK / highQ + highK * highK;
  high = {1.0, -2.0, 1.0, 2.0 * (highK * highK - 1.0) / highNorm,
          (1.0 - highK / highQ + highK * highK) / highNorm};
}

// Needs a power above zero, so the callers test for that first. A mean square of 1 reads -0.691.
double Lufs(double power) { return -0.691 + 10.0 * std::log10(power); }

size_t StepFrames(int rate) { return static_cast<size_t>(std::lround(rate * kLoudnessStep)); }

// Mean power of the windows of `steps` steps, one starting at every step.
std::vector<double> Windows(const std::vector<double>& power, size_t steps, size_t stepFrames) {
  std::vector<double> windows;
  // Adding on the left keeps the unsigned sizes from wrapping: 31 steps give two windows of 30,
  // and 29 give none.
  for (size_t i = 0; i + steps <= power.size(); i++) {
    double sum = 0.0;
    for (size_t k = 0; k < steps; k++) sum += power[i + k];
    windows.push_back(sum / double(steps * stepFrames));
  }
  return windows;
}

}  // namespace

std::vector<double> WeightedPowerSteps(const sChannels& channels, int rate) {
  const size_t step = StepFrames(rate);
  const size_t frames = channels.empty() ? 0 : channels[0].size();
  // An unfinished last step is dropped: 10000 frames at 44100 Hz make two steps of 4410, and the
  // last 1180 frames are not read.
  std::vector<double> steps(frames / step, 0.0);
  for (const std::vector<float>& samples : channels) {
    // New filters for each channel, so that no channel starts with another's history.
    sBiquad shelf, high;
    KWeighting(rate, shelf, high);
    for (size_t i = 0; i < steps.size() * step; i++) {
      double y = high.Run(shelf.Run(samples[i]));
      steps[i / step] += y * y;
    }
  }
  return steps;
}

double IntegratedLoudness(const sChannels& channels, int rate) {
  const std::vector<double> blocks =
      Windows(WeightedPowerSteps(channels, rate), 4, StepFrames(rate));
  // Averages powers, not decibels, over the blocks louder than the gate. Zero means that no block
  // passed.
  auto gatedMean = [&](double gate) {
    double sum = 0.0;
    int count = 0;
    for (double block : blocks)
      if (block > 0.0 && Lufs(block) > gate) {
        sum += block;
        count++;
      }
    return count ? sum / count : 0.0;
  };
  const double ungated = gatedMean(-70.0);
  if (ungated <= 0.0) return -70.0;
  // The second gate follows the piece: a first mean of -20 LUFS drops the blocks at or under -30.
  const double gated = gatedMean(Lufs(ungated) - 10.0);
  return gated > 0.0 ? Lufs(gated) : -70.0;
}

std::vector<double> ShortTermLoudness(const sChannels& channels, int rate) {
  std::vector<double> windows = Windows(WeightedPowerSteps(channels, rate), 30, StepFrames(rate));
  for (double& w : windows) w = w > 0.0 ? Lufs(w) : -120.0;
  return windows;
}

std::vector<float> TruePeaks(const sChannels& channels) {
  constexpr int kTaps = 32;
  constexpr int kPhases = 4;
  float taps[kPhases][kTaps];
  for (int p = 1; p < kPhases; p++)
    for (int k = 0; k < kTaps; k++) {
      // Distance from tap k to the point p quarters after the frame. It runs from -15.75 to 15.75
      // and never hits zero, so the sinc needs no special case. Row 0 stays unset, since phase 0
      // is the sample itself.
      double d = double(k - kTaps / 2 + 1) - double(p) / kPhases;
      double sinc = std::sin(kPi * d) / (kPi * d);
      double window = 0.5 + 0.5 * std::cos(kPi * d / (kTaps / 2));
      taps[p][k] = static_cast<float>(sinc * window);
    }
  const long frames = channels.empty() ? 0 : static_cast<long>(channels[0].size());
  std::vector<float> peaks(frames, 0.0f);
  for (const std::vector<float>& samples : channels)
    for (long i = 0; i < frames; i++) {
      float peak = std::fabs(samples[i]);
      for (int p = 1; p < kPhases; p++) {
        float sum = 0.0f;
        const long first = i - kTaps / 2 + 1;
        // Away from the ends all 32 taps have a sample; near them the absent samples count as
        // zero.
        if (first >= 0 && first + kTaps <= frames) {
          const float* x = samples.data() + first;
          for (int k = 0; k < kTaps; k++) sum += x[k] * taps[p][k];
        } else {
          for (int k = 0; k < kTaps; k++) {
            long j = first + k;
            if (j >= 0 && j < frames) sum += samples[j] * taps[p][k];
          }
        }
        peak = std::max(peak, std::fabs(sum));
      }
      peaks[i] = std::max(peaks[i], peak);
    }
  return peaks;
}

double TruePeakDb(const sChannels& channels) {
  const std::vector<float> peaks = TruePeaks(channels);
  const float peak = peaks.empty() ? 0.0f : *std::max_element(peaks.begin(), peaks.end());
  return peak > 0.0f ? 20.0 * std::log10(peak) : -120.0;
}

sChannels Deinterleave(const std::vector<float>& interleaved, int channels) {
  // Needs at least one channel. Values short of a full frame are dropped: 7 values in 2 channels
  // give 3 frames.
  sChannels out(channels, std::vector<float>(interleaved.size() / channels));
  for (size_t i = 0; i < out[0].size(); i++)
    for (int c = 0; c < channels; c++) out[c][i] = interleaved[i * channels + c];
  return out;
}

}  // namespace musicgen
