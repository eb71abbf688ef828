// Where a hit of the music lands: the onset of the loudest jump near the time it should have.
// Shared by musicmeasure and the check that the encoded music keeps the show's clock.
#pragma once

#include <cstddef>
#include <vector>

namespace musicgen {

// `channels` holds one vector of samples per channel at `rate`. Returns the millisecond within
// 150 ms of `expected` (seconds) at which the next 10 ms hold the most energy for what the
// 30 ms before held, so a swell that runs into the hit does not count as the hit.
inline double FindHit(const std::vector<std::vector<float>>& channels, int rate, double expected) {
  auto energy = [&](size_t from, size_t to) {
    double sum = 0.0;
    for (const std::vector<float>& samples : channels)
      for (size_t i = from; i < to && i < samples.size(); i++)
        sum += double(samples[i]) * samples[i];
    return sum;
  };
  const size_t after = static_cast<size_t>(rate) / 100,
               before = 3 * static_cast<size_t>(rate) / 100;
  double best = -1.0, bestTime = expected;
  for (int ms = -150; ms <= 150; ms++) {
    double t = expected + ms * 0.001;
    if (t * rate < before) continue;
    size_t at = static_cast<size_t>(t * rate);
    double ratio = (energy(at, at + after) / after) / (energy(at - before, at) / before + 1e-9);
    if (ratio > best) {
      best = ratio;
      bestTime = t;
    }
  }
  return bestTime;
}

}  // namespace musicgen
