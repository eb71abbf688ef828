// sWinDriver's life: the list of display modes with a plan of what each can hold, and the end.
#include "framework/system/windriver.h"

#include <initializer_list>

#include "framework/system/errors.h"

std::atomic<sWinDriver*> ActiveDisplay;
LPDIRECTDRAWPALETTE DisplayPalette;
sTextureFormat TextureFormats[kKindCount];

namespace {

// Debug text written while the back buffer is locked ends the lock first: a lock held across a
// fatal error would keep the message from being shown.
void EndLockForOutput() {
  if (sWinDriver* display = ActiveDisplay) display->UnlockBack();
}

// Mode planning assumes this much video memory, whatever the card reports.
constexpr int32_t kPlannedVideoMemory = 8388608;
constexpr int32_t kPlanGranule = 1024;  // surfaces take whole kilobytes
constexpr int32_t kZBufferBytesPerPixel = 2;

HRESULT CountModesCallback(LPDDSURFACEDESC mode, LPVOID context) {
  if (KindOfFormat(mode->ddpfPixelFormat) != -1) ++*static_cast<int32_t*>(context);
  return DDENUMRET_OK;
}

struct sModeList {
  sDisplayMode* modes;
  int32_t capacity;
  int32_t filled;
};

HRESULT ListModesCallback(LPDDSURFACEDESC mode, LPVOID context) {
  sModeList& list = *static_cast<sModeList*>(context);
  const int32_t kind = KindOfFormat(mode->ddpfPixelFormat);
  if (kind == -1 || list.filled >= list.capacity) return DDENUMRET_OK;
  list.modes[list.filled++].Init(int32_t(mode->dwWidth), int32_t(mode->dwHeight), kind);
  return DDENUMRET_OK;
}

// How many back buffers, whether a Z-buffer, and what is left, if the mode had the planned
// memory to itself.
void PlanMode(sDisplayMode& mode, int32_t videoMemory, bool direct3D) {
  const int32_t frame = RoundUp(mode.width * mode.height * mode.bitsPerPixel / 8, kPlanGranule);
  const int32_t zSize = RoundUp(mode.width * mode.height * kZBufferBytesPerPixel, kPlanGranule);
  int32_t left = videoMemory - frame;
  mode.backBuffers = 0;
  mode.backBuffers3D = 0;
  mode.zBuffer = false;
  if (left > frame) {
    left -= frame;
    mode.backBuffers = 1;
    mode.backBuffers3D = 1;
    // A second back buffer is granted without taking a second frame from what is left.
    if (left > frame) mode.backBuffers = 2;
  }
  if (left > zSize) {
    left -= zSize;
    mode.zBuffer = true;
  }
  if (left > frame) {
    left -= frame;
    mode.backBuffers3D++;
  }
  mode.memoryLeft = left;
  mode.direct3D = direct3D;
  DebugPrintf("Mode %04d x %04d, %02d (%s), %03d Hz, %d backbuffers, %5d kytes left%s\n",
              mode.width, mode.height, mode.bitsPerPixel, KindNames[mode.kind], mode.refreshRate,
              mode.backBuffers, left / kPlanGranule, mode.zBuffer ? ", ZBuffer" : "");
}

}  // namespace

bool FormatHoldsKind(const DDPIXELFORMAT& format, int32_t kind, bool withAlpha) {
  // The DirectDraw format of each direct-colour kind.
  static constexpr sPixelFormat kKindFormats[kKindCount] = {
      {}, {}, {}, kFormat565, kFormat1555, kFormat4444, kFormat888, kFormat8888};
  static_assert(k0565 == 3 && k8888 == 7);
  return kind >= k0565 && kind <= k8888 &&
         SameChannels(FromDdPixelFormat(format), kKindFormats[kind], withAlpha);
}

int32_t KindOfFormat(const DDPIXELFORMAT& format) {
  const DWORD flags = format.dwFlags;
  const DWORD bits = format.dwRGBBitCount;
  const DWORD r = format.dwRBitMask, g = format.dwGBitMask, b = format.dwBBitMask;
  if (flags & DDPF_PALETTEINDEXED1) return kMono;
  if (flags & DDPF_PALETTEINDEXED4) return kIndex4;
  if (flags & DDPF_PALETTEINDEXED8) return kIndex8;
  if (flags & DDPF_RGB)
    for (int32_t kind : {k0565, k1555, k0888, k8888})
      if (FormatHoldsKind(format, kind, false)) return kind;
  DebugPrintf("\nUnknown Displayformat:%08x %02d : %08x %08x %08x", flags, bits, r, g, b);
  return -1;
}

sWinDriver::sWinDriver()
    : videoMemory(0),
      primary(nullptr),
      back(nullptr),
      zSurface(nullptr),
      lockDesc{},
      locked(false),
      fillFx{},
      bufferIndex(0),
      palettePending(false),
      palette{},
      pointerVisible(false),
      pointerX(0),
      pointerY(0),
      pointerSurface(nullptr),
      saveSurfaces{},
      saveRects{},
      saved{},
      vertices(nullptr),
      vertexCount(0),
      color{},
      texture(0),
      renderMode(0),
      clipping(false),
      clip{},
      saveIndex(0),
      scratch(nullptr),
      scratchBytes(0) {
  DisplayPalette = nullptr;
  CopyText(name, "Primary Display", sizeof name - 1);
  priority = 10;

  DDSCAPS caps = {DDSCAPS_VIDEOMEMORY};
  DWORD total = 0, free = 0;
  if (DirectDraw2->GetAvailableVidMem(&caps, &total, &free) != DD_OK)
    Fatal("could not determine video memory size");
  videoMemory = kPlannedVideoMemory;

  int32_t count = 0;
  DirectDraw2->EnumDisplayModes(0, nullptr, &count, CountModesCallback);
  modes = new sDisplayMode[count > 0 ? count : 1]();
  sModeList list = {modes, count, 0};
  DirectDraw2->EnumDisplayModes(0, nullptr, &list, ListModesCallback);
  // Only records that were filled count, should the second walk have found fewer modes.
  modeCount = list.filled;
  for (int32_t i = 0; i < modeCount; i++) PlanMode(modes[i], videoMemory, Direct3D != nullptr);

  lockDesc.dwSize = sizeof(lockDesc);
  fillFx.dwSize = sizeof(fillFx);
  RegisterDriver(kDriverDisplay, this);
  ActiveDisplay = this;
  SetBeforeDebugOutput(EndLockForOutput);
}

sWinDriver::~sWinDriver() {
  if (back) UnlockBack();
  if (ActiveDisplay == this) ActiveDisplay = nullptr;
  ReleasePointer();
  delete[] modes;
  modes = nullptr;
  modeCount = 0;
  delete[] vertices;
  vertices = nullptr;
  vertexCount = 0;
  delete[] scratch;
  scratch = nullptr;
  if (back) back->Release();
  if (zSurface) zSurface->Release();
  if (primary) primary->Release();
  if (DisplayPalette) DisplayPalette->Release();
  back = zSurface = primary = nullptr;
  DisplayPalette = nullptr;
}
