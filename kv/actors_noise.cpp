// The noise actor: grey noise with a brighter band that runs up its rectangle.
#include <cstdint>

#include "framework/bitmap.h"
#include "framework/display.h"
#include "framework/helpers.h"
#include "kv/actors.h"
#include "kv/palette.h"

namespace {

// Entries 192 up are the noise's own grey ramp; the band lies at 200 to 209 and up.
constexpr uint8_t kNoiseBase = kNoiseLo;
constexpr int32_t kBandBases = 10;
constexpr uint8_t kBandBase = 200;

// xorshift32: fast, 32 good bits, and the same sequence on every run.
inline uint32_t NextRandom(uint32_t& state) {
  uint32_t x = state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state = x;
  return x;
}

}  // namespace

void sNoiseActor::Draw(sDisplay* display, float time) {
  sBitmap screen;
  display->LockBitmap(screen);
  const int32_t xi0 = static_cast<int32_t>(x0), yi0 = static_cast<int32_t>(y0);
  const int32_t w = static_cast<int32_t>(x1) - xi0;
  const int32_t h = static_cast<int32_t>(y1) - yi0;

  const int32_t band = h >> 4;
  const float bandStart = static_cast<float>((h + band) * phase * 0.01 - band);
  const float bandEnd = bandStart + band;

  // Only the part of the rectangle that lies on the screen is written.
  const int32_t left = Max(xi0, 0), right = Min(xi0 + w, screen.width);
  uint32_t state = noise;
  for (int32_t j = 0; j < h; j++) {
    uint8_t base = kNoiseBase;
    if (bandStart <= j && j < bandEnd)
      base = static_cast<uint8_t>(kBandBase + NextRandom(state) % kBandBases);
    const int32_t y = yi0 + j;
    if (y < 0 || y >= screen.height || left >= right) continue;
    uint8_t* p = screen.PixelAddress(left, y, 0);
    for (int32_t x = left; x < right; x++)
      *p++ = static_cast<uint8_t>(base + (NextRandom(state) & 31));
  }
  noise = state;

  phase = static_cast<float>(phase - time * 0.00005);
  if (phase < 0) phase += 100;
  display->UnlockBitmap();
}
