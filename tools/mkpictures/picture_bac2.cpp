// The second page's background, under the cube cluster (left box) and the noise (right box)
// from 17.3 to 24 s. The show does not remap it: its pixels are display entries, so it is
// designed in colour and then matched to the entries the show keeps coloured then: the two grey
// ramps, the dark-red-to-yellow gradient of the cubes and the noise's grey ramp. It is a warm
// page in black and gold: two sunken panels, a perspective floor under the cubes and a dead
// screen waiting for the noise.
#include <algorithm>
#include <cmath>

#include "tools/mkpictures/font.h"
#include "tools/mkpictures/noise.h"
#include "tools/mkpictures/pictures.h"
#include "tools/mkpictures/quantise.h"
#include "tools/mkpictures/show_colours.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// The cubes' gradient at 0 (dark red) .. 1 (yellow).
sRgb Warm(double t) {
  assetkit::sColor a = ShowColour(64), b = ShowColour(191);
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
sRgb Grey(double v) { return {255 * v, 255 * v, 255 * v}; }

struct sColourCanvas {
  std::vector<sRgb> pixels = std::vector<sRgb>(size_t(kWidth) * kHeight);
  sRgb& At(int x, int y) { return pixels[size_t(y) * kWidth + x]; }
  void Fill(const std::function<sRgb(double, double)>& f) {
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) At(x, y) = f(x + 0.5, y + 0.5);
  }
  void Paint(const sCanvas& mask, const std::function<sRgb(double, double)>& f) {
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) {
        double m = mask.At(x, y);
        if (m <= 0) continue;
        sRgb c = f(x + 0.5, y + 0.5), &p = At(x, y);
        p = {p.r + (c.r - p.r) * m, p.g + (c.g - p.g) * m, p.b + (c.b - p.b) * m};
      }
  }
  void Paint(const sCanvas& mask, sRgb c) {
    Paint(mask, [c](double, double) { return c; });
  }
};

sScreenBox Widened(sScreenBox b, double m) { return {b.x0 - m, b.y0 - m, b.x1 + m, b.y1 + m}; }

sCanvas Box(sScreenBox b) {
  sCanvas mask(kWidth, kHeight);
  FillBox(mask, b.x0, b.y0, b.x1, b.y1);
  return mask;
}

// The gradient's middle is olive, so the page lives at its two ends: near-black browns for
// the ground, golds for the drawing.
double Ground(double x, double y) {
  double dx = (x - 320) / 360, dy = (y - 250) / 260;
  double t = 0.025 + 0.13 * std::exp(-(dx * dx + dy * dy) * 2.2);
  t += 0.012 * FractalNoise(x / 24.0, y / 24.0, 31, 4);
  return t;
}

// A sunken panel: a bevel lit from the upper left around the box.
void Panel(sColourCanvas& page, sScreenBox box) {
  constexpr double kBevel = 5;
  sScreenBox outer = Widened(box, kBevel + 2);
  page.Paint(Blur(Box({outer.x0 + 3, outer.y0 + 4, outer.x1 + 5, outer.y1 + 6}), 3), Warm(0.0));
  sCanvas light(kWidth, kHeight), dark(kWidth, kHeight);
  // The upper and left sides of a sunken frame are in shadow, the lower and right ones lit.
  FillPolygon(dark, {{outer.x0, outer.y0},
                     {outer.x1, outer.y0},
                     {box.x1, box.y0},
                     {box.x0, box.y0},
                     {box.x0, box.y1},
                     {outer.x0, outer.y1}});
  FillPolygon(light, {{outer.x1, outer.y1},
                      {outer.x0, outer.y1},
                      {box.x0, box.y1},
                      {box.x1, box.y1},
                      {box.x1, box.y0},
                      {outer.x1, outer.y0}});
  page.Paint(dark, Grey(0.10));
  page.Paint(light, Warm(0.62));
  sCanvas rim(kWidth, kHeight);
  StrokePolyline(rim,
                 {{outer.x0, outer.y0},
                  {outer.x1, outer.y0},
                  {outer.x1, outer.y1},
                  {outer.x0, outer.y1},
                  {outer.x0, outer.y0}},
                 0.5);
  page.Paint(rim, Warm(0.85));
}

// The floor under the cubes: lines running to a vanishing point on a low horizon.
void Floor(sColourCanvas& page, sScreenBox box) {
  double horizon = box.y0 + (box.y1 - box.y0) * 0.52, cx = (box.x0 + box.x1) / 2;
  page.Fill([&, base = std::vector<sRgb>(page.pixels)](double x, double y) {
    sRgb c = base[size_t(y) * kWidth + size_t(x)];
    if (x < box.x0 || x >= box.x1 || y < box.y0 || y >= box.y1) return c;
    double glow = std::exp(-std::fabs(y - horizon) / 18.0);
    return y < horizon ? Warm(0.02 + 0.30 * glow) : Warm(0.01 + 0.22 * glow);
  });
  sCanvas grid(kWidth, kHeight);
  for (int i = -12; i <= 12; i++) {
    double xb = cx + i * 48.0;
    StrokeSegment(grid, {cx + i * 2.0, horizon}, {xb, box.y1 + 40}, 0.5);
  }
  for (int k = 1; k < 12; k++) {
    double y = horizon + 200.0 / (12 - k) - 16;
    if (y > horizon + 1 && y < box.y1) StrokeSegment(grid, {box.x0, y}, {box.x1, y}, 0.5);
  }
  // Clip to the box.
  sCanvas inside = Box(box);
  for (size_t i = 0; i < grid.pixels.size(); i++) grid.pixels[i] *= inside.pixels[i];
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      if (y < horizon) grid.At(x, y) = 0;
  page.Paint(grid, [&](double, double y) {
    return Warm(0.55 - 0.35 * std::clamp((y - horizon) / (box.y1 - horizon), 0.0, 1.0));
  });
  sCanvas line(kWidth, kHeight);
  StrokeSegment(line, {box.x0, horizon}, {box.x1, horizon}, 0.6);
  page.Paint(line, Warm(0.8));
}

void Text(sColourCanvas& page, const std::string& text, double x, double baseline, sTextStyle style,
          sRgb colour) {
  sCanvas ink(kWidth, kHeight);
  DrawText(ink, text, x, baseline, style);
  page.Paint(ink, colour);
}

}  // namespace

sPicture DrawBac2() {
  sColourCanvas page;
  page.Fill([](double x, double y) { return Warm(Ground(x, y)); });

  // The name across the top, on a rule, as on the first page.
  sTextStyle title;
  title.weight = 0.15;
  title.tracking = 0.10;
  title.capHeight = 26;
  Text(page, "VARNELLE", 17, 40, title, Warm(0.92));
  sCanvas rule = Box({17, 47, 623, 49});
  page.Paint(rule, Warm(0.7));

  // Caption strips where the traced frames were.
  sTextStyle caption;
  caption.weight = 0.13;
  caption.tracking = 0.12;
  caption.capHeight = 11;
  for (sScreenBox strip : {kLeftTrace, kRightTrace}) {
    page.Paint(Box(strip), Grey(0.08));
    page.Paint(Box({strip.x0, strip.y1 - 2, strip.x1, strip.y1}), Warm(0.75));
  }
  double captionBase = (kLeftTrace.y0 + kLeftTrace.y1) / 2 + 5.5;
  Text(page, "FIG. 1   THIRTY-ONE CUBES", kLeftTrace.x0 + 10, captionBase, caption, Warm(1.0));
  Text(page, "FIG. 2   NOISE", kRightTrace.x0 + 10, captionBase, caption, Warm(1.0));

  Panel(page, kCubeBox);
  Panel(page, kNoiseBox);
  Floor(page, kCubeBox);
  // The noise's box: a dead screen until the noise rolls down over it.
  page.Fill([base = std::vector<sRgb>(page.pixels)](double x, double y) {
    sRgb c = base[size_t(y) * kWidth + size_t(x)];
    sScreenBox b = kNoiseBox;
    if (x < b.x0 || x >= b.x1 || y < b.y0 || y >= b.y1) return c;
    double dx = (x - (b.x0 + b.x1) / 2) / 180, dy = (y - (b.y0 + b.y1) / 2) / 160;
    return Grey(0.20 - 0.12 * (dx * dx + dy * dy) - (int(y) % 2 ? 0.03 : 0));
  });
  sTextStyle dead = caption;
  dead.capHeight = 12;
  const char* noSignal = "NO SIGNAL";
  Text(page, noSignal, (kNoiseBox.x0 + kNoiseBox.x1 - TextWidth(noSignal, dead)) / 2,
       (kNoiseBox.y0 + kNoiseBox.y1) / 2 + 6, dead, Grey(0.55));

  // Along the bottom rule: a strip of the cubes' colours and the date.
  page.Paint(Box({17, 463, 623, 465}), Warm(0.7));
  for (int i = 0; i < 16; i++) {
    double x0 = 17 + i * 14.0;
    page.Paint(Box({x0, 441, x0 + 12, 453}), Warm(i / 15.0));
  }
  sTextStyle small = caption;
  small.capHeight = 10;
  const char* date = "AUTUMN 1998";
  Text(page, date, 623 - TextWidth(date, small), 453, small, Warm(0.9));

  std::vector<sRgb> palette;
  std::vector<bool> allowed;
  assetkit::sBitmap bitmap(kWidth, kHeight, assetkit::kIndex8);
  for (int i = 0; i < 256; i++) {
    assetkit::sColor c = ShowColour(i);
    palette.push_back({double(c.r), double(c.g), double(c.b)});
    allowed.push_back(ShowWritesEntry(i));
    bitmap.palette.push_back(c);
  }
  std::vector<uint8_t> indices = QuantiseColour(page.pixels, kWidth, kHeight, palette, allowed);
  for (int y = 0; y < kHeight; y++)
    std::copy_n(&indices[size_t(y) * kWidth], kWidth, bitmap.Row(y));
  return {"bac2", "kv/k19_bac2.scl", eColouring::kDisplay, 0, 0, std::move(bitmap)};
}
