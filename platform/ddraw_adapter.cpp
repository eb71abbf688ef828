// The display adapter behind every DirectDraw object: the mode on the screen, the video memory
// and the surfaces placed in it, and the road of the front surface to the host.
#include <algorithm>

#include "platform/ddraw_census.h"
#include "platform/ddraw_internal.h"
#include "platform/host/host.h"

// Holds the one adapter state that all DirectDraw objects and surfaces share, built on the first
// call. Surface creation reserves bytes through TakeVideoMemory and sizes its rows with
// SurfacePitch; a mode switch goes through LoseVideoSurfaces, which only marks surfaces and frees
// nothing. ShowPrimary lends the front surface's pixels and palette to the host.
sDisplayAdapter& Adapter() {
  static sDisplayAdapter adapter;
  return adapter;
}

void CurrentScreen(int32_t& width, int32_t& height, sPixelFormat& format) {
  const sDisplayAdapter& adapter = Adapter();
  // Only this flag tells whether the stored mode counts: leaving exclusive mode clears it but
  // keeps the old width, height and format.
  if (adapter.modeSet) {
    width = adapter.width;
    height = adapter.height;
    format = adapter.format;
  } else {
    width = Machine().screenWidth;
    height = Machine().screenHeight;
    format = kFormatX888;
  }
}

bool TakeVideoMemory(uint32_t bytes) {
  sDisplayAdapter& adapter = Adapter();
  // Testing bytes first keeps the subtraction from wrapping. With 1000 bytes in all and 700 used,
  // 300 fit (700 > 700 is false) and 301 do not.
  if (bytes > Machine().videoMemory || adapter.videoMemoryUsed > Machine().videoMemory - bytes)
    return false;
  adapter.videoMemoryUsed += bytes;
  return true;
}

void GiveVideoMemory(uint32_t bytes) {
  sDisplayAdapter& adapter = Adapter();
  adapter.videoMemoryUsed -= std::min(bytes, adapter.videoMemoryUsed);
}

void LoseVideoSurfaces() {
  for (sDdSurface* surface : Adapter().surfaces)
    if (surface->InVideoMemory()) surface->lost = true;
}

void ShowPrimary() {
  sDdSurface* front = Adapter().primary;
  if (!front) return;
  sHostFrame frame = {};
  frame.width = front->width;
  frame.height = front->height;
  frame.bitsPerPixel = int32_t(front->format.bitsPerPixel);
  frame.redMask = front->format.redMask;
  frame.greenMask = front->format.greenMask;
  frame.blueMask = front->format.blueMask;
  frame.pitch = front->pitch;
  frame.pixels = front->store->bytes.data();
  // Without a palette an 8-bit screen shows black, as the hardware's cleared palette would.
  static const PALETTEENTRY kBlack[256] = {};
  const PALETTEENTRY* entries = front->PaletteEntries();
  frame.palette = reinterpret_cast<const uint8_t*>(entries ? entries : kBlack);
  HostShowFrame(frame);
}

bool SameFormat(const sPixelFormat& a, const sPixelFormat& b) {
  return a.flags == b.flags && a.bitsPerPixel == b.bitsPerPixel && a.redMask == b.redMask &&
         a.greenMask == b.greenMask && a.blueMask == b.blueMask && a.alphaMask == b.alphaMask;
}

int32_t SurfacePitch(int32_t width, uint32_t bitsPerPixel) {
  const int64_t alignment = std::max(1, Machine().pitchAlignment);
  const int64_t bytes = (int64_t(width) * bitsPerPixel + 7) / 8;
  // Rounds up to the alignment: 101 pixels of 24 bits are 303 bytes, and with an alignment of 8
  // give (303 + 7) / 8 * 8 = 304.
  return int32_t((bytes + alignment - 1) / alignment * alignment);
}

sDirectDrawCensus DirectDrawCensus() {
  const sDisplayAdapter& adapter = Adapter();
  const int32_t* c = adapter.census;
  // Filled by position, so this order must follow the fields of sDirectDrawCensus.
  return {c[kCensusDirectDraw], c[kCensusSurface],   c[kCensusPrimary],  c[kCensusBackBuffer],
          c[kCensusZBuffer],    c[kCensusOffscreen], c[kCensusTexture],  c[kCensusPalette],
          c[kCensusDevice],     c[kCensusViewport],  c[kCensusMaterial], adapter.videoMemoryUsed};
}
