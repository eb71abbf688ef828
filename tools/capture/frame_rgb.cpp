#include "tools/capture/frame_rgb.h"

#include <cstring>

namespace {

struct sChannel {
  int shift = 0;
  uint32_t max = 0;  // the mask shifted down
  explicit sChannel(uint32_t mask) {
    if (!mask) return;
    while (!(mask >> shift & 1)) shift++;
    max = mask >> shift;
  }
  uint8_t Get(uint32_t v) const {
    if (!max) return 0;
    return uint8_t(((v >> shift & max) * 255 + max / 2) / max);
  }
};

// A recording converts every frame of the show, so this loop is most of the recorder's work:
// each pixel but a row's last becomes one 4-byte store of its colour, the fourth byte
// overwritten by the next pixel; the last goes byte by byte, so that no row writes into the
// next (which may be one kept from the frame before).
void PaletteRowToRgb(const uint8_t (&colour)[256][4], const uint8_t* row, int32_t width,
                     uint8_t* out) {
  if (width <= 0) return;
  for (int32_t x = 0; x + 1 < width; x++, out += 3) std::memcpy(out, colour[row[x]], 4);
  std::memcpy(out, colour[row[width - 1]], 3);
}

// Converts the rows of a palette frame; with a previous frame of the same form and palette
// whose RGB out already holds, only the rows that differ from it.
void PaletteToRgb(const sNullFrame& frame, const sNullFrame* previous, uint8_t* out) {
  uint8_t colour[256][4];
  for (int i = 0; i < 256; i++) {
    std::memcpy(colour[i], frame.palette[i], 3);
    colour[i][3] = 0;
  }
  const bool keep = previous && previous->width == frame.width &&
                    previous->height == frame.height && previous->bitsPerPixel == 8 &&
                    previous->pitch == frame.pitch &&
                    previous->pixels.size() == frame.pixels.size() &&
                    std::memcmp(previous->palette, frame.palette, sizeof frame.palette) == 0;
  const size_t rowBytes = size_t(frame.width) * 3;
  for (int32_t y = 0; y < frame.height; y++) {
    const uint8_t* row = frame.pixels.data() + size_t(y) * frame.pitch;
    if (keep && std::memcmp(row, previous->pixels.data() + size_t(y) * frame.pitch,
                            size_t(frame.width)) == 0)
      continue;
    PaletteRowToRgb(colour, row, frame.width, out + size_t(y) * rowBytes);
  }
}

}  // namespace

void FrameToRgb(const sNullFrame& frame, std::vector<uint8_t>& out) {
  out.resize(size_t(frame.width) * size_t(frame.height) * 3);
  if (frame.bitsPerPixel == 8) {
    PaletteToRgb(frame, nullptr, out.data());
    return;
  }
  uint8_t* p = out.data();
  const sChannel r(frame.redMask), g(frame.greenMask), b(frame.blueMask);
  for (int32_t y = 0; y < frame.height; y++)
    for (int32_t x = 0; x < frame.width; x++, p += 3) {
      uint32_t v = frame.Pixel(x, y);
      p[0] = r.Get(v);
      p[1] = g.Get(v);
      p[2] = b.Get(v);
    }
}

void FrameToRgb(const sNullFrame& frame, const sNullFrame& previous, std::vector<uint8_t>& out) {
  if (frame.bitsPerPixel != 8 || out.size() != size_t(frame.width) * size_t(frame.height) * 3) {
    FrameToRgb(frame, out);
    return;
  }
  PaletteToRgb(frame, &previous, out.data());
}

sPngWriters::sImage FrameToPicture(const sNullFrame& frame) {
  if (frame.bitsPerPixel != 8) {
    sRgbImage image;
    image.width = frame.width;
    image.height = frame.height;
    FrameToRgb(frame, image.rgb);
    return image;
  }
  sIndexedImage image;
  image.width = frame.width;
  image.height = frame.height;
  image.pixels.resize(size_t(frame.width) * size_t(frame.height));
  for (int32_t y = 0; y < frame.height; y++)
    std::memcpy(image.pixels.data() + size_t(y) * frame.width,
                frame.pixels.data() + size_t(y) * frame.pitch, size_t(frame.width));
  for (int i = 0; i < 256; i++) std::memcpy(image.palette[i], frame.palette[i], 3);
  return image;
}

bool SameFrame(const sNullFrame& a, const sNullFrame& b) {
  if (a.width != b.width || a.height != b.height || a.bitsPerPixel != b.bitsPerPixel ||
      a.pitch != b.pitch || a.redMask != b.redMask || a.greenMask != b.greenMask ||
      a.blueMask != b.blueMask || a.pixels != b.pixels)
    return false;
  if (a.bitsPerPixel != 8) return true;
  for (int i = 0; i < 256; i++)
    if (std::memcmp(a.palette[i], b.palette[i], 3) != 0) return false;
  return true;
}
