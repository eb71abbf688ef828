// The blitter: Blt fills with a colour or a depth, or copies without stretching; BltFast copies
// a rectangle to a point, optionally leaving out the pixels in the source's colour key. Both
// refuse rectangles that leave either surface, and surfaces that are locked or lost.
#include <cstring>

#include "platform/ddraw_internal.h"

namespace {

// Right and bottom are exclusive, so they may equal the width and height, and an empty rectangle
// passes. Fill and Copy check no bounds themselves and rely on this test.
bool InSurface(const RECT& r, const sDdSurface& surface) {
  return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom &&
         r.right <= surface.width && r.bottom <= surface.height;
}

void Fill(sDdSurface& surface, const RECT& area, DWORD value) {
  const int32_t bytes = surface.BytesPerPixel();
  for (int32_t y = area.top; y < area.bottom; y++) {
    uint8_t* p = surface.Row(y) + size_t(area.left) * bytes;
    const int32_t count = area.right - area.left;
    switch (bytes) {
      case 1: std::memset(p, int(value & 0xFF), size_t(count)); break;
      // Low byte first: the 16-bit value 0xF800 is stored as 00 F8. Bits of the value above the
      // pixel size are dropped.
      case 2:
        for (int32_t i = 0; i < count; i++, p += 2) {
          p[0] = uint8_t(value);
          p[1] = uint8_t(value >> 8);
        }
        break;
      case 3:
        for (int32_t i = 0; i < count; i++, p += 3) {
          p[0] = uint8_t(value);
          p[1] = uint8_t(value >> 8);
          p[2] = uint8_t(value >> 16);
        }
        break;
      default:
        for (int32_t i = 0; i < count; i++, p += 4) std::memcpy(p, &value, 4);
        break;
    }
  }
}

// Puts the pixel together low byte first, the order Fill writes: the bytes 34 12 give 0x1234. The
// unused high bits stay zero, so the result can be compared directly with a colour key.
uint32_t ReadPixel(const uint8_t* p, int32_t bytes) {
  uint32_t value = 0;
  for (int32_t i = 0; i < bytes; i++) value |= uint32_t(p[i]) << (8 * i);
  return value;
}

// Copies the source rectangle to (x, y); with a key, source pixels inside the key's range stay
// out. A copy within one surface goes through a temporary so that overlaps come out right.
void Copy(sDdSurface& dest, int32_t x, int32_t y, const sDdSurface& source, const RECT& from,
          const DDCOLORKEY* key) {
  // One pixel size serves both surfaces, because Blt and BltFast let only equal bit counts
  // through.
  const int32_t bytes = dest.BytesPerPixel();
  const int32_t width = from.right - from.left, height = from.bottom - from.top;
  const size_t rowBytes = size_t(width) * bytes;
  std::vector<uint8_t> staging;
  // The whole rectangle is saved before the first write. Moving it down one row directly would
  // overwrite row 1 with row 0 before row 1 had been read.
  if (&dest == &source) {
    staging.resize(rowBytes * height);
    for (int32_t j = 0; j < height; j++)
      std::memcpy(staging.data() + j * rowBytes, source.Row(from.top + j) + from.left * bytes,
                  rowBytes);
  }
  for (int32_t j = 0; j < height; j++) {
    // An empty staging buffer means two different surfaces, or a rectangle without pixels, for
    // which reading the source directly copies zero bytes.
    const uint8_t* in = staging.empty() ? source.Row(from.top + j) + size_t(from.left) * bytes
                                        : staging.data() + j * rowBytes;
    uint8_t* out = dest.Row(y + j) + size_t(x) * bytes;
    if (!key) {
      std::memcpy(out, in, rowBytes);
      continue;
    }
    for (int32_t i = 0; i < width; i++, in += bytes, out += bytes) {
      const uint32_t value = ReadPixel(in, bytes);
      // Both ends of the range belong to the key, and the pixel is compared as one number, not
      // channel by channel. A key from 5 to 5 leaves out just the value 5.
      if (value >= key->dwColorSpaceLowValue && value <= key->dwColorSpaceHighValue) continue;
      std::memcpy(out, in, size_t(bytes));
    }
  }
}

// Fill and Copy address whole bytes, while below 8 bits several pixels share one. BytesPerPixel
// rounds 4 bits up to 1 byte, so a row of 640 such pixels would be taken for 640 bytes instead of
// 320.
bool Blittable(const sDdSurface& surface) { return surface.format.bitsPerPixel >= 8; }

// A primary without a chain has no flip to bring its pixels to the screen, so each finished blit
// shows it at once. Blits to a chained surface show nothing from here.
void ShowIfScreen(const sDdSurface& surface) {
  if (Adapter().primary == &surface && !surface.chain) ShowPrimary();
}

}  // namespace

HRESULT sDdSurface::Blt(LPRECT destRect, LPDIRECTDRAWSURFACE source, LPRECT sourceRect, DWORD flags,
                        LPDDBLTFX fx) {
  HRESULT result = ReadyForBlitter();
  if (result != DD_OK) return result;
  if (!Blittable(*this)) return DDERR_UNSUPPORTED;
  // A null rectangle stands for the whole surface, here and for the source below.
  const RECT area = destRect ? *destRect : RECT{0, 0, width, height};
  if (!InSurface(area, *this)) return DDERR_INVALIDRECT;

  // A fill never looks at the source or its rectangle. If both fill flags are set, the depth fill
  // wins.
  if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
    if (!fx || fx->dwSize != sizeof(DDBLTFX)) return DDERR_INVALIDPARAMS;
    const bool depth = (flags & DDBLT_DEPTHFILL) != 0;
    // The kind of fill must match the kind of surface: depth only into a Z-buffer, colour only
    // into anything else.
    if (depth != ((caps & DDSCAPS_ZBUFFER) != 0)) return DDERR_INVALIDCAPS;
    Fill(*this, area, depth ? fx->dwFillDepth : fx->dwFillColor);
    ShowIfScreen(*this);
    return DD_OK;
  }

  if (!source) return DDERR_INVALIDPARAMS;
  sDdSurface* from = From(source);
  // A surface copied onto itself has already passed this check above.
  if (from != this && (result = from->ReadyForBlitter()) != DD_OK) return result;
  const RECT fromArea = sourceRect ? *sourceRect : RECT{0, 0, from->width, from->height};
  if (!InSurface(fromArea, *from)) return DDERR_INVALIDRECT;
  if (fromArea.right - fromArea.left != area.right - area.left ||
      fromArea.bottom - fromArea.top != area.bottom - area.top)
    return DDERR_UNSUPPORTED;  // no stretching
  // Equal bit counts let Copy move raw bytes. They also carry the 8-bit minimum, tested above for
  // the destination alone, over to the source.
  if (from->format.bitsPerPixel != format.bitsPerPixel) return DDERR_INVALIDPIXELFORMAT;
  const bool keyed = (flags & DDBLT_KEYSRC) != 0;
  if (keyed && !from->hasSourceKey) return DDERR_NOCOLORKEY;
  Copy(*this, area.left, area.top, *from, fromArea, keyed ? &from->sourceKey : nullptr);
  ShowIfScreen(*this);
  return DD_OK;
}

HRESULT sDdSurface::BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, LPRECT sourceRect,
                            DWORD flags) {
  HRESULT result = ReadyForBlitter();
  if (result != DD_OK) return result;
  if (!source) return DDERR_INVALIDPARAMS;
  sDdSurface* from = From(source);
  if (from != this && (result = from->ReadyForBlitter()) != DD_OK) return result;
  if (!Blittable(*this) || !Blittable(*from)) return DDERR_UNSUPPORTED;
  const RECT fromArea = sourceRect ? *sourceRect : RECT{0, 0, from->width, from->height};
  if (!InSurface(fromArea, *from)) return DDERR_INVALIDRECT;
  // x and y are unsigned 32-bit values, so the sums are made in 64 bits. An x of 0xFFFFFFFF with a
  // width of 10 gives 4294967305 and is refused, where 32 bits would wrap to 9.
  const int64_t right = int64_t(x) + (fromArea.right - fromArea.left);
  const int64_t bottom = int64_t(y) + (fromArea.bottom - fromArea.top);
  if (right > width || bottom > height) return DDERR_INVALIDRECT;
  if (from->format.bitsPerPixel != format.bitsPerPixel) return DDERR_INVALIDPIXELFORMAT;
  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) != 0;
  if (keyed && !from->hasSourceKey) return DDERR_NOCOLORKEY;
  // The bounds check above has limited x and y to the surface's size, so narrowing them to signed
  // values loses nothing.
  Copy(*this, int32_t(x), int32_t(y), *from, fromArea, keyed ? &from->sourceKey : nullptr);
  ShowIfScreen(*this);
  return DD_OK;
}
