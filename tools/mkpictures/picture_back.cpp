// The first page's background. The show keeps it white (its entries held at white) until the
// page is nearly over and then fades it in for a second under the lines, frames and logos, just
// before the second page replaces it. So it is light paper with a faint grid, the two big boxes
// as dark screens about to switch on, the caption strips above them, and white cards exactly
// where the opaque logos come to rest, so that they look laid on the page.
#include <algorithm>
#include <cmath>

#include "tools/mkpictures/font.h"
#include "tools/mkpictures/noise.h"
#include "tools/mkpictures/pictures.h"
#include "tools/mkpictures/show_colours.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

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

  // The logos' cards (their final places) and the sprite's, with a soft shadow below right.
  std::vector<sScreenBox> cards;
  for (const sPicture& logo : DrawLogos()) {
    for (const sLogoSlide& s : kLogoSlides)
      if (logo.name == s.name)
        cards.push_back(LogoFinalBox(s, LogoShownWidth(logo.bitmap.width),
                                     LogoShownHeight(logo.bitmap.height)));
  }
  sPicture pim = DrawPim();
  cards.push_back(
      {kSpriteX - pim.bitmap.width, kSpriteY - pim.bitmap.height, kSpriteX, kSpriteY});
  sCanvas shadow(kWidth, kHeight);
  for (sScreenBox c : cards) FillBox(shadow, c.x0 + 2, c.y0 + 2, c.x1 + 2, c.y1 + 2);
  for (sScreenBox b : {kCubeBox, kNoiseBox, kLeftTrace, kRightTrace})
    FillBox(shadow, b.x0, b.y0 + 1, b.x1 + 3, b.y1 + 3);
  Paint(page, Blur(shadow, 2), 0.55, 0.5);

  FillField(page, [&](double x, double y) {
    double v = page.At(int(x), int(y));
    if (Inside(kCubeBox, x, y)) return Screen(kCubeBox, x, y);
    if (Inside(kNoiseBox, x, y)) return Screen(kNoiseBox, x, y);
    if (Inside(kLeftTrace, x, y) || Inside(kRightTrace, x, y)) return 0.84;
    for (sScreenBox c : cards)
      if (Inside(c, x, y)) return 1.0;
    return v;
  });

  // Figure numbers in the caption strips.
  sTextStyle style;
  style.capHeight = 9;
  style.weight = 0.14;
  style.tracking = 0.15;
  sCanvas ink(kWidth, kHeight);
  DrawText(ink, "FIG. 1", kLeftTrace.x0 + 10, (kLeftTrace.y0 + kLeftTrace.y1) / 2 + 4.5, style);
  DrawText(ink, "FIG. 2", kRightTrace.x0 + 10, (kRightTrace.y0 + kRightTrace.y1) / 2 + 4.5,
           style);
  Paint(page, ink, 0.45);

  return {"back", "kv/k19_back.scl", eColouring::kBand, 32, 47, BandPicture(page, 32, 47)};
}
