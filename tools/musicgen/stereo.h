// How a stretch of stereo holds up when it is folded to mono, as a phone or a single speaker
// plays it: what is spread by opposite or unrelated signals on the two sides cancels or thins.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "tools/musicgen/loudness.h"

namespace musicgen {

struct sStereoImage {
  double correlation = 1.0;  // of left and right: 1 for mono, 0 for unrelated sides
  double monoLossDb = 0.0;   // how much quieter the fold-down (L + R) / 2 is than the two sides
};

inline sStereoImage MeasureStereo(const sChannels& channels, int rate, double from, double to) {
  sStereoImage image;
  if (channels.size() != 2) return image;
  const size_t first = static_cast<size_t>(std::max(0.0, from) * rate);
  const size_t end = std::min(channels[0].size(), static_cast<size_t>(to * rate));
  double ll = 0.0, rr = 0.0, lr = 0.0;
  for (size_t i = first; i < end; i++) {
    const double l = channels[0][i], r = channels[1][i];
    ll += l * l;
    rr += r * r;
    lr += l * r;
  }
  if (ll <= 0.0 || rr <= 0.0) return image;
  image.correlation = lr / std::sqrt(ll * rr);
  const double folded = (ll + rr + 2.0 * lr) / 4.0;
  image.monoLossDb = folded > 0.0 ? 10.0 * std::log10((ll + rr) / 2.0 / folded) : 120.0;
  return image;
}

}  // namespace musicgen
