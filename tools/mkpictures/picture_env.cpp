// The environment the cubes reflect: a sunset over water. The cube faces read it with their
// coordinates centred on texel (0, 0) when they face the viewer and wrapping at 256 both ways,
// so the horizon lies along row 0 (sky in the rows above it, that is from 255 upwards, water
// below), the sun sits just above it near column 0, and the picture tiles without a seam: the
// zenith and the depth of the water meet, equally dark, at row 128.
#include <algorithm>
#include <cmath>

#include "tools/mkpictures/noise.h"
#include "tools/mkpictures/pictures.h"
#include "tools/mkpictures/show_colours.h"

namespace {

constexpr int kSize = 256;
constexpr double kSunX = 26, kSunY = -15, kSunRadius = 9;

// Distance along a wrapping axis.
double Wrapped(double d) {
  d = std::fmod(d, double(kSize));
  if (d < -kSize / 2) d += kSize;
  if (d >= kSize / 2) d -= kSize;
  return d;
}

double Sky(double x, double s) {
  double h = -s / (kSize / 2);  // 0 at the horizon, 1 at the zenith
  double base = 0.10 + 0.45 * std::exp(-h * 2.4) + 0.20 * std::exp(-h * 14);
  // Long thin clouds, lit from below near the horizon, fading out towards the top.
  double cloud = FractalNoise(x / 32.0, s / 6.0, 7, 4, 0.55, kSize / 32);
  cloud = std::clamp((cloud - 0.05) * 2.2, 0.0, 1.0) * std::exp(-h * 2.5) * (1 - h);
  double rim = cloud * std::exp(-h * 6) * 0.35;
  double dx = Wrapped(x - kSunX), dy = s - kSunY, r = std::sqrt(dx * dx + dy * dy);
  double glow = 0.40 * std::exp(-r / 14.0) + 0.22 * std::exp(-r / 50.0);
  double sun = std::clamp(kSunRadius + 0.5 - r, 0.0, 1.0);
  double v = base + glow - cloud * 0.30 * (1 - glow) + rim;
  return std::max(v, sun);
}

double Water(double x, double s) {
  double d = s / (kSize / 2);  // 0 at the horizon, 1 at the bottom
  double base = 0.12 + 0.45 * std::exp(-d * 5) + 0.10 * std::exp(-d * 1.5);
  // Ripples: horizontal streaks, squeezed towards the horizon.
  double ripple = FractalNoise(x / 16.0, s * s / 90.0 + s / 3.0, 11, 3, 0.5, kSize / 16);
  // The sun's path on the water: broken glints in a column that widens towards the viewer.
  double dx = Wrapped(x - kSunX);
  double width = 5 + d * 40;
  double column = std::exp(-dx * dx / (2 * width * width));
  double glint = std::clamp((ripple - 0.10) * 3.0, 0.0, 1.0) * column * (1.1 - d);
  return base + ripple * 0.05 + glint * 0.85;
}

}  // namespace

// Where the zenith and the depth of the water meet, both settle on one dark tone.
constexpr double kDepthTone = 0.15;
constexpr double kSettle = 96;  // rows from the horizon where the settling begins

sPicture DrawEnv() {
  sCanvas env(kSize, kSize);
  FillField(env, [](double x, double y) {
    double s = y < kSize / 2 ? y - 0.5 : y - 0.5 - kSize;
    double v = s < 0 ? Sky(x, s) : Water(x, s);
    double w = std::clamp((std::fabs(s) - kSettle) / (kSize / 2 - kSettle), 0.0, 1.0);
    w = w * w * (3 - 2 * w);
    return v + (kDepthTone - v) * w;
  });
  return {"env", "kv/k19_env.scl", eColouring::kBand, 64, 191, BandPicture(env, 64, 191)};
}
