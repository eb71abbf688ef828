// ShadeBox, the shading under every box, line and frame of the show, and the box actor.
#include <cstdint>

#include "framework/bitmap.h"
#include "framework/display.h"
#include "framework/helpers.h"
#include "kv/actors.h"
#include "kv/palette.h"

namespace {

inline int32_t Trunc(float v) { return static_cast<int32_t>(v); }

// The back buffer as ShadeBox sees it: pixels outside it are left alone.
struct sShadeTarget {
  sBitmap& screen;

  // p becomes its brightness x w / d, an index of the grey ramp 0 to 16.
  void Shade(int32_t x, int32_t y, int32_t w, int32_t d) const {
    if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) return;
    uint8_t* p = screen.PixelAddress(x, y, 0);
    *p = static_cast<uint8_t>(LevelTable[*p] * w / d);
  }
  void ShadeRow(int32_t y, int32_t from, int32_t to, int32_t w) const {
    if (y < 0 || y >= screen.height) return;
    for (int32_t x = Max(from, 0); x < Min(to, screen.width); x++) Shade(x, y, w, 16);
  }
};

}  // namespace

void ShadeBox(sDisplay* display, float x0, float y0, float x1, float y1) {
  if (!(x0 < x1) || !(y0 < y1)) return;
  sBitmap screen;
  display->LockBitmap(screen);
  const sShadeTarget target{screen};

  const int32_t xi0 = Trunc(x0), xi1 = Trunc(x1), yi0 = Trunc(y0), yi1 = Trunc(y1);
  // Sixteenths of the first column and row that lie outside the box, and of the last.
  const int32_t fx0 = Trunc(16 * x0) & 15;
  const int32_t fy0 = Trunc(16 * y0) & 15;
  const int32_t gx1 = 15 - (Trunc(16 * x1) & 15);
  const int32_t gy1 = 15 - (Trunc(16 * y1) & 15);

  target.Shade(xi0, yi0, 256 - (16 - fy0) * (16 - fx0), 256);
  target.Shade(xi0, yi1, 256 - (16 - gy1) * (16 - fx0), 256);
  if (fy0 != 0) target.ShadeRow(yi0, xi0 + 1, xi1, fy0);
  if (gy1 != 15) target.ShadeRow(yi1, xi0 + 1, xi1, gy1);
  target.Shade(xi1, yi0, 256 - (16 - gx1) * (16 - fy0), 256);
  target.Shade(xi1, yi1, 256 - (16 - gy1) * (16 - gx1), 256);
  for (int32_t y = Max(yi0 + 1, 0); y < Min(yi1, screen.height); y++) {
    target.Shade(xi0, y, fx0, 16);
    target.Shade(xi1, y, gx1, 16);
  }
  const int32_t screenWidth = screen.width, screenHeight = screen.height;
  display->UnlockBitmap();

  // The inside is every row the side columns were shaded on, the last one included even when
  // the bottom edge is fractional: a row left out would keep the old pixels inside the box.
  // The blitter refuses a rectangle that leaves the screen, so the fill keeps to it.
  const int32_t left = Max(xi0 + 1, 0), right = Min(xi1, screenWidth);
  const int32_t top = Max(fy0 == 0 ? yi0 : yi0 + 1, 0), bottom = Min(yi1, screenHeight);
  if (left < right && top < bottom) display->FillRect(0, left, top, right, bottom);
}

void sBoxActor::Draw(sDisplay* display, float time) { ShadeBox(display, x0, y0, x1, y1); }
