// The pixel formats of the virtual display hardware, as DirectDraw describes them: the one table
// behind the machine profile's screen modes and texture formats, the display driver's kinds and
// the tools that check a shown frame.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/ddraw.h"

// DDPF_* flags, bits per pixel and channel masks.
struct sPixelFormat {
  uint32_t flags;
  uint32_t bitsPerPixel;
  uint32_t redMask, greenMask, blueMask, alphaMask;
};

inline constexpr uint32_t kRgbAlpha = DDPF_RGB | DDPF_ALPHAPIXELS;

inline constexpr sPixelFormat kFormatIndex8 = {DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0};
inline constexpr sPixelFormat kFormat565 = {DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0};
inline constexpr sPixelFormat kFormat555 = {DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0};
inline constexpr sPixelFormat kFormat1555 = {kRgbAlpha, 16, 0x7C00, 0x03E0, 0x001F, 0x8000};
inline constexpr sPixelFormat kFormat4444 = {kRgbAlpha, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
inline constexpr sPixelFormat kFormat888 = {DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0};
inline constexpr sPixelFormat kFormat8888 = {kRgbAlpha, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
inline constexpr sPixelFormat kFormatX888 = {DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0};

inline DDPIXELFORMAT ToDdPixelFormat(const sPixelFormat& format) {
  DDPIXELFORMAT out = {};
  out.dwSize = sizeof(DDPIXELFORMAT);
  out.dwFlags = format.flags;
  out.dwRGBBitCount = format.bitsPerPixel;
  out.dwRBitMask = format.redMask;
  out.dwGBitMask = format.greenMask;
  out.dwBBitMask = format.blueMask;
  out.dwRGBAlphaBitMask = format.alphaMask;
  return out;
}

inline sPixelFormat FromDdPixelFormat(const DDPIXELFORMAT& format) {
  return {format.dwFlags,    format.dwRGBBitCount, format.dwRBitMask,
          format.dwGBitMask, format.dwBBitMask,    format.dwRGBAlphaBitMask};
}

// A component of 0 to 255 in the field of mask (one run of bits): its low bits dropped for a
// narrower field, zeros below it for a wider one.
constexpr uint32_t PackField(uint32_t mask, uint32_t value) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask), bits = std::popcount(mask);
  const uint32_t field = bits <= 8 ? (value & 0xFF) >> (8 - bits) : (value & 0xFF) << (bits - 8);
  return field << shift & mask;
}

constexpr uint32_t PackRgb(const sPixelFormat& format, uint32_t r, uint32_t g, uint32_t b) {
  return PackField(format.redMask, r) | PackField(format.greenMask, g) |
         PackField(format.blueMask, b);
}

// Bits per pixel and the three colour masks agree; the alpha masks too when withAlpha is set.
constexpr bool SameChannels(const sPixelFormat& a, const sPixelFormat& b, bool withAlpha) {
  return a.bitsPerPixel == b.bitsPerPixel && a.redMask == b.redMask && a.greenMask == b.greenMask &&
         a.blueMask == b.blueMask && (!withAlpha || a.alphaMask == b.alphaMask);
}
