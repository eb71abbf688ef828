// The slice of DirectDraw (version 5) that the framework calls, declared from scratch.
//
// DirectDrawCreate gives the first interface; QueryInterface turns it into IDirectDraw2, which
// switches display modes and makes surfaces and palettes. A surface is a block of pixels in one
// pixel format, placed in video or system memory; the primary surface heads a flip chain whose
// back buffers Flip rotates onto the screen. Blt and BltFast are the blitter (colour and depth
// fills, copies with an optional source colour key); Lock hands out the pixels themselves.
// What the machine offers (modes, video memory, fault points) comes from platform/machine.h.
//
// Numeric values are our own. Interface methods are declared in slot order.
#pragma once

#include "platform/win32.h"

struct IDirectDraw;
struct IDirectDraw2;
struct IDirectDrawSurface;
struct IDirectDrawPalette;
using LPDIRECTDRAW = IDirectDraw*;
using LPDIRECTDRAW2 = IDirectDraw2*;
using LPDIRECTDRAWSURFACE = IDirectDrawSurface*;
using LPDIRECTDRAWPALETTE = IDirectDrawPalette*;

// ---- result codes -------------------------------------------------------------------------
// Errors carry their number in the low 16 bits, as the framework's "dderr" lines print it.
constexpr HRESULT MakeDirectDrawError(unsigned code) {
  return static_cast<HRESULT>(0x88760000u | code);
}
constexpr HRESULT DD_OK = S_OK;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_UNSUPPORTED = MakeDirectDrawError(1);
constexpr HRESULT DDERR_INVALIDOBJECT = MakeDirectDrawError(2);
constexpr HRESULT DDERR_INVALIDCAPS = MakeDirectDrawError(3);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDirectDrawError(4);
constexpr HRESULT DDERR_INVALIDRECT = MakeDirectDrawError(5);
constexpr HRESULT DDERR_INVALIDMODE = MakeDirectDrawError(6);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDirectDrawError(7);
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDirectDrawError(8);
constexpr HRESULT DDERR_SURFACELOST = MakeDirectDrawError(9);
constexpr HRESULT DDERR_SURFACEBUSY = MakeDirectDrawError(10);
constexpr HRESULT DDERR_NOTLOCKED = MakeDirectDrawError(11);
constexpr HRESULT DDERR_NOTFOUND = MakeDirectDrawError(12);
constexpr HRESULT DDERR_NOTFLIPPABLE = MakeDirectDrawError(13);
constexpr HRESULT DDERR_NOZBUFFERHW = MakeDirectDrawError(14);
constexpr HRESULT DDERR_CANNOTATTACHSURFACE = MakeDirectDrawError(15);
constexpr HRESULT DDERR_SURFACEALREADYATTACHED = MakeDirectDrawError(16);
constexpr HRESULT DDERR_NOPALETTEATTACHED = MakeDirectDrawError(17);
constexpr HRESULT DDERR_NOCOLORKEY = MakeDirectDrawError(18);
constexpr HRESULT DDERR_NODIRECTDRAWHW = MakeDirectDrawError(19);
constexpr HRESULT DDERR_WRONGMODE = MakeDirectDrawError(20);
constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = MakeDirectDrawError(21);
constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = MakeDirectDrawError(22);
constexpr HRESULT DDERR_NOAGGREGATION = MakeDirectDrawError(23);

// ---- cooperative levels -------------------------------------------------------------------
constexpr DWORD DDSCL_NORMAL = 0x0001;
constexpr DWORD DDSCL_EXCLUSIVE = 0x0002;
constexpr DWORD DDSCL_FULLSCREEN = 0x0004;

// ---- surface capabilities -----------------------------------------------------------------
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x0001;
constexpr DWORD DDSCAPS_BACKBUFFER = 0x0002;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x0004;
constexpr DWORD DDSCAPS_FLIP = 0x0008;
constexpr DWORD DDSCAPS_COMPLEX = 0x0010;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x0020;
constexpr DWORD DDSCAPS_3DDEVICE = 0x0040;
constexpr DWORD DDSCAPS_TEXTURE = 0x0080;
constexpr DWORD DDSCAPS_ZBUFFER = 0x0100;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x0200;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x0400;
constexpr DWORD DDSCAPS_ALLOCONLOAD = 0x0800;

struct DDSCAPS {
  DWORD dwCaps;
};
using LPDDSCAPS = DDSCAPS*;

// ---- pixel formats ------------------------------------------------------------------------
constexpr DWORD DDPF_ALPHAPIXELS = 0x0001;
constexpr DWORD DDPF_RGB = 0x0002;
constexpr DWORD DDPF_PALETTEINDEXED1 = 0x0004;
constexpr DWORD DDPF_PALETTEINDEXED2 = 0x0008;
constexpr DWORD DDPF_PALETTEINDEXED4 = 0x0010;
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x0020;
constexpr DWORD DDPF_ZBUFFER = 0x0040;

struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  union {
    DWORD dwRGBBitCount;
    DWORD dwZBufferBitDepth;
  };
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
  DWORD dwRGBAlphaBitMask;
};
static_assert(sizeof(DDPIXELFORMAT) == 32);
using LPDDPIXELFORMAT = DDPIXELFORMAT*;

// Z-buffer and render bit depths, as a set of flags.
constexpr DWORD DDBD_8 = 0x01;
constexpr DWORD DDBD_16 = 0x02;
constexpr DWORD DDBD_24 = 0x04;
constexpr DWORD DDBD_32 = 0x08;

// ---- colour keys --------------------------------------------------------------------------
constexpr DWORD DDCKEY_SRCBLT = 0x0001;
constexpr DWORD DDCKEY_DESTBLT = 0x0002;

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};
using LPDDCOLORKEY = DDCOLORKEY*;

// ---- surface description ------------------------------------------------------------------
constexpr DWORD DDSD_CAPS = 0x0001;
constexpr DWORD DDSD_HEIGHT = 0x0002;
constexpr DWORD DDSD_WIDTH = 0x0004;
constexpr DWORD DDSD_PITCH = 0x0008;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x0010;
constexpr DWORD DDSD_ZBUFFERBITDEPTH = 0x0020;
constexpr DWORD DDSD_LPSURFACE = 0x0040;
constexpr DWORD DDSD_PIXELFORMAT = 0x0080;
constexpr DWORD DDSD_CKSRCBLT = 0x0100;
constexpr DWORD DDSD_REFRESHRATE = 0x0200;

// 108 bytes on the original 32-bit build; the surface address is a native pointer here, so
// dwSize is sizeof(DDSURFACEDESC).
struct DDSURFACEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;
  DWORD dwBackBufferCount;
  union {
    DWORD dwZBufferBitDepth;
    DWORD dwRefreshRate;
  };
  DWORD dwReserved[2];
  LPVOID lpSurface;
  DDCOLORKEY ddckCKSrcBlt;
  DDCOLORKEY ddckCKDestBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS ddsCaps;
};
using LPDDSURFACEDESC = DDSURFACEDESC*;

// ---- blitter ------------------------------------------------------------------------------
constexpr DWORD DDBLT_COLORFILL = 0x0001;
constexpr DWORD DDBLT_DEPTHFILL = 0x0002;
constexpr DWORD DDBLT_KEYSRC = 0x0004;
constexpr DWORD DDBLT_WAIT = 0x0008;

constexpr DWORD DDBLTFAST_NOCOLORKEY = 0x0000;
constexpr DWORD DDBLTFAST_SRCCOLORKEY = 0x0001;
constexpr DWORD DDBLTFAST_WAIT = 0x0010;

// 100 bytes, as the framework presets its size field.
struct DDBLTFX {
  DWORD dwSize;
  DWORD dwDDFX;
  union {
    DWORD dwFillColor;
    DWORD dwFillDepth;
  };
  DWORD dwReserved[22];
};
static_assert(sizeof(DDBLTFX) == 100);
using LPDDBLTFX = DDBLTFX*;

constexpr DWORD DDFLIP_WAIT = 0x0001;

constexpr DWORD DDLOCK_WAIT = 0x0001;
constexpr DWORD DDLOCK_READONLY = 0x0002;
constexpr DWORD DDLOCK_WRITEONLY = 0x0004;

// ---- palettes -----------------------------------------------------------------------------
constexpr DWORD DDPCAPS_4BIT = 0x0001;
constexpr DWORD DDPCAPS_8BIT = 0x0002;
constexpr DWORD DDPCAPS_ALLOW256 = 0x0004;
constexpr DWORD DDPCAPS_PRIMARYSURFACE = 0x0008;

// ---- enumeration --------------------------------------------------------------------------
constexpr HRESULT DDENUMRET_CANCEL = 0;
constexpr HRESULT DDENUMRET_OK = 1;
using LPDDENUMMODESCALLBACK = HRESULT (*)(LPDDSURFACEDESC mode, LPVOID context);

// ---- interfaces ---------------------------------------------------------------------------
inline constexpr IID IID_IDirectDraw = {
    0x6f7a0001, 0x5d21, 0x4c1e, {0x9a, 0x01, 0x44, 0x44, 0x52, 0x41, 0x57, 0x01}};
inline constexpr IID IID_IDirectDraw2 = {
    0x6f7a0002, 0x5d21, 0x4c1e, {0x9a, 0x01, 0x44, 0x44, 0x52, 0x41, 0x57, 0x02}};
inline constexpr IID IID_IDirectDrawSurface = {
    0x6f7a0003, 0x5d21, 0x4c1e, {0x9a, 0x01, 0x44, 0x44, 0x52, 0x41, 0x57, 0x03}};

struct IDirectDraw : IUnknown {
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
};

struct IDirectDraw2 : IUnknown {
  virtual HRESULT CreatePalette(DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE* out,
                                IUnknown* outer) = 0;
  virtual HRESULT CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out,
                                IUnknown* outer) = 0;
  virtual HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC filter, LPVOID context,
                                   LPDDENUMMODESCALLBACK callback) = 0;
  virtual HRESULT GetAvailableVidMem(LPDDSCAPS caps, LPDWORD total, LPDWORD free) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                                 DWORD flags) = 0;
};

struct IDirectDrawSurface : IUnknown {
  virtual HRESULT AddAttachedSurface(LPDIRECTDRAWSURFACE surface) = 0;
  virtual HRESULT Blt(LPRECT dest, LPDIRECTDRAWSURFACE source, LPRECT sourceRect, DWORD flags,
                      LPDDBLTFX fx) = 0;
  virtual HRESULT BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, LPRECT sourceRect,
                          DWORD flags) = 0;
  virtual HRESULT Flip(LPDIRECTDRAWSURFACE override, DWORD flags) = 0;
  virtual HRESULT GetAttachedSurface(LPDDSCAPS caps, LPDIRECTDRAWSURFACE* out) = 0;
  virtual HRESULT GetPalette(LPDIRECTDRAWPALETTE* out) = 0;
  virtual HRESULT GetSurfaceDesc(LPDDSURFACEDESC out) = 0;
  virtual HRESULT IsLost() = 0;
  virtual HRESULT Lock(LPRECT area, LPDDSURFACEDESC out, DWORD flags, HANDLE event) = 0;
  virtual HRESULT Restore() = 0;
  virtual HRESULT SetColorKey(DWORD flags, LPDDCOLORKEY key) = 0;
  virtual HRESULT SetPalette(LPDIRECTDRAWPALETTE palette) = 0;
  virtual HRESULT Unlock(LPVOID memory) = 0;
};

struct IDirectDrawPalette : IUnknown {
  virtual HRESULT GetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY out) = 0;
  virtual HRESULT SetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries) = 0;
};

// The default display device when guid is null.
HRESULT DirectDrawCreate(GUID* guid, LPDIRECTDRAW* out, IUnknown* outer);
