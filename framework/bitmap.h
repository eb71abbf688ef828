// Pixels and bitmaps: the eight bitmap kinds, the colour record, colour packing, and sBitmap,
// the framework's in-memory image with up to 16 halving levels and its own file format.
//
// Kinds:    kMono (1 bit), kIndex4 (4), kIndex8 (8) carry a palette; k0565, k1555, k4444 (16),
//           k0888 (24) and k8888 (32) are direct colour. KindNames and KindBits by kind.
// Packing:  PackColor/UnpackColor hold the direct-colour rules that sBitmap and the display
//           share; palette kinds go through sBitmap::ColorToIndex (nearest entry) instead.
// sBitmap:  Create (owns its memory) or Wrap + SetLevel + SetPalette (memory of someone else,
//           such as the locked screen); pixel access, Fill, ConvertFrom, ScaleIndices; Read and
//           Load of the bitmap file ("BMAP" ... "bmap"), through sFile and so from the pack.
//
// Coordinates and levels are never checked: they must lie inside the bitmap. Range and state
// errors end the thread through AssertFailed (file "bitmap").
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/helpers.h"

class sFile;

enum : int32_t {
  kMono = 0,
  kIndex4 = 1,
  kIndex8 = 2,
  k0565 = 3,
  k1555 = 4,
  k4444 = 5,
  k0888 = 6,
  k8888 = 7,
};
constexpr int32_t kKindCount = 8;

// Display names (seven characters each) and bits per pixel, indexed by kind.
extern const char* const KindNames[kKindCount];
extern const int32_t KindBits[kKindCount];

inline bool IsPaletteKind(int32_t kind) { return kind >= kMono && kind <= kIndex8; }

// A colour or a palette entry; 255 alpha is opaque.
struct sColor {
  uint8_t r, g, b, a;
  bool operator==(const sColor&) const = default;
};

// A colour in the stored form of a direct-colour kind (k0565 to k8888). Components are cut to
// their field by dropping low bits, never rounded. Other kinds give 0.
inline uint32_t PackColor(int32_t kind, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  switch (kind) {
    case k0565: return (r & 0xF8) << 8 | (g & 0xFC) << 3 | (b & 0xFF) >> 3;
    case k1555: return (a & 0x80) << 8 | (r & 0xF8) << 7 | (g & 0xF8) << 2 | (b & 0xFF) >> 3;
    case k4444: return (a & 0xF0) << 8 | (r & 0xF0) << 4 | (g & 0xF0) | (b & 0xFF) >> 4;
    case k0888: return (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
    case k8888: return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
  }
  return 0;
}

// The colour of a direct-colour pixel value. 565 and 1555 widen a field by shifting alone and
// 4444 repeats the nibble; k0888 leaves out.a alone. Other kinds leave out unchanged.
inline void UnpackColor(int32_t kind, uint32_t v, sColor& out) {
  switch (kind) {
    case k0565:
      out = {uint8_t(v >> 8 & 0xF8), uint8_t(v >> 3 & 0xFC), uint8_t(v << 3 & 0xF8), 255};
      break;
    case k1555:
      out = {uint8_t(v >> 7 & 0xF8), uint8_t(v >> 2 & 0xF8), uint8_t(v << 3 & 0xF8),
             uint8_t(v & 0x8000 ? 255 : 0)};
      break;
    case k4444:
      out = {uint8_t((v >> 8 & 0xF) * 17), uint8_t((v >> 4 & 0xF) * 17), uint8_t((v & 0xF) * 17),
             uint8_t((v >> 12 & 0xF) * 17)};
      break;
    case k0888:
      out.r = uint8_t(v >> 16);
      out.g = uint8_t(v >> 8);
      out.b = uint8_t(v);
      break;
    case k8888: out = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 24)}; break;
  }
}

class sBitmap {
 public:
  static constexpr int32_t kLevelSlots = 16;

  int32_t width = 0;  // level 0
  int32_t height = 0;
  int32_t kind = 0;
  int32_t bitsPerPixel = 0;
  int32_t levels = 0;
  int32_t paletteCount = 0;  // 2, 16 or 256 for the palette kinds once created
  uint8_t* data[kLevelSlots] = {};
  int32_t pitch[kLevelSlots] = {};  // bytes per row
  int32_t size[kLevelSlots] = {};   // bytes of the level
  sColor* palette = nullptr;
  bool external = false;  // level memory and palette belong to someone else

  sBitmap() = default;
  ~sBitmap() { Free(); }
  sBitmap(const sBitmap&) = delete;
  sBitmap& operator=(const sBitmap&) = delete;

  // Own memory: sizes rounded up so that every level halves exactly, rows in 16-byte units,
  // pixel contents undefined, palette a grey ramp (kMono: black and white).
  void Create(int32_t width, int32_t height, int32_t kind, int32_t levels);
  // Memory of someone else: the levels get their memory from SetLevel, the palette from
  // SetPalette; Free never releases them.
  void Wrap(int32_t width, int32_t height, int32_t kind, int32_t bitsPerPixel, int32_t levels);
  void SetLevel(int32_t pitch, void* memory, int32_t level);
  void SetPalette(int32_t count, sColor* entries);
  void Free();

  uint8_t* PixelAddress(int32_t x, int32_t y, int32_t level) const {
    return data[level] + y * pitch[level] + (x * bitsPerPixel) / 8;
  }
  sColor* PaletteEntry(int32_t index) const { return palette + index; }

  // Pixel values in the kind's stored form; GetPixel gives 0xFFFFFFFF for an unknown kind.
  void SetPixel(uint32_t value, int32_t x, int32_t y, int32_t level);
  uint32_t GetPixel(int32_t x, int32_t y, int32_t level) const;

  // Palette kinds: the nearest palette entry from 1 upwards (entry 0 is never chosen), -10 when
  // there is no palette to search. Direct kinds: PackColor.
  int32_t ColorToIndex(int32_t r, int32_t g, int32_t b, int32_t a) const;
  int32_t ColorToIndex(const sColor& color) const {
    return ColorToIndex(color.r, color.g, color.b, color.a);
  }
  void IndexToColor(uint32_t value, sColor& out) const;

  void Fill(uint32_t value);
  // Converts the area's width x height (from the top left corner of both, on every level the
  // two share) from source's kind into this bitmap's kind.
  void ConvertFrom(const sBitmap& source, const sBlitRect& area);
  // kIndex8 with 256 entries: every pixel p of level 0 becomes lo + red(p) x (hi - lo) / 255.
  void ScaleIndices(int32_t lo, int32_t hi);

  // The bitmap file, from the file's current position / by name.
  void Read(sFile& file);
  void Load(const char* name);

 private:
  int32_t NearestEntry(int32_t r, int32_t g, int32_t b) const;
};

// Pixel access is inline: the renderers and conversions call it once per pixel.
inline void sBitmap::SetPixel(uint32_t value, int32_t x, int32_t y, int32_t level) {
  uint8_t* p = PixelAddress(x, y, level);
  switch (kind) {
    case kMono: {
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      *p = (value & 1) ? (*p | bit) : (*p & ~bit);
      break;
    }
    case kIndex4:
      *p = (x & 1) ? uint8_t((*p & 0xF0) | (value & 0x0F))
                   : uint8_t((*p & 0x0F) | (value << 4 & 0xF0));
      break;
    case kIndex8: *p = uint8_t(value); break;
    case k0565:
    case k1555:
    case k4444: {
      uint16_t v = uint16_t(value);
      std::memcpy(p, &v, 2);
      break;
    }
    case k0888:
      p[0] = uint8_t(value);
      p[1] = uint8_t(value >> 8);
      p[2] = uint8_t(value >> 16);
      break;
    case k8888: std::memcpy(p, &value, 4); break;
  }
}

inline uint32_t sBitmap::GetPixel(int32_t x, int32_t y, int32_t level) const {
  const uint8_t* p = PixelAddress(x, y, level);
  switch (kind) {
    case kMono: return (*p >> (7 - (x & 7))) & 1;
    case kIndex4: return (x & 1) ? (*p & 0x0F) : (*p >> 4);
    case kIndex8: return *p;
    case k0565:
    case k1555:
    case k4444: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case k0888: return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    case k8888: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
  return 0xFFFFFFFFu;
}
