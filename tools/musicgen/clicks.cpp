#include "tools/musicgen/clicks.h"

#include <algorithm>
#include <cmath>

namespace musicgen {

namespace {

constexpr double kAround = 0.02;     // seconds either side that set the sound's own motion
constexpr double kLeftOut = 0.0005;  // seconds either side of the sample left out of that
constexpr double kRatio = 12.0;      // how far above that motion a jump must stand
constexpr double kSmallest = 0.02;   // second differences under this are inaudible as clicks
constexpr double kApart = 0.01;

}  // namespace

std::vector<double> FindClicks(const sChannels& channels, int rate) {
  std::vector<double> clicks;
  const long around = std::lround(kAround * rate), leftOut = std::lround(kLeftOut * rate);
  for (const std::vector<float>& x : channels) {
    const long n = static_cast<long>(x.size());
    std::vector<double> d(n, 0.0), sum(n + 1, 0.0);
    for (long i = 2; i < n; i++) d[i] = double(x[i]) - 2.0 * x[i - 1] + x[i - 2];
    for (long i = 0; i < n; i++) sum[i + 1] = sum[i] + d[i] * d[i];
    auto energy = [&](long from, long to) {
      from = std::clamp(from, 0L, n);
      to = std::clamp(to, 0L, n);
      return to > from ? sum[to] - sum[from] : 0.0;
    };
    for (long i = 2; i < n; i++) {
      if (std::fabs(d[i]) < kSmallest) continue;
      const double rest = energy(i - around, i - leftOut) + energy(i + leftOut + 1, i + around + 1);
      const double rms = std::sqrt(rest / double(2 * (around - leftOut)));
      if (std::fabs(d[i]) > kRatio * rms) clicks.push_back(double(i) / rate);
    }
  }
  std::sort(clicks.begin(), clicks.end());
  std::vector<double> apart;
  for (double t : clicks)
    if (apart.empty() || t - apart.back() >= kApart) apart.push_back(t);
  return apart;
}

}  // namespace musicgen
