// Conversion between bitmap kinds and the remapping of 8-bit pictures into a palette band.
#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/bitmap.h"
#include "framework/system.h"

namespace {

// The numbers the assertion messages carry, not lines of this file: they stay (AssertFailed).
const char kSourceFile[] = "bitmap";
constexpr int32_t kLineScaleKind = 674;
constexpr int32_t kLineScalePalette = 675;

// Remembers the target values of source values already seen, so that converting a direct
// colour picture into a palette kind searches the palette once per distinct colour, not once
// per pixel. A value looks at a few neighbouring slots before it evicts one.
class sNearestCache {
 public:
  template <typename Convert>
  uint32_t Get(uint32_t value, Convert convert) {
    uint32_t home = (value * 0x9E3779B1u) >> (32 - kBits);
    for (uint32_t probe = 0; probe < kProbes; probe++) {
      uint32_t slot = (home + probe) & (kSlots - 1);
      if (!valid[slot]) return Store(slot, value, convert);
      if (key[slot] == value) return result[slot];
    }
    return Store(home, value, convert);
  }

 private:
  static constexpr int kBits = 12;
  static constexpr uint32_t kSlots = 1u << kBits;
  static constexpr uint32_t kProbes = 8;

  template <typename Convert>
  uint32_t Store(uint32_t slot, uint32_t value, Convert convert) {
    key[slot] = value;
    result[slot] = convert(value);
    valid[slot] = true;
    return result[slot];
  }

  uint32_t key[kSlots];
  uint32_t result[kSlots];
  bool valid[kSlots] = {};
};

// One row of pixel values at a time, with the kind decided once per row.
void LoadRow(const sBitmap& b, int32_t level, int32_t y, int32_t count, uint32_t* out) {
  const uint8_t* row = b.PixelAddress(0, y, level);
  switch (b.kind) {
    case kIndex8:
      for (int32_t x = 0; x < count; x++) out[x] = row[x];
      return;
    case k0565:
    case k1555:
    case k4444:
      for (int32_t x = 0; x < count; x++) out[x] = row[2 * x] | uint32_t(row[2 * x + 1]) << 8;
      return;
    case k0888:
      for (int32_t x = 0; x < count; x++)
        out[x] = row[3 * x] | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
      return;
    case k8888: std::memcpy(out, row, size_t(count) * 4); return;
  }
  for (int32_t x = 0; x < count; x++) out[x] = b.GetPixel(x, y, level);
}

void StoreRow(sBitmap& b, int32_t level, int32_t y, int32_t count, const uint32_t* in) {
  uint8_t* row = b.PixelAddress(0, y, level);
  switch (b.kind) {
    case kIndex8:
      for (int32_t x = 0; x < count; x++) row[x] = uint8_t(in[x]);
      return;
    case k0565:
    case k1555:
    case k4444:
      for (int32_t x = 0; x < count; x++) {
        row[2 * x] = uint8_t(in[x]);
        row[2 * x + 1] = uint8_t(in[x] >> 8);
      }
      return;
    case k0888:
      for (int32_t x = 0; x < count; x++) {
        row[3 * x] = uint8_t(in[x]);
        row[3 * x + 1] = uint8_t(in[x] >> 8);
        row[3 * x + 2] = uint8_t(in[x] >> 16);
      }
      return;
    case k8888: std::memcpy(row, in, size_t(count) * 4); return;
  }
  for (int32_t x = 0; x < count; x++) b.SetPixel(in[x], x, y, level);
}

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

  std::vector<uint32_t> values(size_t(std::max(1, area.width)));
  for (int32_t l = 0; l < common; l++) {
    int32_t w = std::max(1, area.width >> l);
    int32_t h = std::max(1, area.height >> l);
    for (int32_t y = 0; y < h; y++) {
      LoadRow(source, l, y, w, values.data());
      for (int32_t x = 0; x < w; x++) {
        uint32_t v = values[x];
        values[x] = tabled ? table[v & mask] : cached ? cache.Get(v, convert) : convert(v);
      }
      StoreRow(*this, l, y, w, values.data());
    }
  }
}

void sBitmap::ScaleIndices(int32_t lo, int32_t hi) {
  if (kind != kIndex8) AssertFailed(kLineScaleKind, kSourceFile);
  if (paletteCount != 256) AssertFailed(kLineScalePalette, kSourceFile);
  uint8_t map[256];
  for (int32_t p = 0; p < 256; p++)
    map[p] = uint8_t(lo + int64_t(palette[p].r) * (int64_t(hi) - lo) / 255);
  for (int32_t y = 0; y < height; y++) {
    uint8_t* row = data[0] + y * pitch[0];
    for (int32_t x = 0; x < width; x++) row[x] = map[row[x]];
  }
}
