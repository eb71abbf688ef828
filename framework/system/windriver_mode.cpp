// SetDisplayMode builds a working screen from a mode record: the mode switch, the flip chain
// with its fallbacks, the Z-buffer, the 3D device with viewport and materials, the texture
// formats and the pointer surfaces. Also the lock of the back buffer.
#include <cstring>
#include <initializer_list>

#include "framework/system/errors.h"
#include "framework/system/windriver.h"

namespace {

// The numbers the assertion messages carry, not lines of this file: they stay (AssertFailed).
constexpr int32_t kLineBackBuffers = 1071;
constexpr int32_t kLinePointerSurface = 1516;
constexpr int32_t kLineSaveSurface = 1521;

constexpr DWORD kChainCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
                             DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
constexpr DWORD kLockFlags = DDLOCK_WAIT | DDLOCK_WRITEONLY;

// The software pointer, one character per pixel: '0' transparent, '1' the white inside, '2' the
// dark outline. The sixteenth column is always transparent.
constexpr const char* kPointerImage[sWinDriver::kPointerSize] = {
    "222222220000000", "211111120000000", "211111200000000", "211112000000000",
    "211111200000000", "211211120000000", "212021112000000", "220002111200000",
    "000000212000000", "000000020000000", "000000000000000", "000000000000000",
    "000000000000000", "000000000000000", "000000000000000", "000000000000000",
};

HRESULT CreateChain(DWORD caps, DWORD backBuffers, LPDIRECTDRAWSURFACE* out) {
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = backBuffers;
  desc.ddsCaps.dwCaps = caps;
  return DirectDraw2->CreateSurface(&desc, out, nullptr);
}

void PrintError(HRESULT result) {
  DebugPrintf("dderr %08x %d\n", uint32_t(result), int32_t(uint32_t(result) & 0xFFFF));
}

// The texture formats of the device, by kind; a later format of a kind replaces the earlier.
HRESULT TextureFormatCallback(LPDDSURFACEDESC desc, LPVOID context) {
  const DDPIXELFORMAT& format = desc->ddpfPixelFormat;
  const DWORD flags = format.dwFlags;
  int32_t kind = -1;
  if (flags & DDPF_PALETTEINDEXED1) {
    kind = kMono;
  } else if (flags & DDPF_PALETTEINDEXED2) {
    kind = -1;
  } else if (flags & DDPF_PALETTEINDEXED4) {
    kind = kIndex4;
  } else if (flags & DDPF_PALETTEINDEXED8) {
    kind = kIndex8;
  } else if ((flags & DDPF_RGB) && (flags & DDPF_ALPHAPIXELS)) {
    for (int32_t k : {k1555, k4444, k8888})
      if (FormatHoldsKind(format, k, true)) kind = k;
  } else if (flags & DDPF_RGB) {
    for (int32_t k : {k0565, k0888})
      if (FormatHoldsKind(format, k, false)) kind = k;
  }
  if (kind >= 0) {
    TextureFormats[kind].offered = true;
    TextureFormats[kind].format = format;
  }
  return D3DENUMRET_OK;
}

void Create3D(const sDisplayMode& mode, LPDIRECTDRAWSURFACE back) {
  const GUID* const kinds[] = {&IID_IDirect3DHALDevice, &IID_IDirect3DRGBDevice,
                               &IID_IDirect3DRampDevice};
  for (const GUID* kind : kinds)
    if (SUCCEEDED(Direct3D->CreateDevice(*kind, back, &Device3D))) break;
  if (!Device3D) Fatal("sWinDriver::SetDisplayMode(): no 3d device");

  if (FAILED(Direct3D->CreateViewport(&Viewport3D, nullptr)))
    Fatal("sWinDriver::SetDisplayMode(): no viewport");
  if (FAILED(Device3D->AddViewport(Viewport3D)))
    Fatal("sWinDriver::SetDisplayMode(): could not add viewport");
  D3DVIEWPORT2 view = {};
  view.dwSize = sizeof(view);
  view.dwX = 0;
  view.dwY = 0;
  view.dwWidth = DWORD(mode.width);
  view.dwHeight = DWORD(mode.height);
  view.dvClipX = -1.0f;  // a 4:3 clip volume
  view.dvClipWidth = 2.0f;
  view.dvClipY = 0.75f;
  view.dvClipHeight = 1.5f;
  view.dvMinZ = 0.0f;
  view.dvMaxZ = 1.0f;
  if (FAILED(Viewport3D->SetViewport2(&view)))
    Fatal("sWinDriver::SetDisplayMode(): could not set viewport");
  if (FAILED(Device3D->SetCurrentViewport(Viewport3D)))
    Fatal("sWinDriver::SetDisplayMode(): could not add viewport");

  Device3D->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
  Device3D->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  Device3D->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);

  if (FAILED(Direct3D->CreateMaterial(&FrontMaterial, nullptr)))
    Fatal("sWinDriver::SetDisplayMode(): no material");
  D3DMATERIAL front = {};
  front.dwSize = sizeof(front);
  front.diffuse = front.ambient = front.specular = {1.0f, 1.0f, 1.0f, 0.0f};
  front.power = 40.0f;
  front.dwRampSize = 1;
  FrontMaterial->SetMaterial(&front);
  FrontMaterial->GetHandle(Device3D, &FrontMaterialHandle);

  if (FAILED(Direct3D->CreateMaterial(&BackMaterial, nullptr)))
    Fatal("sWinDriver::SetDisplayMode(): no material (back)");
  D3DMATERIAL black = {};
  black.dwSize = sizeof(black);
  BackMaterial->SetMaterial(&black);
  BackMaterial->GetHandle(Device3D, &BackMaterialHandle);
  Viewport3D->SetBackground(BackMaterialHandle);

  for (sTextureFormat& format : TextureFormats) format.offered = false;
  Device3D->EnumTextureFormats(TextureFormatCallback, nullptr);
  DebugOut("Texture formats found:");
  for (const sTextureFormat& format : TextureFormats) DebugOut(format.offered ? "1" : "0");
  DebugOut("\n");
}

}  // namespace

void sWinDriver::SetDisplayMode(sDisplayMode& mode) {
  if (mode.backBuffers > 2 || mode.backBuffers < 0) AssertFailed(kLineBackBuffers, "system");

  ReleaseAndClear(Device3D);
  // The formats were those of the device just released.
  for (sTextureFormat& format : TextureFormats) format.offered = false;
  ReleaseAndClear(zSurface);
  if (back) UnlockBack();
  ReleaseAndClear(back);
  ReleaseAndClear(primary);
  ReleaseAndClear(DisplayPalette);
  ReleaseAndClear(FrontMaterial);
  ReleaseAndClear(BackMaterial);
  ReleaseAndClear(Viewport3D);

  DebugPrintf("Mode %04d x %04d, %02d, %03d Hz, %d backbuffers, %5d kytes left%s\n", mode.width,
              mode.height, mode.bitsPerPixel, mode.refreshRate, mode.backBuffers,
              mode.memoryLeft / 1024, mode.zBuffer ? ", ZBuffer" : "");
  DebugPrintf("dd2: %p\n", static_cast<void*>(DirectDraw2));
  DirectDraw2->SetDisplayMode(DWORD(mode.width), DWORD(mode.height), DWORD(mode.bitsPerPixel), 0,
                              0);

  // Fewer back buffers, then a chain that may lie in system memory: a chain has at least one.
  HRESULT result;
  if (mode.backBuffers == 2 && FAILED(result = CreateChain(kChainCaps, 2, &primary))) {
    mode.backBuffers = 1;
    PrintError(result);
  }
  if (mode.backBuffers == 1 && FAILED(result = CreateChain(kChainCaps, 1, &primary))) {
    mode.backBuffers = 0;
    PrintError(result);
  }
  if (mode.backBuffers == 0 && FAILED(CreateChain(kChainCaps & ~DDSCAPS_VIDEOMEMORY, 1, &primary)))
    Fatal("Could not create display surfaces");

  DDSCAPS backCaps = {DDSCAPS_BACKBUFFER};
  if (FAILED(result = primary->GetAttachedSurface(&backCaps, &back))) {
    PrintError(result);
    Fatal("could not get backbuffer");
  }

  if (mode.zBuffer) {
    const DWORD depths = ChosenDeviceDesc.dwDeviceZBufferBitDepth;
    DWORD depth = 0;
    if (depths & DDBD_32)
      depth = 32;
    else if (depths & DDBD_24)
      depth = 24;
    else if (depths & DDBD_16)
      depth = 16;
    else
      Fatal("no z buffer");
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_ZBUFFERBITDEPTH;
    desc.dwWidth = DWORD(mode.width);
    desc.dwHeight = DWORD(mode.height);
    desc.dwZBufferBitDepth = depth;
    desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    if (FAILED(DirectDraw2->CreateSurface(&desc, &zSurface, nullptr)))
      Fatal("could not allocate Z-Buffer");
    if (FAILED(back->AddAttachedSurface(zSurface))) Fatal("could not attach Z-Buffer");
  }

  if (mode.direct3D && Direct3D) Create3D(mode, back);

  currentMode = mode;
  kind = mode.kind;
  palettePending = false;
  // A new chain starts with its first back buffer.
  bufferIndex = 0;
  saveIndex = 0;
  CreatePointer();
}

void sWinDriver::CreatePointer() {
  ReleasePointer();
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwWidth = kPointerSize;
  desc.dwHeight = kPointerSize;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  if (FAILED(DirectDraw2->CreateSurface(&desc, &pointerSurface, nullptr)))
    AssertFailed(kLinePointerSurface, "system");
  for (LPDIRECTDRAWSURFACE& save : saveSurfaces)
    if (FAILED(DirectDraw2->CreateSurface(&desc, &save, nullptr)))
      AssertFailed(kLineSaveSurface, "system");
  // Fresh surfaces hold no background.
  for (bool& flag : saved) flag = false;

  // '1' is every bit of the pixel set, '2' the value 1: white and the darkest colour that is
  // not the transparent 0, in every pixel size.
  const int32_t bytes = currentMode.bitsPerPixel / 8;
  const uint32_t inside = bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
  const uint32_t outline = 1;
  DDSURFACEDESC lock = {};
  lock.dwSize = sizeof(lock);
  if (pointerSurface->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr) == DD_OK) {
    for (int32_t y = 0; y < kPointerSize; y++) {
      uint8_t* row = static_cast<uint8_t*>(lock.lpSurface) + y * lock.lPitch;
      for (int32_t x = 0; x < kPointerSize; x++) {
        const char c = x < 15 ? kPointerImage[y][x] : '0';
        const uint32_t value = c == '1' ? inside : c == '2' ? outline : 0;
        for (int32_t i = 0; i < bytes; i++) row[x * bytes + i] = uint8_t(value >> (8 * i));
      }
    }
    pointerSurface->Unlock(lock.lpSurface);
  }
  DDCOLORKEY transparent = {0, 0};
  pointerSurface->SetColorKey(DDCKEY_SRCBLT, &transparent);
}

void sWinDriver::ReleasePointer() {
  for (LPDIRECTDRAWSURFACE& save : saveSurfaces) ReleaseAndClear(save);
  ReleaseAndClear(pointerSurface);
}

void sWinDriver::LockBack() {
  if (locked || !back) return;
  HRESULT result = back->Lock(nullptr, &lockDesc, kLockFlags, nullptr);
  if (result == DDERR_SURFACELOST) {
    back->Restore();
    result = back->Lock(nullptr, &lockDesc, kLockFlags, nullptr);
  }
  if (result == DD_OK) locked = true;
}

// A surface lost while locked is restored and locked again, which must work; that lock is then
// ended too, so the surface is unlocked as the mark says.
void sWinDriver::UnlockBack() {
  if (!locked) return;
  HRESULT result = back->Unlock(lockDesc.lpSurface);
  if (result == DDERR_SURFACELOST) {
    back->Restore();
    result = back->Lock(nullptr, &lockDesc, kLockFlags, nullptr);
    if (result == DD_OK) result = back->Unlock(lockDesc.lpSurface);
  }
  // Cleared first: Fatal writes its text through DebugOut, which ends the lock once more.
  locked = false;
  if (result != DD_OK) Fatal("could not unlock buffer");
}
