// DrawBitmap, the processor blit of a bitmap's level 0 into the locked back buffer. Rows move
// whole where the kinds agree; an 8-bit bitmap on a 16-bit display goes through a table of its
// palette and blends by each entry's alpha: 0 leaves the screen alone, 255 covers it.
#include <cstring>

#include "framework/system/errors.h"
#include "framework/system/windriver.h"

namespace {

// The numbers the assertion messages carry, not lines of this file: they stay (AssertFailed).
constexpr int32_t kLineConversion = 2577;

uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void Store16(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
}

// old + (new - old) x alpha / 256, which never leaves the range between the two.
int32_t Mix(int32_t old, int32_t target, int32_t alpha) {
  return old + (((target - old) * alpha) >> 8);
}

uint32_t Blend565(uint32_t screen, const sColor& color) {
  const int32_t r = int32_t(screen >> 8 & 0xF8), g = int32_t(screen >> 3 & 0xFC),
                b = int32_t(screen << 3 & 0xF8);
  const int32_t a = color.a;
  return uint32_t(Mix(r, color.r, a) & 0xF8) << 8 | uint32_t(Mix(g, color.g, a) & 0xFC) << 3 |
         uint32_t(Mix(b, color.b, a)) >> 3;
}

// As on 565, in five bits a channel; the screen pixel keeps its own alpha bit.
uint32_t Blend1555(uint32_t screen, const sColor& color) {
  const int32_t r = int32_t(screen >> 7 & 0xF8), g = int32_t(screen >> 2 & 0xF8),
                b = int32_t(screen << 3 & 0xF8);
  const int32_t a = color.a;
  return (screen & 0x8000) | uint32_t(Mix(r, color.r, a) & 0xF8) << 7 |
         uint32_t(Mix(g, color.g, a) & 0xF8) << 2 | uint32_t(Mix(b, color.b, a)) >> 3;
}

}  // namespace

void sWinDriver::DrawBitmap(sBitmap& bitmap, sBlitRect& blit) {
  if (!ClipProcessorBlit(blit, bitmap.width, bitmap.height)) return;
  LockBack();
  if (!locked) return;

  const int32_t screenKind = currentMode.kind;
  const int32_t from = bitmap.kind;
  auto source = [&](int32_t j) { return bitmap.PixelAddress(blit.srcX, blit.srcY + j, 0); };
  auto screen = [&](int32_t j) {
    return static_cast<uint8_t*>(lockDesc.lpSurface) + ptrdiff_t(blit.dstY + j) * lockDesc.lPitch +
           ptrdiff_t(blit.dstX) * (currentMode.bitsPerPixel / 8);
  };

  if (screenKind == kIndex8 && from == kIndex8) {
    for (int32_t j = 0; j < blit.height; j++) std::memcpy(screen(j), source(j), size_t(blit.width));
  } else if ((screenKind == k0565 || screenKind == k1555) && from == kIndex8) {
    uint32_t table[256];
    for (int32_t n = 0; n < 256; n++) table[n] = ColorToIndex(*bitmap.PaletteEntry(n));
    const bool is565 = screenKind == k0565;
    for (int32_t j = 0; j < blit.height; j++) {
      const uint8_t* in = source(j);
      uint8_t* out = screen(j);
      for (int32_t i = 0; i < blit.width; i++, out += 2) {
        const sColor& color = *bitmap.PaletteEntry(in[i]);
        if (color.a == 255)
          Store16(out, table[in[i]]);
        else if (color.a != 0)
          Store16(out, is565 ? Blend565(Load16(out), color) : Blend1555(Load16(out), color));
      }
    }
  } else if (screenKind == k0565 && from == k0565) {
    for (int32_t j = 0; j < blit.height; j++)
      std::memcpy(screen(j), source(j), size_t(blit.width) * 2);
  } else if (screenKind == k1555 && from == k0565) {
    for (int32_t j = 0; j < blit.height; j++) {
      const uint8_t* in = source(j);
      uint8_t* out = screen(j);
      for (int32_t i = 0; i < blit.width; i++) {
        const uint32_t p = Load16(in + 2 * i);
        Store16(out + 2 * i, (p >> 1 & 0x7FE0) | (p & 0x001F));
      }
    }
  } else if (screenKind == k0565 && from == k1555) {
    for (int32_t j = 0; j < blit.height; j++) {
      const uint8_t* in = source(j);
      uint8_t* out = screen(j);
      for (int32_t i = 0; i < blit.width; i++) {
        const uint32_t p = Load16(in + 2 * i);
        Store16(out + 2 * i, ((p & 0xFFE0) << 1 & 0xFFFF) | (p & 0x001F));
      }
    }
  } else {
    AssertFailed(kLineConversion, "system");
  }
}
