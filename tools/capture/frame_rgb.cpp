#include "tools/capture/frame_rgb.h"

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

}  // namespace

void FrameToRgb(const sNullFrame& frame, std::vector<uint8_t>& out) {
  out.resize(size_t(frame.width) * size_t(frame.height) * 3);
  uint8_t* p = out.data();
  if (frame.bitsPerPixel == 8) {
    for (int32_t y = 0; y < frame.height; y++)
      for (int32_t x = 0; x < frame.width; x++, p += 3) {
        const uint8_t* c = frame.palette[frame.Pixel(x, y)];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
      }
    return;
  }
  const sChannel r(frame.redMask), g(frame.greenMask), b(frame.blueMask);
  for (int32_t y = 0; y < frame.height; y++)
    for (int32_t x = 0; x < frame.width; x++, p += 3) {
      uint32_t v = frame.Pixel(x, y);
      p[0] = r.Get(v);
      p[1] = g.Get(v);
      p[2] = b.Get(v);
    }
}
