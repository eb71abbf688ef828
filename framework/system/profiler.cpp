// The frame profiler and its bar.
#include "framework/system/profiler.h"

#include <cstdint>

#include "framework/display.h"
#include "framework/helpers.h"
#include "framework/system/clock.h"

sProfiler Profiler;

namespace {

// The bar lies 10 pixels inside the left, right and bottom edges and is 11 pixels high.
constexpr int32_t kMargin = 10;
constexpr int32_t kHeight = 11;
constexpr int32_t kBoxInset = 2;

}  // namespace

// The bar divides by the scale in microseconds, which must be positive and fit 32 bits.
void sProfiler::SetScale(int32_t milliseconds) {
  constexpr int32_t kLongest = INT32_MAX / 1000;
  scale = milliseconds < 1 ? 1 : milliseconds > kLongest ? kLongest : milliseconds;
}

// One stamp closes the current frame and opens the other.
void sProfiler::FrameMark(uint32_t pixel) {
  const int64_t now = GetMicroseconds();
  Stamp(now, pixel);
  current ^= 1;
  counts[current] = 0;
  Stamp(now, pixel);
}

void sProfiler::Mark(uint32_t pixel) { Stamp(GetMicroseconds(), pixel); }

void sProfiler::Stamp(int64_t time, uint32_t pixel) {
  if (counts[current] >= kMaxMarks) return;
  times[current][counts[current]] = time;
  pixels[current][counts[current]] = pixel;
  counts[current]++;
}

void sProfiler::DrawBars(sDisplay* display) {
  const int32_t last = current ^ 1;
  sDisplayMode mode;
  display->GetMode(mode);
  const int32_t right = mode.width - kMargin;
  const int32_t bottom = mode.height - kMargin;
  const int32_t top = bottom - kHeight;
  const int32_t middle = (top + bottom) / 2;
  const uint32_t base = pixels[last][0];

  display->VLine(base, kMargin, top, bottom);
  int32_t x = kMargin;
  for (int32_t i = 1; i < counts[last]; i++) {
    const int32_t start = x + 1;
    // The stamps are compared in their low 32 bits, which is plenty within one frame.
    const auto elapsed = static_cast<int32_t>(static_cast<uint32_t>(times[last][i]) -
                                              static_cast<uint32_t>(times[last][0]));
    x = MulDiv(elapsed, right - kMargin, scale * 1000) + kMargin;
    if (x >= kMargin && x < right) {
      display->FillRect(pixels[last][i], start, top + kBoxInset, x, bottom - kBoxInset);
      display->VLine(base, x, top, bottom);
    }
  }
  display->HLine(base, kMargin, x < right ? x : right, middle);
}
