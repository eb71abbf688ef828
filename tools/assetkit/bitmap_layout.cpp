// The in-memory picture of assetkit: its row layout and pixel access.
#include <algorithm>
#include <string>

#include "tools/assetkit/assetkit.h"

namespace assetkit {

namespace {

const char* KindName(int32_t kind) {
  switch (kind) {
    case kMono: return "kMono";
    case kIndex8: return "kIndex8";
    case k0565: return "k0565";
    case k0888: return "k0888";
  }
  return "an unknown kind";
}

// Rounds up to whole bytes: 10 kMono pixels give (10 + 7) / 8 = 2.
int32_t BytesFor(int32_t pixels, int32_t bits) { return (pixels * bits + 7) / 8; }

// The row pitch the framework allocates for level `level` of a bitmap it creates with these
// values: the level's width, rounded as the reader's Create rounds it, in 16-byte units.
int64_t FrameworkPitch(int32_t width, int32_t levels, int32_t level, int32_t bits) {
  // The width is first rounded up to a multiple of 2^(levels - 1), then halved per level. Width
  // 100 with 3 levels stays 100; level 1 is 50 wide, and at 8 bits its 400 bits round up to 512, a
  // pitch of 64 bytes.
  int64_t unit = int64_t(1) << (levels - 1);
  int64_t w = (width + unit - 1) / unit * unit;
  w = std::max<int64_t>(1, w >> level);
  return (w * bits + 127) / 128 * 128 / 8;
}

}  // namespace

int32_t KindBits(int32_t kind) {
  switch (kind) {
    case kMono: return 1;
    case kIndex8: return 8;
    case k0565: return 16;
    case k0888: return 24;
  }
  return 0;
}

uint32_t PackColor(int32_t kind, sColor c) {
  switch (kind) {
    // Red lands in bits 11 to 15, green in 5 to 10, blue in 0 to 4; alpha is dropped. {255, 128,
    // 8, 255} gives 0xF800 | 0x0400 | 0x0001 = 0xFC01.
    case k0565: return uint32_t(c.r & 0xF8) << 8 | uint32_t(c.g & 0xFC) << 3 | uint32_t(c.b >> 3);
    case k0888: return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
  }
  throw sError(std::string("PackColor needs k0565 or k0888, not ") + KindName(kind));
}

sBitmap::sBitmap(int32_t w, int32_t h, int32_t k, int32_t levelCount)
    : kind(k), width(w), height(h) {
  int32_t bits = KindBits(kind);
  std::string what = std::to_string(w) + " x " + std::to_string(h) + " " + KindName(kind);
  if (bits == 0) throw sError("a bitmap file cannot hold " + std::string(KindName(kind)));
  if (w < 1 || h < 1 || w > 65535 || h > 65535)
    throw sError("a " + what + " bitmap is outside 1 to 65535 pixels a side");
  if (levelCount < 1 || levelCount > 15)
    throw sError(std::to_string(levelCount) + " levels is outside 1 to 15");
  // The smallest level must keep at least one pixel each way: 256 x 4 with 4 levels fails, as 4 >>
  // 3 is 0.
  if ((w >> (levelCount - 1)) < 1 || (h >> (levelCount - 1)) < 1)
    throw sError("a " + what + " bitmap is too small for " + std::to_string(levelCount) +
                 " levels");

  // The file gives level l (rowBytes >> l) bytes per row, so the level-0 row may need padding
  // for the small levels' pixels to fit.
  int64_t bytes = 0;
  // Each level's need is scaled back to level 0 and the largest wins. A kMono picture 8 wide with
  // 3 levels needs 1 byte on every level, scaled to 1, 2 and 4, so rowBytes is 4 and level 2 still
  // gets 4 >> 2 = 1.
  for (int32_t l = 0; l < levelCount; l++)
    bytes = std::max<int64_t>(bytes, int64_t(BytesFor(w >> l, bits)) << l);
  // The row size is also stored in 16 bits: a one-level k0888 row of 21845 pixels takes 65535
  // bytes and passes, one pixel more is refused.
  for (int32_t l = 0; l < levelCount; l++)
    if ((bytes >> l) > FrameworkPitch(w, levelCount, l, bits) || bytes > 65535)
      throw sError("the rows of a " + what + " bitmap with " + std::to_string(levelCount) +
                   " levels do not fit the reader's pitch");
  // Must be set before the levels are allocated, because RowBytes() derives their sizes from it.
  rowBytes = static_cast<int32_t>(bytes);

  levels.resize(levelCount);
  for (int32_t l = 0; l < levelCount; l++)
    levels[l].assign(size_t(RowBytes(l)) * size_t(LevelHeight(l)), 0);
}

uint8_t* sBitmap::Row(int32_t y, int32_t level) {
  return levels[level].data() + size_t(y) * size_t(RowBytes(level));
}

const uint8_t* sBitmap::Row(int32_t y, int32_t level) const {
  return levels[level].data() + size_t(y) * size_t(RowBytes(level));
}

void sBitmap::SetPixel(uint32_t value, int32_t x, int32_t y, int32_t level) {
  uint8_t* row = Row(y, level);
  switch (kind) {
    case kMono: {
      // Pixel 10 is in byte 1 under mask 0x80 >> 2 = 0x20; the other seven pixels of that byte are
      // kept.
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = (value & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
    case kIndex8: row[x] = uint8_t(value); break;
    case k0565:
      row[2 * x] = uint8_t(value);
      row[2 * x + 1] = uint8_t(value >> 8);
      break;
    case k0888:
      row[3 * x] = uint8_t(value);
      row[3 * x + 1] = uint8_t(value >> 8);
      row[3 * x + 2] = uint8_t(value >> 16);
      break;
  }
}

uint32_t sBitmap::GetPixel(int32_t x, int32_t y, int32_t level) const {
  const uint8_t* row = Row(y, level);
  switch (kind) {
    // Mirrors SetPixel: pixel 10 is shifted down by 7 - 2 = 5, the position of mask 0x20.
    case kMono: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case kIndex8: return row[x];
    case k0565: return row[2 * x] | uint32_t(row[2 * x + 1]) << 8;
    case k0888: return row[3 * x] | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
  }
  return 0;
}

}  // namespace assetkit
