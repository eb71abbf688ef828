// CreateSurface: the primary surface with its flip chain, off-screen plain surfaces, textures
// and Z-buffers, each placed in video memory while it fits (or where the caps demand).
#include "platform/ddraw_internal.h"

namespace {

// Keeps the byte count of a surface within 32 bits: 8192 x 8192 pixels of 4 bytes are 268435456
// bytes before any row alignment.
constexpr int32_t kLargestSurface = 8192;  // pixels on either side

// Where a surface of the given size goes: system memory when asked for, else video memory
// while it fits; a surface that must lie in video memory and does not fit fails.
HRESULT Place(DWORD caps, uint32_t bytes, bool& inVideoMemory) {
  inVideoMemory = false;
  if (caps & DDSCAPS_SYSTEMMEMORY) return DD_OK;
  // Success here is already the reservation, not just a test. The caller must hand the bytes to a
  // store or give them back.
  if (TakeVideoMemory(bytes)) {
    inVideoMemory = true;
    return DD_OK;
  }
  // Only a caller that insisted on video memory sees the failure; for the others the flag stays
  // false and the surface goes to system memory.
  return (caps & DDSCAPS_VIDEOMEMORY) ? DDERR_OUTOFVIDEOMEMORY : DD_OK;
}

// Takes no video memory itself: the flag records that the bytes were reserved before, so that the
// store can account for them when it goes. The pixels start out as zero.
std::shared_ptr<sPixelStore> MakeStore(uint32_t bytes, bool inVideoMemory) {
  auto store = std::make_shared<sPixelStore>();
  store->bytes.assign(bytes, 0);
  store->inVideoMemory = inVideoMemory;
  return store;
}

// Replaces the memory request by the actual place, so exactly one of the two bits is set
// afterwards. A texture that asked for neither and did not fit comes out with
// DDSCAPS_SYSTEMMEMORY.
DWORD MemoryCaps(DWORD caps, bool inVideoMemory) {
  caps &= ~(DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY);
  return caps | (inVideoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
}

bool UsableFormat(const sPixelFormat& format) {
  // The palette flags are tested before DDPF_RGB because a palettised format may carry both; an
  // 8-bit one would fail the RGB sizes below.
  if (format.flags & DDPF_PALETTEINDEXED1) return format.bitsPerPixel == 1;
  if (format.flags & DDPF_PALETTEINDEXED2) return format.bitsPerPixel == 2;
  if (format.flags & DDPF_PALETTEINDEXED4) return format.bitsPerPixel == 4;
  if (format.flags & DDPF_PALETTEINDEXED8) return format.bitsPerPixel == 8;
  if (format.flags & DDPF_RGB)
    return format.bitsPerPixel == 16 || format.bitsPerPixel == 24 || format.bitsPerPixel == 32;
  return false;
}

HRESULT CreatePrimary(const DDSURFACEDESC& desc, const void* owner, LPDIRECTDRAWSURFACE* out) {
  sDisplayAdapter& adapter = Adapter();
  const DWORD caps = desc.ddsCaps.dwCaps;
  // The adapter has a single front surface, whichever DirectDraw object created it.
  if (adapter.primary) return DDERR_PRIMARYSURFACEALREADYEXISTS;
  if (caps & DDSCAPS_SYSTEMMEMORY) return DDERR_INVALIDCAPS;

  int32_t backCount = 0;
  if (caps & DDSCAPS_FLIP) {
    // Only flipping needs exclusive mode; without DDSCAPS_FLIP the primary is made alone and
    // backCount stays 0.
    if (adapter.exclusiveOwner != owner) return DDERR_NOEXCLUSIVEMODE;
    if (!(caps & DDSCAPS_COMPLEX) || !(desc.dwFlags & DDSD_BACKBUFFERCOUNT)) {
      return DDERR_INVALIDCAPS;
    }
    if (desc.dwBackBufferCount < 1 || desc.dwBackBufferCount > 3) return DDERR_INVALIDPARAMS;
    backCount = int32_t(desc.dwBackBufferCount);
  }

  int32_t width, height;
  sPixelFormat format;
  // Size and format come from the screen; the description's own are not consulted.
  CurrentScreen(width, height, format);
  const int32_t pitch = SurfacePitch(width, format.bitsPerPixel);
  const uint32_t bytes = uint32_t(pitch) * uint32_t(height);

  // The front is the screen itself and always lies in video memory.
  if (!TakeVideoMemory(bytes)) return DDERR_OUTOFVIDEOMEMORY;
  // All stores are made before the first surface object, so running out of memory leaves no
  // half-built chain behind.
  std::vector<std::shared_ptr<sPixelStore>> backStores;
  for (int32_t i = 0; i < backCount; i++) {
    bool inVideoMemory;
    HRESULT result = Place(caps, bytes, inVideoMemory);
    if (result != DD_OK) {
      // No store owns the front's bytes yet, so they must be returned by hand.
      GiveVideoMemory(bytes);
      return result;  // the stores taken so far give their memory back
    }
    backStores.push_back(MakeStore(bytes, inVideoMemory));
  }

  auto* front = new sDdSurface(MemoryCaps(caps | DDSCAPS_FRONTBUFFER, true), width, height, format,
                               MakeStore(bytes, true));
  std::vector<sDdSurface*> backs;
  for (auto& store : backStores) {
    // Back buffers keep the other caps of the request, such as DDSCAPS_FLIP, but must not pass for
    // the primary.
    const DWORD backCaps =
        (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER;
    backs.push_back(
        new sDdSurface(MemoryCaps(backCaps, store->inVideoMemory), width, height, format, store));
  }
  // The chain takes over the references from the creation of the back buffers, so none is released
  // here.
  if (!backs.empty()) front->MakeChain(backs);
  adapter.primary = front;
  *out = front;
  return DD_OK;
}

}  // namespace

HRESULT sDdObject::CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, IUnknown* outer) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return DDERR_NOAGGREGATION;
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC) || !(desc->dwFlags & DDSD_CAPS))
    return DDERR_INVALIDPARAMS;
  const DWORD caps = desc->ddsCaps.dwCaps;
  if ((caps & DDSCAPS_SYSTEMMEMORY) && (caps & DDSCAPS_VIDEOMEMORY)) return DDERR_INVALIDCAPS;

  sMachine& machine = Machine();
  const DWORD refused = machine.refusedSurfaceCaps;
  // All refused bits must be present together: refusing texture plus video memory still lets a
  // texture without the video memory bit through. Zero refuses nothing.
  if (refused && (caps & refused) == refused)
    return (caps & DDSCAPS_VIDEOMEMORY) ? DDERR_OUTOFVIDEOMEMORY : DDERR_OUTOFMEMORY;
  if (machine.surfacesBeforeFailure == 0)
    return (caps & DDSCAPS_VIDEOMEMORY) ? DDERR_OUTOFVIDEOMEMORY : DDERR_OUTOFMEMORY;
  // With a count of 2, two requests pass this point and the third fails, as does each later one
  // while the count stays 0. A negative count sets no limit. Requests turned down further on have
  // used up a turn as well.
  if (machine.surfacesBeforeFailure > 0) machine.surfacesBeforeFailure--;

  // Must come before the size check, since a primary needs no width or height.
  if (caps & DDSCAPS_PRIMARYSURFACE) return CreatePrimary(*desc, this, out);

  if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
    return DDERR_INVALIDPARAMS;
  const int64_t width = desc->dwWidth, height = desc->dwHeight;
  if (width < 1 || height < 1 || width > kLargestSurface || height > kLargestSurface)
    return DDERR_INVALIDPARAMS;
  if (caps & (DDSCAPS_FLIP | DDSCAPS_BACKBUFFER | DDSCAPS_FRONTBUFFER)) return DDERR_INVALIDCAPS;

  sPixelFormat format;
  if (caps & DDSCAPS_ZBUFFER) {
    DWORD depth = 0;
    // An explicit bit depth wins over the pixel format. With neither, depth stays 0 and is refused
    // below.
    if (desc->dwFlags & DDSD_ZBUFFERBITDEPTH)
      depth = desc->dwZBufferBitDepth;
    else if ((desc->dwFlags & DDSD_PIXELFORMAT) && (desc->ddpfPixelFormat.dwFlags & DDPF_ZBUFFER))
      depth = desc->ddpfPixelFormat.dwZBufferBitDepth;
    if (depth != 16 && depth != 24 && depth != 32) return DDERR_INVALIDPARAMS;
    format = {DDPF_ZBUFFER, depth, 0, 0, 0, 0};
  } else if (desc->dwFlags & DDSD_PIXELFORMAT) {
    format = FromDdPixelFormat(desc->ddpfPixelFormat);
    if (!UsableFormat(format)) return DDERR_INVALIDPIXELFORMAT;
  } else {
    int32_t screenWidth, screenHeight;
    // Only the format is wanted here; the screen's size is dropped.
    CurrentScreen(screenWidth, screenHeight, format);
  }

  const int32_t pitch = SurfacePitch(int32_t(width), format.bitsPerPixel);
  const uint32_t bytes = uint32_t(pitch) * uint32_t(height);
  bool inVideoMemory;
  HRESULT result = Place(caps, bytes, inVideoMemory);
  if (result != DD_OK) return result;
  *out = new sDdSurface(MemoryCaps(caps, inVideoMemory), int32_t(width), int32_t(height), format,
                        MakeStore(bytes, inVideoMemory));
  return DD_OK;
}
