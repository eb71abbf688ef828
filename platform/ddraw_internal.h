// Between the files of the DirectDraw and Direct3D stand-in: the display adapter (its mode, its
// video memory, what is on the screen) and the objects behind the interfaces.
//
//   ddraw_adapter.cpp   the adapter: mode, video memory, the census, showing the front surface
//   ddraw_object.cpp    DirectDrawCreate and the DirectDraw object (IDirectDraw, IDirectDraw2)
//   ddraw_create.cpp    CreateSurface: flip chains, off-screen surfaces, Z-buffers, textures
//   ddraw_surface.cpp   surfaces: lock, restore, attachments, colour key, palette, Flip
//   ddraw_blit.cpp      the blitter: Blt (fills, copies) and BltFast
//   ddraw_palette.cpp   palettes
//   d3d_object.cpp      IDirect3D2 on the DirectDraw object: devices, viewports, materials
//   d3d_device.cpp      the 3D device and its states
//   d3d_draw.cpp        DrawPrimitive: the states and surfaces handed to the rasteriser
//   d3d_viewport.cpp d3d_material.cpp d3d_texture.cpp
//
// Everything runs on the thread that draws; the objects have no locks of their own, like the
// interfaces they stand in for.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/com_object.h"
#include "platform/d3d.h"
#include "platform/machine.h"
#include "platform/raster.h"

// ---- the adapter --------------------------------------------------------------------------

class sDdSurface;
class sDdPalette;
struct sFlipChain;

// Live objects of the stand-in, for tests that check what a program left behind.
enum eCensus {
  kCensusDirectDraw,
  kCensusSurface,
  kCensusPrimary,
  kCensusBackBuffer,
  kCensusZBuffer,
  kCensusOffscreen,
  kCensusTexture,
  kCensusPalette,
  kCensusDevice,
  kCensusViewport,
  kCensusMaterial,
  kCensusCount
};

struct sDisplayAdapter {
  // The mode on the screen; bitsPerPixel 0 until a program sets one (the desktop).
  int32_t width = 0, height = 0;
  sPixelFormat format = {};
  bool modeSet = false;
  HWND exclusiveWindow = nullptr;
  const void* exclusiveOwner = nullptr;  // the DirectDraw object that holds exclusive mode

  uint32_t videoMemoryUsed = 0;
  std::vector<sDdSurface*> surfaces;  // every live surface
  sDdSurface* primary = nullptr;      // the front of what is on the screen
  int32_t census[kCensusCount] = {};

  uint32_t nextHandle = 1;  // material and texture handles
};

sDisplayAdapter& Adapter();

// The desktop's format and size when no program has set a mode.
void CurrentScreen(int32_t& width, int32_t& height, sPixelFormat& format);
// Takes bytes of video memory; false when they do not fit.
bool TakeVideoMemory(uint32_t bytes);
void GiveVideoMemory(uint32_t bytes);
// Every surface in video memory is lost, as after a mode switch.
void LoseVideoSurfaces();
// Hands the front surface of the screen and its palette to the host.
void ShowPrimary();

bool SameFormat(const sPixelFormat& a, const sPixelFormat& b);

// ---- surfaces -----------------------------------------------------------------------------

// The pixels of one buffer. Flip passes these round the surfaces of a chain.
struct sPixelStore {
  std::vector<uint8_t> bytes;
  bool inVideoMemory = false;
  ~sPixelStore();
};

// The surfaces of a flip chain, front first. A flip waits to take effect until the next
// vertical blank, which here is the next use of a surface of the chain (or of its palette).
struct sFlipChain {
  std::vector<sDdSurface*> buffers;
  bool flipPending = false;
  // Shows the front if a flip waits: the wait for the vertical blank.
  void TakeEffect();
};

class sDdSurface final : public tComObject<IDirectDrawSurface, IDirect3DTexture2> {
 public:
  sDdSurface(DWORD caps, int32_t width, int32_t height, const sPixelFormat& format,
             std::shared_ptr<sPixelStore> store);

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** out) override;
  // IDirectDrawSurface
  HRESULT AddAttachedSurface(LPDIRECTDRAWSURFACE surface) override;
  HRESULT Blt(LPRECT dest, LPDIRECTDRAWSURFACE source, LPRECT sourceRect, DWORD flags,
              LPDDBLTFX fx) override;
  HRESULT BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, LPRECT sourceRect,
                  DWORD flags) override;
  HRESULT Flip(LPDIRECTDRAWSURFACE override, DWORD flags) override;
  HRESULT GetAttachedSurface(LPDDSCAPS caps, LPDIRECTDRAWSURFACE* out) override;
  HRESULT GetPalette(LPDIRECTDRAWPALETTE* out) override;
  HRESULT GetSurfaceDesc(LPDDSURFACEDESC out) override;
  HRESULT IsLost() override;
  HRESULT Lock(LPRECT area, LPDDSURFACEDESC out, DWORD flags, HANDLE event) override;
  HRESULT Restore() override;
  HRESULT SetColorKey(DWORD flags, LPDDCOLORKEY key) override;
  HRESULT SetPalette(LPDIRECTDRAWPALETTE palette) override;
  HRESULT Unlock(LPVOID memory) override;
  // IDirect3DTexture2
  HRESULT GetHandle(LPDIRECT3DDEVICE2 device, D3DTEXTUREHANDLE* out) override;
  HRESULT Load(LPDIRECT3DTEXTURE2 source) override;

  static sDdSurface* From(IDirectDrawSurface* surface) { return static_cast<sDdSurface*>(surface); }
  static sDdSurface* From(IDirect3DTexture2* texture) { return static_cast<sDdSurface*>(texture); }

  // Makes a flip chain of this front surface and the given back buffers (references taken over).
  void MakeChain(const std::vector<sDdSurface*>& backBuffers);
  // The palette entries of an 8-bit surface (256 x red, green, blue, flags), or null.
  const PALETTEENTRY* PaletteEntries() const;
  void PaletteChanged();

  uint8_t* Row(int32_t y) const { return store->bytes.data() + size_t(y) * pitch; }
  int32_t BytesPerPixel() const { return int32_t(format.bitsPerPixel + 7) / 8; }
  bool InVideoMemory() const { return store->inVideoMemory; }
  // The checks every pixel operation of the blitter and the 3D device makes: its chain's flip
  // taken effect, not lost, not locked.
  HRESULT ReadyForBlitter();

  DWORD caps;
  int32_t width, height;
  int32_t pitch;
  sPixelFormat format;
  std::shared_ptr<sPixelStore> store;
  std::shared_ptr<sFlipChain> chain;
  bool locked = false;
  bool lost = false;
  bool hasSourceKey = false;
  DDCOLORKEY sourceKey = {};
  sDdPalette* palette = nullptr;
  std::vector<sDdSurface*> attached;  // held references: back buffers, Z-buffer
  D3DTEXTUREHANDLE textureHandle = 0;

 private:
  ~sDdSurface() override;
};

// Bytes of a row of width pixels, aligned as the machine's video memory wants.
int32_t SurfacePitch(int32_t width, uint32_t bitsPerPixel);

// ---- palettes -----------------------------------------------------------------------------

class sDdPalette final : public tComObject<IDirectDrawPalette> {
 public:
  explicit sDdPalette(const PALETTEENTRY* entries, int32_t count);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT GetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY out) override;
  HRESULT SetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries) override;

  static sDdPalette* From(IDirectDrawPalette* palette) { return static_cast<sDdPalette*>(palette); }

  PALETTEENTRY entries[256] = {};
  int32_t count;
  std::vector<sDdSurface*> users;  // surfaces the palette is attached to (not held)

 private:
  ~sDdPalette() override;
};

// ---- DirectDraw and Direct3D --------------------------------------------------------------

class sDdObject final : public tComObject<IDirectDraw, IDirectDraw2, IDirect3D2> {
 public:
  sDdObject();

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** out) override;
  // IDirectDraw, IDirectDraw2
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT CreatePalette(DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE* out,
                        IUnknown* outer) override;
  HRESULT CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, IUnknown* outer) override;
  HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC filter, LPVOID context,
                           LPDDENUMMODESCALLBACK callback) override;
  HRESULT GetAvailableVidMem(LPDDSCAPS caps, LPDWORD total, LPDWORD free) override;
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                         DWORD flags) override;
  // IDirect3D2
  HRESULT CreateDevice(REFCLSID type, LPDIRECTDRAWSURFACE target, LPDIRECT3DDEVICE2* out) override;
  HRESULT CreateMaterial(LPDIRECT3DMATERIAL2* out, IUnknown* outer) override;
  HRESULT CreateViewport(LPDIRECT3DVIEWPORT2* out, IUnknown* outer) override;
  HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) override;

 private:
  ~sDdObject() override;
  void LeaveExclusiveMode();
};

// GUID of the kind of a machine's 3D device.
const GUID& DeviceGuid(sMachine::sDevice3D::eType type);

class sD3dViewport;

class sD3dDevice final : public tComObject<IDirect3DDevice2> {
 public:
  sD3dDevice(const sMachine::sDevice3D& description, sDdSurface* target);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT AddViewport(LPDIRECT3DVIEWPORT2 viewport) override;
  HRESULT BeginScene() override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices,
                        DWORD count, DWORD flags) override;
  HRESULT EndScene() override;
  HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD out) override;
  HRESULT SetCurrentViewport(LPDIRECT3DVIEWPORT2 viewport) override;
  HRESULT SetLightState(D3DLIGHTSTATETYPE state, DWORD value) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;

  sMachine::sDevice3D description;
  sDdSurface* target;                    // held
  std::vector<sD3dViewport*> viewports;  // held
  sD3dViewport* currentViewport = nullptr;
  DWORD renderStates[D3DRENDERSTATE_COUNT] = {};
  DWORD material = 0;  // D3DLIGHTSTATE_MATERIAL
  bool inScene = false;
  std::vector<sRasterVertex> drawn;  // the vertices of the primitive being drawn

 private:
  ~sD3dDevice() override;
};

class sD3dViewport final : public tComObject<IDirect3DViewport2> {
 public:
  sD3dViewport();

  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT SetBackground(D3DMATERIALHANDLE material) override;
  HRESULT SetViewport2(LPD3DVIEWPORT2 viewport) override;

  static sD3dViewport* From(IDirect3DViewport2* viewport) {
    return static_cast<sD3dViewport*>(viewport);
  }

  D3DVIEWPORT2 view = {};
  bool viewSet = false;
  D3DMATERIALHANDLE background = 0;
  sD3dDevice* device = nullptr;  // the device it was added to (not held)

 private:
  ~sD3dViewport() override;
};

class sD3dMaterial final : public tComObject<IDirect3DMaterial2> {
 public:
  sD3dMaterial();

  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT GetHandle(LPDIRECT3DDEVICE2 device, D3DMATERIALHANDLE* out) override;
  HRESULT SetMaterial(LPD3DMATERIAL material) override;

  D3DMATERIAL material = {};
  D3DMATERIALHANDLE handle;

 private:
  ~sD3dMaterial() override;
};
