// The platform-free half of the display: the mode list and the choice of the closest mode, the
// current mode, the list of registered images, and the colour conversions of the mode's kind.
#include "framework/display.h"

#include "framework/system/errors.h"

namespace {

// The numbers the assertion messages carry, not lines of this file: they stay (AssertFailed).
constexpr int32_t kLineModeKind = 754;
constexpr int32_t kLineImagesFull = 143;
constexpr int32_t kLineImageUnknown = 153;
constexpr int32_t kLineImageIndex = 163;

constexpr int32_t kFallbackRate = 75;  // Hz, asked for when a request names no rate

uint32_t Distance(int32_t a, int32_t b) { return uint32_t(a > b ? a - b : b - a); }

}  // namespace

const uint8_t KindDistance[kKindCount][kKindCount] = {
    {0, 2, 1, 3, 3, 3, 4, 4},  // kMono
    {9, 0, 1, 3, 3, 3, 4, 4},  // kIndex4
    {9, 8, 0, 3, 3, 3, 4, 4},  // kIndex8
    {9, 8, 7, 0, 3, 4, 5, 6},  // k0565
    {9, 8, 7, 3, 0, 4, 5, 6},  // k1555
    {9, 8, 7, 4, 3, 0, 5, 6},  // k4444
    {9, 8, 7, 3, 4, 5, 0, 1},  // k0888
    {9, 8, 7, 3, 4, 5, 1, 0},  // k8888
};

void sDisplayMode::Init(int32_t newWidth, int32_t newHeight, int32_t newKind) {
  if (newKind < 0 || newKind >= kKindCount) AssertFailed(kLineModeKind, "system");
  width = newWidth;
  height = newHeight;
  kind = newKind;
  bitsPerPixel = KindBits[newKind];
  refreshRate = 0;
  backBuffers = 2;
  backBuffers3D = 0;
  memoryLeft = 0;
  zBuffer = false;
  direct3D = false;
}

sDisplay::sDisplay() : modes(nullptr), modeCount(0), kind(0), imageCount(0) {}

sDisplay::~sDisplay() = default;

int32_t sDisplay::GetKind() { return kind; }

int32_t sDisplay::GetModeCount() { return modeCount; }

sDisplayMode* sDisplay::GetModeInfo(int32_t index) { return &modes[index]; }

// The cost of a mode is one number whose bytes weigh, from the top: what the mode lacks
// (Z-buffer 1, Direct3D 2), the kind's distance, the difference in size, the difference in rate.
bool sDisplay::FindMode(sDisplayMode& request) {
  if (request.refreshRate == 0) request.refreshRate = kFallbackRate;
  int32_t best = -1;
  uint32_t bestCost = 0;
  const int32_t count = GetModeCount();
  for (int32_t i = 0; i < count; i++) {
    const sDisplayMode& mode = *GetModeInfo(i);
    if (request.zBuffer) {
      if (!mode.zBuffer) continue;
      if (request.backBuffers != 0 && mode.backBuffers3D == 0) continue;
    } else if (request.backBuffers != 0 && mode.backBuffers == 0) {
      continue;
    }
    if (request.memoryLeft > mode.memoryLeft) continue;

    const uint32_t lacks = (request.zBuffer && !mode.zBuffer ? 1u : 0u) +
                           (request.direct3D && !mode.direct3D ? 2u : 0u);
    uint32_t size = 0;
    if (request.width != mode.width || request.height != mode.height)
      size =
          Distance(request.height, mode.height) / 8 + Distance(request.width, mode.width) / 8 + 1;
    if (size > 255) size = 255;
    uint32_t rate = Distance(request.refreshRate, mode.refreshRate);
    if (rate > 255) rate = 255;
    const uint32_t cost =
        lacks << 24 | uint32_t(KindDistance[request.kind][mode.kind]) << 16 | size << 8 | rate;
    if (best < 0 || cost < bestCost) {
      best = i;
      bestCost = cost;
    }
  }
  if (best < 0) return false;

  const sDisplayMode& mode = *GetModeInfo(best);
  request.width = mode.width;
  request.height = mode.height;
  request.kind = mode.kind;
  request.refreshRate = mode.refreshRate;
  request.bitsPerPixel = mode.bitsPerPixel;
  request.memoryLeft = mode.memoryLeft;
  request.backBuffers = Min(request.backBuffers, mode.backBuffers);
  return true;
}

void sDisplay::GetMode(sDisplayMode& out) { out = currentMode; }

int32_t sDisplay::AddImage(sImage* image) {
  // The list is a fixed array; one more would land past its end.
  if (imageCount >= kMaxImages) AssertFailed(kLineImagesFull, "display");
  images[imageCount++] = image;
  return imageCount;
}

void sDisplay::RemoveImage(sImage* image) {
  for (int32_t i = 0; i < imageCount; i++) {
    if (images[i] == image) {
      images[i] = images[--imageCount];
      return;
    }
  }
  AssertFailed(kLineImageUnknown, "display");
}

int32_t sDisplay::GetImageCount() { return imageCount; }

sImage* sDisplay::GetImage(int32_t index) {
  if (index < 0 || index >= imageCount) AssertFailed(kLineImageIndex, "display");
  return images[index];
}

uint32_t sDisplay::ColorToIndex(const sColor& color) {
  return ColorToIndex(color.r, color.g, color.b, color.a);
}

// A palette mode takes the index straight from red.
uint32_t sDisplay::ColorToIndex(int32_t r, int32_t g, int32_t b, int32_t a) {
  if (kind >= kMono && kind <= kIndex8) return uint32_t(r);
  if (kind < 0 || kind >= kKindCount) Fatal("sDisplay::ColorToIndex() unknown bitmap kind");
  return PackColor(kind, uint32_t(r), uint32_t(g), uint32_t(b), uint32_t(a));
}

void sDisplay::IndexToColor(uint32_t value, sColor& out) {
  if (kind >= kMono && kind <= kIndex8) return;
  if (kind < 0 || kind >= kKindCount) Fatal("sDisplay::IndexToColor() unknown bitmap kind");
  UnpackColor(kind, value, out);
}

int32_t sDisplay::FillRect(uint32_t value, const sRect& rect) {
  return FillRect(value, rect.x0, rect.y0, rect.x1, rect.y1);
}

void sDisplay::FrameRect(uint32_t value, const sRect& rect) {
  FrameRect(value, rect.x0, rect.y0, rect.x1, rect.y1);
}
