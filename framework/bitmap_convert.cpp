// Conversion between bitmap kinds and the remapping of 8-bit pictures into a palette band.
#include <algorithm>

#include "framework/bitmap.h"
#include "framework/system.h"

namespace {

const char kSourceFile[] = "bitmap";

// Remembers the last target value of each of a few source values, so that converting a direct
// colour picture into a palette kind searches the palette once per distinct colour, not once
// per pixel.
class sNearestCache {
 public:
  template <typename Convert>
  uint32_t Get(uint32_t value, Convert convert) {
    uint32_t slot = (value * 0x9E3779B1u) >> (32 - kBits);
    if (!valid[slot] || key[slot] != value) {
      key[slot] = value;
      result[slot] = convert(value);
      valid[slot] = true;
    }
    return result[slot];
  }

 private:
  static constexpr int kBits = 10;
  uint32_t key[1 << kBits];
  uint32_t result[1 << kBits];
  bool valid[1 << kBits] = {};
};

}  // namespace

void sBitmap::ConvertFrom(const sBitmap& source, const sBlitRect& area) {
  int32_t common = std::min(levels, source.levels);
  // One colour record for the whole run: a source kind that leaves alpha alone (k0888) passes
  // the cleared alpha on.
  sColor color = {0, 0, 0, 0};
  auto convert = [&](uint32_t value) {
    source.IndexToColor(value, color);
    return uint32_t(ColorToIndex(color));
  };

  // Each source value stands for one colour and so for one target value: a palette source is
  // converted once per entry.
  uint32_t table[256];
  bool tabled = IsPaletteKind(source.kind) && source.palette && source.paletteCount > 0 &&
                source.paletteCount <= 256;
  uint32_t mask = tabled ? uint32_t(source.paletteCount - 1) : 0;
  if (tabled)
    for (int32_t i = 0; i < source.paletteCount; i++) table[i] = convert(uint32_t(i));
  bool cached = !tabled && IsPaletteKind(kind);
  sNearestCache cache;

  for (int32_t l = 0; l < common; l++) {
    int32_t w = std::max(1, area.width >> l);
    int32_t h = std::max(1, area.height >> l);
    for (int32_t y = 0; y < h; y++) {
      for (int32_t x = 0; x < w; x++) {
        uint32_t v = source.GetPixel(x, y, l);
        uint32_t out = tabled ? table[v & mask] : cached ? cache.Get(v, convert) : convert(v);
        SetPixel(out, x, y, l);
      }
    }
  }
}

void sBitmap::ScaleIndices(int32_t lo, int32_t hi) {
  if (kind != kIndex8) AssertFailed(674, kSourceFile);
  if (paletteCount != 256) AssertFailed(675, kSourceFile);
  uint8_t map[256];
  for (int32_t p = 0; p < 256; p++)
    map[p] = uint8_t(lo + int64_t(palette[p].r) * (int64_t(hi) - lo) / 255);
  for (int32_t y = 0; y < height; y++) {
    uint8_t* row = data[0] + y * pitch[0];
    for (int32_t x = 0; x < width; x++) row[x] = map[row[x]];
  }
}
