// The SDL host's scaling geometry (see host_sdl_scale.h).
#include "platform/host/sdl/host_sdl_scale.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Turns the scaling setting into a mode, then that mode and the two sizes into a centred
// rectangle, a prescale factor and a filter choice. Neither function keeps state.
eSdlScale SdlScaleChoice(const char* value, bool* known) {
  *known = true;
  if (!value || !*value || !std::strcmp(value, "sharp")) return eSdlScale::kSharp;
  if (!std::strcmp(value, "integer")) return eSdlScale::kInteger;
  if (!std::strcmp(value, "nearest")) return eSdlScale::kNearest;
  *known = false;
  return eSdlScale::kSharp;
}

sSdlScaleLayout SdlScaleLayout(eSdlScale scale, int width, int height, int outputWidth,
                               int outputHeight) {
  sSdlScaleLayout layout;
  // Guards the divisions below; the rectangle returned is empty.
  if (width <= 0 || height <= 0 || outputWidth <= 0 || outputHeight <= 0) return layout;
  // The largest whole factor that fits both ways, from integers alone.
  const int whole = std::min(outputWidth / width, outputHeight / height);
  if (scale == eSdlScale::kInteger && whole >= 1) {
    layout.prescale = whole;
    layout.width = width * whole;
    layout.height = height * whole;
  } else {
    // As large as the aspect allows: the side that fills the output is exact, the other rounded.
    const int64_t across = int64_t(outputWidth) * height, down = int64_t(outputHeight) * width;
    // Compares the two side ratios without dividing: 640x480 on 1920x1080 gives 921600 against
    // 691200, so the height fills and the width becomes 1440.
    if (across <= down) {
      layout.width = outputWidth;
      layout.height = int((int64_t(height) * outputWidth + width / 2) / width);
    } else {
      layout.height = outputHeight;
      layout.width = int((int64_t(width) * outputHeight + height / 2) / height);
    }
    // A whole factor needs no smoothing, even for kSharp: 640x480 on 1280x1024 becomes 1280x960,
    // prescale 2.
    const bool exact = layout.width % width == 0 && layout.height % height == 0 &&
                       layout.width / width == layout.height / height;
    if (exact) {
      layout.prescale = layout.width / width;
    } else if (scale == eSdlScale::kNearest) {
      layout.prescale = 1;
    } else {
      // whole is 0 when the output is smaller than the picture, which also brings kInteger here.
      layout.prescale = std::max(whole, 1);
      layout.smooth = true;
    }
  }
  // An odd spare pixel goes to the right or bottom.
  layout.x = (outputWidth - layout.width) / 2;
  layout.y = (outputHeight - layout.height) / 2;
  return layout;
}
