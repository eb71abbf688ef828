// The two frame actors of the first page: one grows from its centre, one traces its outline.
#include "framework/display.h"
#include "kv/actors.h"
#include "kv/palette.h"

namespace {

// Progress below this is no frame at all yet.
constexpr float kNoProgress = 0.001f;

float Lerp(float from, float to, float amount) { return from + (to - from) * amount; }

}  // namespace

void sGrowFrameActor::Draw(sDisplay* display, float time) {
  const float p = progress;
  if (p < kNoProgress) return;
  const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
  const float l = Lerp(cx - 1, x0 - 2, p);
  const float r = Lerp(cx + 1, x1 + 2, p);
  const float t = Lerp(cy - 1, y0 - 2, p);
  const float b = Lerp(cy + 1, y1 + 2, p);
  // Each horizontal bar is two boxes of one pixel, so that a fractional edge shades both rows.
  ShadeBox(display, l, t, r, t + 1);
  ShadeBox(display, l, t + 1, r, t + 2);
  ShadeBox(display, l, b - 2, r, b - 1);
  ShadeBox(display, l, b - 1, r, b);
  ShadeBox(display, l, t, l + 2, b);
  ShadeBox(display, r - 2, t, r, b);
}

void sTraceFrameActor::Draw(sDisplay* display, float time) {
  const float p = progress;
  if (p < kNoProgress) return;
  const float w = x1 - x0, h = y1 - y0;
  const float perimeter = 2 * (w + h);
  // Where each side ends, as a share of the perimeter.
  const float a1 = w / perimeter, a2 = (w + h) / perimeter, a3 = (2 * w + h) / perimeter;
  float s1 = 1, s2 = 1, s3 = 1, s4 = 0;
  if (p < a1) {
    s1 = p / a1;
    s2 = s3 = 0;
  } else if (p < a2) {
    s2 = (p - a1) / (a2 - a1);
    s3 = 0;
  } else if (p < a3) {
    s3 = (p - a2) / (a3 - a2);
  } else {
    s4 = (p - a3) / (1 - a3);
  }
  const float m = y0 + 1, r = y1 - 1;
  ShadeBox(display, x0, y0, x0 + w * s1, y0 + 2);
  ShadeBox(display, x1 - 2, y0 + 1, x1, m + s2 * ((y1 - 1) - m));
  ShadeBox(display, x1 + s3 * (x0 - x1), y1 - 2, x1, y1);
  ShadeBox(display, x0, r + s4 * ((y0 + 1) - r), x0 + 2, r);
}
