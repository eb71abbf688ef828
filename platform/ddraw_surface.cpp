// Surfaces: their life, the lock, loss and restore, attachments, the colour key, the palette,
// and Flip, which passes the pixel stores round the chain and takes effect at the next use.
#include <algorithm>

#include "platform/ddraw_internal.h"

namespace {

// The first matching cap wins, so a back buffer that is also a texture counts as
// kCensusBackBuffer. The constructor and destructor both ask with the surface's caps, so the
// census balances only while caps stay the same.
eCensus RoleOf(DWORD caps) {
  if (caps & DDSCAPS_PRIMARYSURFACE) return kCensusPrimary;
  if (caps & DDSCAPS_BACKBUFFER) return kCensusBackBuffer;
  if (caps & DDSCAPS_ZBUFFER) return kCensusZBuffer;
  if (caps & DDSCAPS_TEXTURE) return kCensusTexture;
  return kCensusOffscreen;
}

void Describe(const sDdSurface& surface, DDSURFACEDESC& out) {
  // Saved because the clear on the next line would wipe the size the caller filled in.
  const DWORD size = out.dwSize;
  out = {};
  out.dwSize = size;
  out.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  out.dwWidth = DWORD(surface.width);
  out.dwHeight = DWORD(surface.height);
  out.lPitch = surface.pitch;
  out.ddpfPixelFormat = ToDdPixelFormat(surface.format);
  out.ddsCaps.dwCaps = surface.caps;
  if (surface.caps & DDSCAPS_ZBUFFER) {
    out.dwFlags |= DDSD_ZBUFFERBITDEPTH;
    out.dwZBufferBitDepth = surface.format.bitsPerPixel;
  }
  // Only the front of a chain reports back buffers: a chain of three surfaces gives 2, and its
  // back buffers leave the flag unset.
  if (surface.chain && surface.chain->buffers[0] == &surface) {
    out.dwFlags |= DDSD_BACKBUFFERCOUNT;
    out.dwBackBufferCount = DWORD(surface.chain->buffers.size() - 1);
  }
  if (surface.hasSourceKey) {
    out.dwFlags |= DDSD_CKSRCBLT;
    out.ddckCKSrcBlt = surface.sourceKey;
  }
}

}  // namespace

// The store does the accounting, not the surface, because Flip moves stores between surfaces. The
// bytes go back when the last surface sharing the store lets go.
sPixelStore::~sPixelStore() {
  if (inVideoMemory) GiveVideoMemory(uint32_t(bytes.size()));
}

// Shows the frame that Flip left waiting. The mark is cleared first, so a second call does
// nothing, and a chain whose front is not the adapter's primary just drops the mark.
void sFlipChain::TakeEffect() {
  if (!flipPending) return;
  flipPending = false;
  if (buffers[0] == Adapter().primary) ShowPrimary();
}

sDdSurface::sDdSurface(DWORD caps, int32_t width, int32_t height, const sPixelFormat& format,
                       std::shared_ptr<sPixelStore> store)
    : caps(caps),
      width(width),
      height(height),
      pitch(SurfacePitch(width, format.bitsPerPixel)),
      format(format),
      store(std::move(store)) {
  // The adapter's list holds a plain pointer without a reference; the destructor takes it out
  // again.
  sDisplayAdapter& adapter = Adapter();
  adapter.surfaces.push_back(this);
  adapter.census[kCensusSurface]++;
  adapter.census[RoleOf(caps)]++;
}

sDdSurface::~sDdSurface() {
  sDisplayAdapter& adapter = Adapter();
  if (adapter.primary == this) adapter.primary = nullptr;
  if (chain) {
    // This extra reference keeps the chain alive while each buffer resets its own, this surface
    // included. Without it the last reset would free the list during the walk.
    const std::shared_ptr<sFlipChain> keep = chain;
    // The front dissolves the chain for all its buffers, while a back buffer only takes itself out
    // and leaves the others in order.
    if (keep->buffers[0] == this) {
      for (sDdSurface* buffer : keep->buffers) buffer->chain.reset();
    } else {
      std::erase(keep->buffers, this);
    }
    chain.reset();
  }
  if (palette) {
    // Leaving the users list before the release keeps SetEntries from calling PaletteChanged on a
    // dead surface.
    std::erase(palette->users, this);
    palette->Release();
  }
  // Gives up the references taken by AddAttachedSurface and those MakeChain took over. The chain
  // is already dissolved here, so a back buffer that dies in this loop finds none to leave.
  for (sDdSurface* surface : attached) surface->Release();
  std::erase(adapter.surfaces, this);
  adapter.census[kCensusSurface]--;
  adapter.census[RoleOf(caps)]--;
}

HRESULT sDdSurface::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_IDirectDrawSurface) {
    *out = static_cast<IDirectDrawSurface*>(this);
  } else if (riid == IID_IDirect3DTexture2 && (caps & DDSCAPS_TEXTURE)) {
    *out = static_cast<IDirect3DTexture2*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// Links the back buffers behind this surface in the order given, which is the order Flip brings
// them forward. No reference is added: the front takes over the caller's and releases it in its
// destructor.
void sDdSurface::MakeChain(const std::vector<sDdSurface*>& backBuffers) {
  chain = std::make_shared<sFlipChain>();
  chain->buffers.push_back(this);
  for (sDdSurface* back : backBuffers) {
    back->chain = chain;
    chain->buffers.push_back(back);
    attached.push_back(back);
  }
}

// A pending flip takes effect before the surface is touched. Loss is tested before the lock, so a
// surface that is both lost and locked answers DDERR_SURFACELOST.
HRESULT sDdSurface::ReadyForBlitter() {
  if (chain) chain->TakeEffect();
  if (lost) return DDERR_SURFACELOST;
  if (locked) return DDERR_SURFACEBUSY;
  return DD_OK;
}

HRESULT sDdSurface::Lock(LPRECT area, LPDDSURFACEDESC out, DWORD flags, HANDLE event) {
  if (!out || out->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  // The memory of a buffer that is still on show frees up at the vertical blank.
  if (chain) chain->TakeEffect();
  // Each unit of locksLost makes one Lock lose its surface, which then stays lost until Restore.
  if (Machine().locksLost > 0) {
    Machine().locksLost--;
    lost = true;
  }
  if (lost) return DDERR_SURFACELOST;
  if (locked) return DDERR_SURFACEBUSY;
  int32_t x = 0, y = 0;
  if (area) {
    // The right and bottom edges are exclusive: on a surface 640 wide, left 639 and right 640 is a
    // valid single column. Empty rectangles are refused.
    if (area->left < 0 || area->top < 0 || area->right > width || area->bottom > height ||
        area->left >= area->right || area->top >= area->bottom)
      return DDERR_INVALIDRECT;
    x = area->left;
    y = area->top;
  }
  Describe(*this, *out);
  out->dwFlags |= DDSD_LPSURFACE;
  // At 16 bits a pixel, x = 10 steps 20 bytes into row y. At 4 bits, x = 3 gives 12 / 8 = 1, the
  // byte that holds the pixel.
  out->lpSurface = Row(y) + size_t(x) * format.bitsPerPixel / 8;
  locked = true;
  return DD_OK;
}

HRESULT sDdSurface::Unlock(LPVOID memory) {
  if (!locked) return DDERR_NOTLOCKED;
  // Cleared before loss is tested, so an Unlock that returns DDERR_SURFACELOST has still ended the
  // lock.
  locked = false;
  if (Machine().unlocksLost > 0) {
    Machine().unlocksLost--;
    lost = true;
  }
  if (lost) return DDERR_SURFACELOST;
  // A lone primary is the screen itself: what was written shows at once.
  if (Adapter().primary == this && !chain) ShowPrimary();
  return DD_OK;
}

HRESULT sDdSurface::IsLost() { return lost ? DDERR_SURFACELOST : DD_OK; }

HRESULT sDdSurface::Restore() {
  if (!lost) return DD_OK;
  if (Machine().restoreFails) return DDERR_GENERIC;
  // Screen surfaces come back only in the mode they were made for; after a change of size or
  // format they stay lost with DDERR_WRONGMODE.
  if (caps & (DDSCAPS_PRIMARYSURFACE | DDSCAPS_BACKBUFFER)) {
    int32_t screenWidth, screenHeight;
    sPixelFormat screenFormat;
    CurrentScreen(screenWidth, screenHeight, screenFormat);
    if (screenWidth != width || screenHeight != height || !SameFormat(screenFormat, format))
      return DDERR_WRONGMODE;
  }
  // Restoring one member of a chain restores them all, since Flip refuses to run while one is
  // lost.
  if (chain) {
    for (sDdSurface* buffer : chain->buffers) buffer->lost = false;
  } else {
    lost = false;
  }
  return DD_OK;
}

HRESULT sDdSurface::GetSurfaceDesc(LPDDSURFACEDESC out) {
  if (!out || out->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  Describe(*this, *out);
  return DD_OK;
}

// Takes only a depth buffer of the same size, and only one per surface; back buffers are attached
// through MakeChain instead.
HRESULT sDdSurface::AddAttachedSurface(LPDIRECTDRAWSURFACE surface) {
  if (!surface) return DDERR_INVALIDPARAMS;
  sDdSurface* z = From(surface);
  if (!(z->caps & DDSCAPS_ZBUFFER) || (caps & DDSCAPS_ZBUFFER) || z == this)
    return DDERR_CANNOTATTACHSURFACE;
  if (z->width != width || z->height != height) return DDERR_CANNOTATTACHSURFACE;
  for (sDdSurface* held : attached)
    if (held->caps & DDSCAPS_ZBUFFER) return DDERR_SURFACEALREADYATTACHED;
  z->AddRef();
  attached.push_back(z);
  return DD_OK;
}

HRESULT sDdSurface::GetAttachedSurface(LPDDSCAPS wanted, LPDIRECTDRAWSURFACE* out) {
  if (!wanted || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  for (sDdSurface* surface : attached) {
    // All the wanted bits must be present, and the first match in order of attachment wins. A
    // request of 0 therefore matches whatever was attached first.
    if ((surface->caps & wanted->dwCaps) == wanted->dwCaps) {
      surface->AddRef();
      *out = surface;
      return DD_OK;
    }
  }
  return DDERR_NOTFOUND;
}

HRESULT sDdSurface::SetColorKey(DWORD flags, LPDDCOLORKEY key) {
  if (flags & DDCKEY_SRCBLT) {
    // A null key switches source keying off; the old sourceKey value stays behind but is no longer
    // reported.
    hasSourceKey = key != nullptr;
    if (key) sourceKey = *key;
    return DD_OK;
  }
  return DDERR_UNSUPPORTED;  // only source keys are blitted here
}

const PALETTEENTRY* sDdSurface::PaletteEntries() const {
  // A 4-bit surface can hold a palette of 16, yet gets null here, because only 8-bit pixels are
  // looked up through these entries.
  return palette && format.bitsPerPixel == 8 ? palette->entries : nullptr;
}

HRESULT sDdSurface::SetPalette(LPDIRECTDRAWPALETTE newPalette) {
  if (lost) return DDERR_SURFACELOST;
  sDdPalette* next = newPalette ? sDdPalette::From(newPalette) : nullptr;
  if (next) {
    // The entry count must match the pixel format exactly, and formats without palette indices
    // accept none. A null palette skips the test and detaches the current one.
    const bool fits = (format.flags & DDPF_PALETTEINDEXED8)   ? next->count == 256
                      : (format.flags & DDPF_PALETTEINDEXED4) ? next->count == 16
                                                              : false;
    if (!fits) return DDERR_INVALIDPIXELFORMAT;
    next->AddRef();
    next->users.push_back(this);
  }
  if (palette) {
    std::erase(palette->users, this);
    palette->Release();
  }
  palette = next;
  PaletteChanged();
  return DD_OK;
}

HRESULT sDdSurface::GetPalette(LPDIRECTDRAWPALETTE* out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = palette;
  if (!palette) return DDERR_NOPALETTEATTACHED;
  palette->AddRef();
  return DD_OK;
}

// The hardware palette changes the screen at once; after a flip that has not yet taken effect
// the new colours arrive together with the new frame.
void sDdSurface::PaletteChanged() {
  if (Adapter().primary != this || lost) return;
  if (chain && chain->flipPending) return;
  ShowPrimary();
}

HRESULT sDdSurface::Flip(LPDIRECTDRAWSURFACE override, DWORD flags) {
  if (!chain || chain->buffers[0] != this) return DDERR_NOTFLIPPABLE;
  std::vector<sDdSurface*>& buffers = chain->buffers;
  if (buffers.size() < 2) return DDERR_NOTFLIPPABLE;
  // The only override accepted is the first back buffer, which the rotation shows next anyway.
  if (override && override != static_cast<IDirectDrawSurface*>(buffers[1]))
    return DDERR_INVALIDPARAMS;
  // A flip waits for the one before it to have taken effect.
  chain->TakeEffect();
  // Every buffer is checked before a store moves, so a refused flip leaves the pixels where they
  // were.
  for (sDdSurface* buffer : buffers) {
    if (buffer->lost) return DDERR_SURFACELOST;
    if (buffer->locked) return DDERR_SURFACEBUSY;
  }
  std::shared_ptr<sPixelStore> shown = buffers[0]->store;
  // The stores move one place forward and the surfaces stay put: A, B, C becomes B, C, A. Surface
  // pointers stay valid, but the memory behind each one changes, so an address from an earlier
  // Lock no longer belongs to that surface.
  for (size_t i = 0; i + 1 < buffers.size(); i++) buffers[i]->store = buffers[i + 1]->store;
  buffers.back()->store = shown;
  chain->flipPending = true;
  return DD_OK;
}
