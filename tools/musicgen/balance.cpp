#include "tools/musicgen/balance.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>

#include "tools/musicgen/fft.h"

namespace musicgen {

namespace {

// 0.74 s at 44.1 kHz, 1.3 Hz a bin: fine enough that the kick's 47 Hz body does not spill under 45
// Hz.
constexpr size_t kSize = 32768;

// Hann-windowed frames with half overlap over [from, to) seconds; `bin` gets each bin's power
// with its frequency, for every frame of every given channel.
void Spectra(const sChannels& channels, int rate, double from, double to,
             const std::function<void(double hz, double power)>& bin) {
  std::vector<double> window(kSize);
  for (size_t i = 0; i < kSize; i++)
    window[i] = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * double(i) / kSize);
  const size_t first = static_cast<size_t>(std::max(0.0, from) * rate);
  const size_t end = std::min(channels[0].size(), static_cast<size_t>(to * rate));
  std::vector<std::complex<double>> x(kSize);
  for (size_t start = first; start + kSize <= end; start += kSize / 2)
    for (const std::vector<float>& samples : channels) {
      for (size_t i = 0; i < kSize; i++) x[i] = samples[start + i] * window[i];
      Fft(x);
      for (size_t k = 1; k <= kSize / 2; k++) bin(double(k) * rate / kSize, std::norm(x[k]));
    }
}

}  // namespace

std::vector<float> FoldToMono(const sChannels& channels) {
  std::vector<float> mono(channels.empty() ? 0 : channels[0].size(), 0.0f);
  for (const std::vector<float>& samples : channels)
    for (size_t i = 0; i < samples.size(); i++)
      mono[i] += samples[i] / static_cast<float>(channels.size());
  return mono;
}

sBandShares MeasureBands(const sChannels& channels, int rate, double from, double to, bool mono) {
  double low = 0.0, bass = 0.0, high = 0.0, total = 0.0;
  Spectra(mono ? sChannels{FoldToMono(channels)} : channels, rate, from, to,
          [&](double hz, double power) {
            total += power;
            if (hz < 45.0) low += power;
            if (hz < 150.0) bass += power;
            if (hz > 2000.0) high += power;
          });
  if (total <= 0.0) return {};
  return {low / total, bass / total, high / total};
}

std::array<double, 10> OctaveLevels(const sChannels& channels, int rate, double from, double to) {
  std::array<double, 10> power{};
  Spectra({FoldToMono(channels)}, rate, from, to, [&](double hz, double p) {
    // Exact octaves around 1 kHz; the nominal centres only name them.
    const double octave = std::log2(hz / 1000.0) + 5.0;
    const long band = std::lround(octave);
    if (band >= 0 && band < long(power.size())) power[band] += p;
  });
  const double loudest = *std::max_element(power.begin(), power.end());
  std::array<double, 10> levels{};
  for (size_t i = 0; i < power.size(); i++)
    levels[i] = power[i] > 0.0 && loudest > 0.0 ? 10.0 * std::log10(power[i] / loudest) : -120.0;
  return levels;
}

}  // namespace musicgen
