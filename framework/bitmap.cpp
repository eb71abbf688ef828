// sBitmap: memory, level geometry, pixel access and Fill.
#include "framework/bitmap.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "framework/helpers.h"
#include "framework/system.h"

namespace {

// The numbers the assertion messages carry, not lines of this file: they stay (AssertFailed).
const char kSourceFile[] = "bitmap";
constexpr int32_t kLineWidth = 55;
constexpr int32_t kLineHeight = 56;
constexpr int32_t kLineKind = 57;
constexpr int32_t kLineLevels = 58;
constexpr int32_t kLineWrapLevels = 98;
constexpr int32_t kLineLevelNotWrapped = 111;
constexpr int32_t kLineLevelIndex = 112;
constexpr int32_t kLinePaletteNotWrapped = 121;

// Rows start on cache lines, which the blits and the renderers read and write whole.
constexpr std::align_val_t kPixelAlignment{64};

// Never returns null: the nothrow form of new reports failure as a null pointer, which ends in
// Fatal here instead of an exception.
uint8_t* AllocatePixels(int64_t bytes) {
  // A level must fit its 32-bit size; a file header that asks for more is refused here rather
  // than wrapping the size round.
  if (bytes > INT32_MAX) Fatal("sBitmap::Create() out of memory");
  void* p = ::operator new(size_t(bytes), kPixelAlignment, std::nothrow);
  if (!p) Fatal("sBitmap::Create() out of memory");
  return static_cast<uint8_t*>(p);
}

// Memory from the aligned new must go back through the delete that takes the same alignment.
void ReleasePixels(uint8_t* p) { ::operator delete(p, kPixelAlignment); }

}  // namespace

// Freeing first lets one bitmap be created again and again. It also clears external, which Create
// relies on to own what it allocates.
void sBitmap::Create(int32_t w, int32_t h, int32_t k, int32_t levelCount) {
  Free();
  if (w <= 0) AssertFailed(kLineWidth, kSourceFile);
  if (h <= 0) AssertFailed(kLineHeight, kSourceFile);
  if (k < 0 || k >= kKindCount) AssertFailed(kLineKind, kSourceFile);
  if (levelCount < 1 || levelCount > 15) AssertFailed(kLineLevels, kSourceFile);

  // With 3 levels the unit is 4, so a width of 30 becomes 32 and the levels are 32, 16 and 8 wide.
  int32_t unit = 1 << (levelCount - 1);
  width = RoundUp(w, unit);
  height = RoundUp(h, unit);
  kind = k;
  levels = levelCount;
  bitsPerPixel = KindBits[k];

  // Gives 2, 16 or 256 entries; direct-colour kinds get none and keep the null palette that Free
  // left.
  paletteCount = bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
  if (paletteCount > 0) {
    palette = new sColor[paletteCount];
    if (paletteCount == 2) {
      palette[0] = {0, 0, 0, 0};
      palette[1] = {255, 255, 255, 255};
    } else {
      for (int32_t i = 0; i < paletteCount; i++) {
        // The ramp reaches both ends exactly: 16 entries step by 17 from 0 to 255, and with 256
        // each entry equals its index.
        uint8_t grey = uint8_t(i * 255 / (paletteCount - 1));
        palette[i] = {grey, grey, grey, 255};
      }
    }
  }

  // 64-bit sizes keep the products below from overflowing before AllocatePixels has checked them.
  int64_t lw = width;
  int64_t lh = height;
  for (int32_t l = 0; l < levels; l++) {
    // Bits are rounded up to whole 128-bit units, then turned into bytes: 30 pixels of 24 bits are
    // 720 bits, rounded to 768, so 96 bytes.
    int64_t rowBytes = (lw * bitsPerPixel + 127) / 128 * 128 / 8;
    int64_t bytes = rowBytes * lh;
    data[l] = AllocatePixels(bytes);
    pitch[l] = int32_t(rowBytes);
    size[l] = int32_t(bytes);
    lw = std::max<int64_t>(1, lw / 2);
    lh = std::max<int64_t>(1, lh / 2);
  }
}

void sBitmap::Wrap(int32_t w, int32_t h, int32_t k, int32_t bits, int32_t levelCount) {
  if (levelCount < 0 || levelCount > 15) AssertFailed(kLineWrapLevels, kSourceFile);
  Free();
  width = w;
  height = h;
  kind = k;
  bitsPerPixel = bits;
  levels = levelCount;
  paletteCount = 0;
  // Must follow Free, which clears it. From here SetLevel and SetPalette are allowed, and Free
  // leaves the memory alone.
  external = true;
}

void sBitmap::SetLevel(int32_t rowPitch, void* memory, int32_t level) {
  if (!external) AssertFailed(kLineLevelNotWrapped, kSourceFile);
  if (level < 0 || level >= levels) AssertFailed(kLineLevelIndex, kSourceFile);
  pitch[level] = rowPitch;
  data[level] = static_cast<uint8_t*>(memory);
  // Counts whole rows including any padding, which Fill overwrites too, except at 24 bits.
  size[level] = rowPitch * (height >> level);
}

// Keeps the pointer without copying, so the entries must outlive their use here. IndexToColor
// masks with count - 1, which suits powers of two: with 256, value 300 reads entry 44.
void sBitmap::SetPalette(int32_t count, sColor* entries) {
  if (!external) AssertFailed(kLinePaletteNotWrapped, kSourceFile);
  palette = entries;
  paletteCount = count;
}

// Empty again, as after construction, so that a freed bitmap describes no memory at all.
void sBitmap::Free() {
  if (!external) {
    // Visits every slot, not just the levels in use; unused ones are null.
    for (uint8_t* level : data)
      if (level) ReleasePixels(level);
    delete[] palette;
  }
  width = height = kind = bitsPerPixel = levels = paletteCount = 0;
  std::fill(std::begin(data), std::end(data), nullptr);
  std::fill(std::begin(pitch), std::end(pitch), 0);
  std::fill(std::begin(size), std::end(size), 0);
  palette = nullptr;
  external = false;
}

void sBitmap::Fill(uint32_t value) {
  // Three-byte pixels do not repeat within a four-byte pattern, so they are written singly, lowest
  // byte first.
  if (bitsPerPixel == 24) {
    for (int32_t l = 0; l < levels; l++) {
      int32_t w = std::max(1, width >> l);
      int32_t h = std::max(1, height >> l);
      for (int32_t y = 0; y < h; y++) {
        uint8_t* p = data[l] + y * pitch[l];
        for (int32_t x = 0; x < w; x++, p += 3) {
          p[0] = uint8_t(value);
          p[1] = uint8_t(value >> 8);
          p[2] = uint8_t(value >> 16);
        }
      }
    }
    return;
  }

  // Repeats the pixel value across 32 bits: 0xA at 4 bits becomes 0xAAAAAAAA, 0x1234 at 16 bits
  // 0x12341234.
  uint32_t pattern;
  switch (bitsPerPixel) {
    case 1: pattern = value ? 0xFFFFFFFFu : 0; break;
    case 4: pattern = (value & 0xF) * 0x11111111u; break;
    case 8: pattern = (value & 0xFF) * 0x01010101u; break;
    case 16: pattern = (value & 0xFFFF) * 0x00010001u; break;
    default: pattern = value; break;
  }
  uint8_t bytes[4];
  std::memcpy(bytes, &pattern, 4);
  for (int32_t l = 0; l < levels; l++) {
    uint8_t* p = data[l];
    int32_t n = size[l];
    // A wrapped level that SetLevel has not reached has no memory yet.
    if (!p || n <= 0) continue;
    if (bytes[0] == bytes[1] && bytes[0] == bytes[2] && bytes[0] == bytes[3]) {
      std::memset(p, bytes[0], size_t(n));
      continue;
    }
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) std::memcpy(p + i, &pattern, 4);
    // Wrapped memory need not end on a whole word.
    for (; i < n; i++) p[i] = bytes[i & 3];
  }
}
