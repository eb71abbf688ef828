// The bitmap kinds and the conversions between a colour and a bitmap's pixel value.
#include <cstdlib>

#include "framework/bitmap.h"
#include "framework/system.h"

const char* const KindNames[kKindCount] = {"Mono   ", "Index 4", "Index 8", "0565-16",
                                           "1555-16", "4444-16", "0888-24", "8888-32"};
const int32_t KindBits[kKindCount] = {1, 4, 8, 16, 16, 16, 24, 32};

int32_t sBitmap::NearestEntry(int32_t r, int32_t g, int32_t b) const {
  if (paletteCount < 2) return -10;
  int32_t best = 1;
  int32_t bestDistance = 0x7FFFFFFF;
  for (int32_t i = 1; i < paletteCount; i++) {
    const sColor& e = palette[i];
    int32_t distance = std::abs(r - e.r) + std::abs(g - e.g) + std::abs(b - e.b);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
      if (distance == 0) break;  // nothing later can be strictly nearer
    }
  }
  return best;
}

int32_t sBitmap::ColorToIndex(int32_t r, int32_t g, int32_t b, int32_t a) const {
  if (IsPaletteKind(kind)) return NearestEntry(r, g, b);
  if (kind > kIndex8 && kind < kKindCount) return int32_t(PackColor(kind, r, g, b, a));
  Fatal("sBitmap::ColorToIndex() unknown bitmap kind");
}

void sBitmap::IndexToColor(uint32_t value, sColor& out) const {
  if (IsPaletteKind(kind)) {
    // Masking keeps any value inside the palette; without one there is nothing to copy.
    if (paletteCount > 0 && palette) out = palette[value & uint32_t(paletteCount - 1)];
    return;
  }
  UnpackColor(kind, value, out);
}
