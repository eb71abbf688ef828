// DirectDrawCreate and the DirectDraw object: cooperative level, the mode list and the mode
// switch, video memory, palettes. The same object answers for IDirectDraw, IDirectDraw2 and
// IDirect3D2 (d3d_object.cpp), so that they share one reference count.
#include "platform/ddraw_internal.h"
#include "platform/host/host.h"

// Creates DirectDraw objects and lets them steer the one shared adapter. An object first gains
// exclusive mode through SetCooperativeLevel, and only then may SetDisplayMode change the screen.
// Returning to the normal level or destroying the owner ends in LeaveExclusiveMode, which brings
// the desktop back. Settings of the machine can make creation, interfaces, exclusive mode, the
// memory query and palettes fail on demand.
HRESULT DirectDrawCreate(GUID* guid, LPDIRECTDRAW* out, IUnknown* outer) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return DDERR_NOAGGREGATION;
  if (guid) return DDERR_INVALIDPARAMS;  // only the default display device exists
  if (Machine().directDrawCreateFails) return DDERR_NODIRECTDRAWHW;
  *out = new sDdObject;
  return DD_OK;
}

sDdObject::sDdObject() { Adapter().census[kCensusDirectDraw]++; }

sDdObject::~sDdObject() {
  // Without this the adapter would keep the address of a destroyed object as owner and refuse
  // exclusive mode to the others.
  if (Adapter().exclusiveOwner == this) LeaveExclusiveMode();
  Adapter().census[kCensusDirectDraw]--;
}

// Each interface is a separate base of the object, so the cast picks the pointer that belongs to
// the one asked for. The refusals return before AddRef and leave the output null.
HRESULT sDdObject::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_IDirectDraw) {
    *out = static_cast<IDirectDraw*>(this);
  } else if (riid == IID_IDirectDraw2) {
    if (Machine().noDirectDraw2) return E_NOINTERFACE;
    *out = static_cast<IDirectDraw2*>(this);
  } else if (riid == IID_IDirect3D2) {
    if (Machine().noDirect3D) return E_NOINTERFACE;
    *out = static_cast<IDirect3D2*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT sDdObject::SetCooperativeLevel(HWND window, DWORD flags) {
  sDisplayAdapter& adapter = Adapter();
  if (flags & DDSCL_EXCLUSIVE) {
    if (!(flags & DDSCL_FULLSCREEN) || !window) return DDERR_INVALIDPARAMS;
    if (Machine().exclusiveModeRefused) return DDERR_EXCLUSIVEMODEALREADYSET;
    // The owner itself may call again, for example to name another window.
    if (adapter.exclusiveOwner && adapter.exclusiveOwner != this)
      return DDERR_EXCLUSIVEMODEALREADYSET;
    adapter.exclusiveOwner = this;
    adapter.exclusiveWindow = window;
    return DD_OK;
  }
  if (flags & DDSCL_NORMAL) {
    // An object that does not own exclusive mode gets DD_OK too, but leaves the present owner and
    // its mode alone.
    if (adapter.exclusiveOwner == this) LeaveExclusiveMode();
    return DD_OK;
  }
  return DDERR_INVALIDPARAMS;
}

// The desktop comes back: its mode, and the loss of everything that lay in video memory.
void sDdObject::LeaveExclusiveMode() {
  sDisplayAdapter& adapter = Adapter();
  adapter.exclusiveOwner = nullptr;
  adapter.exclusiveWindow = nullptr;
  // If the owner never switched the mode, the desktop was there all along and no surface is lost.
  if (adapter.modeSet) {
    adapter.modeSet = false;
    LoseVideoSurfaces();
    HostSetDisplayMode(0, 0, 0);
  }
}

HRESULT sDdObject::EnumDisplayModes(DWORD flags, LPDDSURFACEDESC filter, LPVOID context,
                                    LPDDENUMMODESCALLBACK callback) {
  if (!callback) return DDERR_INVALIDPARAMS;
  if (filter && filter->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  // A copy: the callback may change the machine's list without breaking the walk.
  const std::vector<sMachine::sScreenMode> modes = Machine().screenModes;
  for (const sMachine::sScreenMode& mode : modes) {
    // A filter field counts only when its flag is set: DDSD_WIDTH alone with 640 lets through each
    // mode 640 pixels wide, whatever its height and depth.
    if (filter) {
      if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != DWORD(mode.width)) continue;
      if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != DWORD(mode.height)) continue;
      if ((filter->dwFlags & DDSD_PIXELFORMAT) &&
          filter->ddpfPixelFormat.dwRGBBitCount != mode.format.bitsPerPixel)
        continue;
    }
    // Built afresh for each mode, so changes the callback makes to it do not reach the next call.
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    desc.dwWidth = DWORD(mode.width);
    desc.dwHeight = DWORD(mode.height);
    desc.lPitch = SurfacePitch(mode.width, mode.format.bitsPerPixel);
    desc.dwRefreshRate = 0;
    desc.ddpfPixelFormat = ToDdPixelFormat(mode.format);
    // Stopping early is a normal end, and the result is still DD_OK.
    if (callback(&desc, context) == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}

HRESULT sDdObject::GetAvailableVidMem(LPDDSCAPS caps, LPDWORD total, LPDWORD free) {
  // The caps must be given, but their bits do not change the figures. Either output may be null.
  if (!caps) return DDERR_INVALIDPARAMS;
  if (Machine().availableVidMemFails) return DDERR_NODIRECTDRAWHW;
  if (total) *total = Machine().videoMemory;
  if (free) *free = Machine().videoMemory - Adapter().videoMemoryUsed;
  return DD_OK;
}

HRESULT sDdObject::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                                  DWORD flags) {
  sDisplayAdapter& adapter = Adapter();
  if (adapter.exclusiveOwner != this) return DDERR_NOEXCLUSIVEMODE;
  // Width, height and depth must all match a listed mode; no nearest mode is looked for, and the
  // refresh rate and flags play no part.
  for (const sMachine::sScreenMode& mode : Machine().screenModes) {
    if (DWORD(mode.width) != width || DWORD(mode.height) != height ||
        mode.format.bitsPerPixel != bitsPerPixel)
      continue;
    adapter.width = mode.width;
    adapter.height = mode.height;
    adapter.format = mode.format;
    adapter.modeSet = true;
    // Happens even when the mode asked for is the one already set. Surfaces in system memory stay
    // usable.
    LoseVideoSurfaces();
    HostSetDisplayMode(mode.width, mode.height, int32_t(bitsPerPixel));
    return DD_OK;
  }
  return DDERR_INVALIDMODE;
}

HRESULT sDdObject::CreatePalette(DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE* out,
                                 IUnknown* outer) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return DDERR_NOAGGREGATION;
  if (!entries) return DDERR_INVALIDPARAMS;
  int32_t count;
  // With both flags set, 256 entries win. The caller's array must hold as many entries as the flag
  // implies, since no length is passed.
  if (flags & DDPCAPS_8BIT)
    count = 256;
  else if (flags & DDPCAPS_4BIT)
    count = 16;
  else
    return DDERR_INVALIDPARAMS;
  // A reference, so that the countdown lasts in the machine's settings. A value of 1 allows one
  // more palette and then fails; a negative one never runs out. Calls with bad arguments have
  // returned above and use up nothing.
  int32_t& left = Machine().palettesBeforeFailure;
  if (left == 0) return DDERR_OUTOFMEMORY;
  if (left > 0) left--;
  *out = new sDdPalette(entries, count);
  return DD_OK;
}
