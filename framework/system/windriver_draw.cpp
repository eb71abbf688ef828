// The simple drawing operations. Fills and lines along an axis go through the blitter; PutPixel
// and Line write pixels themselves and keep the back buffer locked between calls.
#include "framework/system/errors.h"
#include "framework/system/windriver.h"

namespace {

// The numbers the assertion messages carry, not lines of this file: they stay (AssertFailed).
constexpr int32_t kLinePixelBits = 1917;
constexpr int32_t kLineHLineBackwards = 1928;
constexpr int32_t kLineVLineBackwards = 1959;
constexpr int32_t kLineFrameUpsideDown = 2151;
constexpr int32_t kLineFrameBackwards = 2152;

}  // namespace

// The value is already in the display's pixel format and is stored low byte first: 0xF800 on a
// 16-bit mode writes 0x00, then 0xF8. Bits beyond the pixel size are dropped.
void sWinDriver::PutPixel(uint32_t value, int32_t x, int32_t y) {
  if (clipping && !Contains(clip, x, y)) return;
  LockBack();
  if (!locked) return;
  // Whatever the clip says, nothing lands outside the surface.
  if (x < 0 || y < 0 || x >= int32_t(lockDesc.dwWidth) || y >= int32_t(lockDesc.dwHeight)) return;
  // Rows are lPitch bytes apart, which can be more than the width in bytes.
  uint8_t* row = static_cast<uint8_t*>(lockDesc.lpSurface) + ptrdiff_t(y) * lockDesc.lPitch;
  switch (currentMode.bitsPerPixel) {
    case 8: row[x] = uint8_t(value); break;
    case 16:
      row[2 * x] = uint8_t(value);
      row[2 * x + 1] = uint8_t(value >> 8);
      break;
    case 24:
      row[3 * x] = uint8_t(value);
      row[3 * x + 1] = uint8_t(value >> 8);
      row[3 * x + 2] = uint8_t(value >> 16);
      break;
    case 32:
      for (int32_t i = 0; i < 4; i++) row[4 * x + i] = uint8_t(value >> (8 * i));
      break;
    default: AssertFailed(kLinePixelBits, "system");
  }
}

// The common end of the fills and the axis lines. The right and bottom edges are exclusive.
// Clipping is the caller's work: without a clip rectangle the coordinates reach Blt unchanged, and
// its result is returned.
int32_t sWinDriver::ColorFill(uint32_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Blt cannot work on a locked surface, so a lock left by PutPixel has to end first.
  UnlockBack();
  if (!back) return DDERR_INVALIDOBJECT;
  fillFx.dwFillColor = value;
  RECT area = {x0, y0, x1, y1};
  return back->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fillFx);
}

// Both ends belong to the line, hence the + 1 for the exclusive edge. With x0 = 10, x1 = 19 and a
// clip ending at 15, end goes from 20 to 15 and pixels 10 to 14 are filled. A line wholly clipped
// away counts as success.
int32_t sWinDriver::HLine(uint32_t value, int32_t x0, int32_t x1, int32_t y) {
  if (x1 < x0) AssertFailed(kLineHLineBackwards, "system");
  int32_t end = x1 + 1;
  if (clipping) {
    if (y < clip.y0 || y >= clip.y1) return DD_OK;
    x0 = Max(x0, clip.x0);
    end = Min(end, clip.x1);
    if (end <= x0) return DD_OK;
  }
  return ColorFill(value, x0, y, end, y + 1);
}

int32_t sWinDriver::VLine(uint32_t value, int32_t x, int32_t y0, int32_t y1) {
  if (y1 < y0) AssertFailed(kLineVLineBackwards, "system");
  int32_t end = y1 + 1;
  if (clipping) {
    if (x < clip.x0 || x >= clip.x1) return DD_OK;
    y0 = Max(y0, clip.y0);
    end = Min(end, clip.y1);
    if (end <= y0) return DD_OK;
  }
  return ColorFill(value, x, y0, x + 1, end);
}

// Unlike HLine and VLine, x1 and y1 are exclusive: 0, 0, 10, 10 fills 100 pixels.
int32_t sWinDriver::FillRect(uint32_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (clipping) {
    x0 = Max(x0, clip.x0);
    y0 = Max(y0, clip.y0);
    x1 = Min(x1, clip.x1);
    y1 = Min(y1, clip.y1);
    if (x0 >= x1 || y0 >= y1) return DD_OK;
  }
  return ColorFill(value, x0, y0, x1, y1);
}

// The edges x1 and y1 are exclusive, and an empty rectangle draws nothing. For y0 = 5 and y1 = 8
// the horizontal lines take rows 5 and 7 and the sides only row 6.
void sWinDriver::FrameRect(uint32_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (y1 < y0) AssertFailed(kLineFrameUpsideDown, "system");
  if (x1 < x0) AssertFailed(kLineFrameBackwards, "system");
  if (x1 == x0 || y1 == y0) return;
  const int32_t right = x1 - 1;
  HLine(value, x0, right, y0);
  if (y1 == y0 + 1) return;
  HLine(value, x0, right, y1 - 1);
  // With two rows there is nothing between them, and VLine would assert on its reversed ends.
  if (y1 == y0 + 2) return;
  VLine(value, x0, y0 + 1, y1 - 2);
  VLine(value, right, y0 + 1, y1 - 2);
}

void sWinDriver::Line(uint32_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Taken before clipping, so both ends slide along the slope of the original line.
  const int32_t dx = x1 - x0, dy = y1 - y0;
  if (clipping) {
    // Both ends beyond the same edge: no part of the line can be visible.
    if ((x0 < clip.x0 && x1 < clip.x0) || (y0 < clip.y0 && y1 < clip.y0) ||
        (x0 >= clip.x1 && x1 >= clip.x1) || (y0 >= clip.y1 && y1 >= clip.y1))
      return;
    // Each end slides along the line onto the rectangle's edges, in this order.
    auto moveInside = [&](int32_t& x, int32_t& y) {
      // For a line from (-10, 0) to (10, 10) and a left edge at 0, y becomes 0 - (-10 x 10 / 20) =
      // 5 at x = 0. The test of dx keeps the division from zero.
      if (x < clip.x0 && dx != 0) {
        y -= (x - clip.x0) * dy / dx;
        x = clip.x0;
      }
      if (y < clip.y0 && dy != 0) {
        x -= (y - clip.y0) * dx / dy;
        y = clip.y0;
      }
      if (x >= clip.x1 && dx != 0) {
        y -= (x - clip.x1) * dy / dx;
        x = clip.x1 - 1;
      }
      if (y >= clip.y1 && dy != 0) {
        x -= (y - clip.y1) * dx / dy;
        y = clip.y1 - 1;
      }
    };
    // A line that passes a corner may still have ends outside; PutPixel tests each pixel against
    // the clip again.
    moveInside(x0, y0);
    moveInside(x1, y1);
  }

  const int32_t ax = Abs(x1 - x0), ay = Abs(y1 - y0);
  const int32_t sx = Sign(x1 - x0), sy = Sign(y1 - y0);
  // Drawn from the end with the smaller main coordinate, so both directions give one line.
  if (ax > ay) {
    // Starting at half puts the steps in the middle of the runs: ax = 4 and ay = 2 give row
    // offsets 0, 0, 1, 1, 2.
    int32_t e = ax / 2;
    const bool forward = x0 < x1;
    int32_t x = forward ? x0 : x1, y = forward ? y0 : y1;
    // Starting from the second end reverses the direction of the minor axis as well.
    const int32_t last = forward ? x1 : x0, step = forward ? sy : -sy;
    for (; x <= last; x++) {
      PutPixel(value, x, y);
      e += ay;
      if (e > ax) {
        y += step;
        e -= ax;
      }
    }
  } else {
    // The same walk with y as the main axis. A line whose ends coincide also comes here and sets
    // one pixel.
    int32_t e = ay / 2;
    const bool forward = y0 < y1;
    int32_t x = forward ? x0 : x1, y = forward ? y0 : y1;
    const int32_t last = forward ? y1 : y0, step = forward ? sx : -sx;
    for (; y <= last; y++) {
      PutPixel(value, x, y);
      e += ax;
      if (e > ay) {
        x += step;
        e -= ay;
      }
    }
  }
}
