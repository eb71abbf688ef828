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
// each pixel becomes one 4-byte store of its colour, the fourth byte overwritten by the next
// pixel. The last pixel of the frame goes byte by byte, so nothing is written past the end.
void PaletteToRgb(const sNullFrame& frame, uint8_t* out) {
  uint8_t colour[256][4];
  for (int i = 0; i < 256; i++) {
    std::memcpy(colour[i], frame.palette[i], 3);
    colour[i][3] = 0;
  }
  const size_t count = size_t(frame.width) * size_t(frame.height);
  if (count == 0) return;
  const uint8_t* in = frame.pixels.data();
  uint8_t* p = out;
  for (int32_t y = 0; y < frame.height; y++) {
    const uint8_t* row = in + size_t(y) * frame.pitch;
    const int32_t width = y + 1 < frame.height ? frame.width : frame.width - 1;
    for (int32_t x = 0; x < width; x++, p += 3) std::memcpy(p, colour[row[x]], 4);
  }
  std::memcpy(p, colour[in[size_t(frame.height - 1) * frame.pitch + frame.width - 1]], 3);
}

}  // namespace

void FrameToRgb(const sNullFrame& frame, std::vector<uint8_t>& out) {
  out.resize(size_t(frame.width) * size_t(frame.height) * 3);
  if (frame.bitsPerPixel == 8) {
    PaletteToRgb(frame, out.data());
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
