// The first page's background. The show keeps it white (its entries held at white) until the
// page is nearly over and then fades it in for a second under the lines, frames and logos, just
// before the second page replaces it. So it is light paper with a faint grid, the two big boxes
// as dark screens about to switch on, the caption strips above them, and white label areas
// where the logos come to rest. A logo is an opaque white rectangle: on grey paper it would
// show as a box, so the paper is white a little beyond it and turns to paper over a soft edge,
// and the logo's own edges vanish in the white.
#include <algorithm>
#include <cmath>

#include "tools/mkpictures/font.h"
#include "tools/mkpictures/noise.h"
#include "tools/mkpictures/pictures.h"
#include "tools/mkpictures/show_colours.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
// The label areas: white this far around a logo, then turning to paper over kLabelEdge.
constexpr double kLabelMargin = 4, kLabelEdge = 8;

bool Inside(sScreenBox b, double x, double y) {
  return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
}

double Paper(double x, double y) {
  double dx = (x - 320) / 320, dy = (y - 240) / 240;
  double v = 0.955 - 0.05 * (dx * dx + dy * dy);
  v += 0.012 * FractalNoise(x / 3.0, y / 3.0, 21, 2);
  // A faint grid every 16 pixels, as on layout paper.
  int gx = int(x) % 16, gy = int(y) % 16;
  if (gx == 8 || gy == 8) v -= 0.035;
  return v;
}

// Whether a rule of the page lies between a label and a point: a label stays on its side of
// the rules, as a label on ruled paper does. A label that the rule crosses has no side.
bool RuleBetween(sScreenBox label, double x, double y) {
  for (sScreenBox r : {kTopLine, kBottomLine, kCentreLine}) {
    const bool across = r.x1 - r.x0 > r.y1 - r.y0;
    const double p = across ? y : x, q = across ? x : y;
    const double lo = across ? r.y0 : r.x0, hi = across ? r.y1 : r.x1;
    const double l0 = across ? label.y0 : label.x0, l1 = across ? label.y1 : label.x1;
    if (q < (across ? r.x0 : r.y0) || q >= (across ? r.x1 : r.y1)) continue;
    const int labelSide = l1 <= lo ? -1 : l0 >= hi ? 1 : 0;
    const int pointSide = p < lo ? -1 : p >= hi ? 1 : 0;
    if (labelSide != 0 && pointSide != labelSide) return true;
  }
  return false;
}

// A dark screen, lighter in the middle.
double Screen(sScreenBox b, double x, double y) {
  double cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
  double dx = (x - cx) / (b.x1 - b.x0), dy = (y - cy) / (b.y1 - b.y0);
  double v = 0.36 - 0.55 * (dx * dx + dy * dy);
  if (int(y) % 3 == 0) v -= 0.04;  // scan lines
  return v;
}

}  // namespace

sPicture DrawBack() {
  sCanvas page(kWidth, kHeight);
  FillField(page, Paper);

  // Where the logos come to rest, and the sprite.
  std::vector<sScreenBox> cards;
  for (const sPicture& logo : DrawLogos()) {
    for (const sLogoSlide& s : kLogoSlides)
      if (logo.name == s.name)
        cards.push_back(LogoFinalBox(s, LogoShownWidth(logo.bitmap.width),
                                     LogoShownHeight(logo.bitmap.height)));
  }
  sPicture pim = DrawPim();
  cards.push_back({kSpriteX - pim.bitmap.width, kSpriteY - pim.bitmap.height, kSpriteX, kSpriteY});
  // The screens and the caption strips lie on the paper with a soft shadow below right.
  sCanvas shadow(kWidth, kHeight);
  for (sScreenBox b : {kCubeBox, kNoiseBox, kLeftTrace, kRightTrace})
    FillBox(shadow, b.x0, b.y0 + 1, b.x1 + 3, b.y1 + 3);
  Paint(page, Blur(shadow, 2), 0.55, 0.5);

  // The label areas: wholly white over the logo and its margin, then a smooth step to paper
  // by the distance from the logo, which rounds the outer corners.
  FillField(page, [&](double x, double y) {
    double white = 0;
    for (sScreenBox c : cards) {
      if (RuleBetween(c, x, y)) continue;
      const double d =
          std::hypot(std::max({c.x0 - x, 0.0, x - c.x1}), std::max({c.y0 - y, 0.0, y - c.y1}));
      const double t = std::clamp((d - kLabelMargin) / kLabelEdge, 0.0, 1.0);
      white = std::max(white, 1 - t * t * (3 - 2 * t));
    }
    const double v = page.At(int(x), int(y));
    return v + (1 - v) * white;
  });

  FillField(page, [&](double x, double y) {
    double v = page.At(int(x), int(y));
    if (Inside(kCubeBox, x, y)) return Screen(kCubeBox, x, y);
    if (Inside(kNoiseBox, x, y)) return Screen(kNoiseBox, x, y);
    if (Inside(kLeftTrace, x, y) || Inside(kRightTrace, x, y)) return 0.84;
    return v;
  });

  // Figure numbers in the caption strips.
  sTextStyle style;
  style.capHeight = 9;
  style.weight = 0.14;
  style.tracking = 0.15;
  sCanvas ink(kWidth, kHeight);
  DrawText(ink, "FIG. 1", kLeftTrace.x0 + 10, (kLeftTrace.y0 + kLeftTrace.y1) / 2 + 4.5, style);
  DrawText(ink, "FIG. 2", kRightTrace.x0 + 10, (kRightTrace.y0 + kRightTrace.y1) / 2 + 4.5, style);
  Paint(page, ink, 0.45);

  return {"back", "kv/k19_back.scl", eColouring::kBand, 32, 47, BandPicture(page, 32, 47)};
}
