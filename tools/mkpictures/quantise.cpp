/*
 * Replaces each pixel by the nearest value on offer and hands the difference to pixels not yet
 * visited, so that areas roughly keep their average. QuantiseGrey chooses among even steps,
 * QuantiseColour among the allowed palette entries. Both work on a copy of the input and share
 * Diffuse, which finds the neighbours and leaves the adding to the caller's lambda.
 */
#include "tools/mkpictures/quantise.h"

#include <algorithm>
#include <cmath>

namespace {

// Spreads err of pixel (x, y) to the neighbours not yet visited; dir is the row's direction.
template <typename T, typename Add>
void Diffuse(int x, int y, int dir, int width, int height, const T& err, Add add) {
  // The shares add up to 16/16; one that would fall outside the picture is dropped.
  if (x + dir >= 0 && x + dir < width) add(x + dir, y, err, 7.0 / 16);
  if (y + 1 < height) {
    if (x - dir >= 0 && x - dir < width) add(x - dir, y + 1, err, 3.0 / 16);
    add(x, y + 1, err, 5.0 / 16);
    if (x + dir >= 0 && x + dir < width) add(x + dir, y + 1, err, 1.0 / 16);
  }
}

}  // namespace

std::vector<uint8_t> QuantiseGrey(const sCanvas& canvas, int levels) {
  int w = canvas.width, h = canvas.height;
  std::vector<double> work(canvas.pixels);
  std::vector<uint8_t> out(work.size());
  // levels must be 2 to 256: top divides the error below, and a level has to fit a byte.
  double top = levels - 1;
  for (int y = 0; y < h; y++) {
    int dir = y % 2 ? -1 : 1;
    for (int i = 0; i < w; i++) {
      int x = dir > 0 ? i : w - 1 - i;
      double want = std::clamp(work[size_t(y) * w + x], 0.0, 1.0) * top;
      int level = std::clamp(int(std::lround(want)), 0, levels - 1);
      out[size_t(y) * w + x] = uint8_t(level);
      // The error is in levels, hence the division by top. With 17 levels, 0.53 becomes 8.48,
      // level 8 is stored and the next pixel gets 0.48 x 7/16 / 16, about 0.013.
      Diffuse(x, y, dir, w, h, want - level, [&](int px, int py, double e, double f) {
        work[size_t(py) * w + px] += e * f / top;
      });
    }
  }
  return out;
}

std::vector<uint8_t> QuantiseColour(const std::vector<sRgb>& image, int width, int height,
                                    const std::vector<sRgb>& palette,
                                    const std::vector<bool>& allowed) {
  std::vector<sRgb> work(image);
  std::vector<uint8_t> out(work.size());
  std::vector<int> candidates;
  for (size_t i = 0; i < palette.size(); i++)
    if (allowed[i]) candidates.push_back(int(i));
  for (int y = 0; y < height; y++) {
    int dir = y % 2 ? -1 : 1;
    for (int i = 0; i < width; i++) {
      int x = dir > 0 ? i : width - 1 - i;
      sRgb want = work[size_t(y) * width + x];
      want = {std::clamp(want.r, 0.0, 255.0), std::clamp(want.g, 0.0, 255.0),
              std::clamp(want.b, 0.0, 255.0)};
      // At least one entry must be allowed. On a tie the lowest index stays.
      int best = candidates[0];
      double bestDistance = 1e300;
      for (int c : candidates) {
        const sRgb& p = palette[size_t(c)];
        // Weighted towards green, as the eye is.
        double d = 2 * (p.r - want.r) * (p.r - want.r) + 4 * (p.g - want.g) * (p.g - want.g) +
                   3 * (p.b - want.b) * (p.b - want.b);
        if (d < bestDistance) {
          bestDistance = d;
          best = c;
        }
      }
      out[size_t(y) * width + x] = uint8_t(best);
      const sRgb& p = palette[size_t(best)];
      sRgb err{want.r - p.r, want.g - p.g, want.b - p.b};
      Diffuse(x, y, dir, width, height, err, [&](int px, int py, const sRgb& e, double f) {
        sRgb& q = work[size_t(py) * width + px];
        q.r += e.r * f;
        q.g += e.g * f;
        q.b += e.b * f;
      });
    }
  }
  return out;
}
