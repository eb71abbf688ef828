// The slice of Direct3D immediate mode (version 5) that the framework calls, declared from
// scratch.
//
// IDirect3D2 comes from IDirectDraw2::QueryInterface. It lists the 3D devices of the machine
// (EnumDevices) and creates a device on a back buffer surface, viewports and materials. The
// device draws screen-space triangles (D3DTLVERTEX) into that surface; a texture is a surface
// made with DDSCAPS_TEXTURE, seen through IDirect3DTexture2. Which devices exist, what they
// describe and which texture formats they offer comes from platform/machine.h.
//
// Numeric values are our own. Interface methods are declared in slot order.
#pragma once

#include "platform/ddraw.h"

// These declarations carry a drawing call from set-up to pixels. An IDirect3D2 creates a device on
// a surface, along with viewports and materials, and the caller attaches a viewport to the device
// before making it current. Materials and textures are not given to the device as pointers:
// GetHandle turns each into a DWORD handle, which then travels through SetLightState,
// SetBackground or SetRenderState. Triangles go through DrawPrimitive between BeginScene and
// EndScene, already in screen space, so no interface here takes a matrix.
struct IDirect3D2;
struct IDirect3DDevice2;
struct IDirect3DViewport2;
struct IDirect3DMaterial2;
struct IDirect3DTexture2;
using LPDIRECT3D2 = IDirect3D2*;
using LPDIRECT3DDEVICE2 = IDirect3DDevice2*;
using LPDIRECT3DVIEWPORT2 = IDirect3DViewport2*;
using LPDIRECT3DMATERIAL2 = IDirect3DMaterial2*;
using LPDIRECT3DTEXTURE2 = IDirect3DTexture2*;
using REFCLSID = const GUID&;

// ---- values -------------------------------------------------------------------------------
using D3DVALUE = float;
using D3DCOLOR = DWORD;  // alpha in the top byte, then red, green, blue
using D3DMATERIALHANDLE = DWORD;
using D3DTEXTUREHANDLE = DWORD;

constexpr HRESULT D3D_OK = DD_OK;
// These codes come from the same maker as DirectDraw's own, so a number used in both headers would
// make two errors indistinguishable.
constexpr HRESULT D3DERR_INVALID_DEVICE = MakeDirectDrawError(700);
constexpr HRESULT D3DERR_INITFAILED = MakeDirectDrawError(701);
constexpr HRESULT D3DERR_SCENE_IN_SCENE = MakeDirectDrawError(702);
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = MakeDirectDrawError(703);
constexpr HRESULT D3DERR_INVALIDVERTEXTYPE = MakeDirectDrawError(704);
constexpr HRESULT D3DERR_INVALIDPRIMITIVETYPE = MakeDirectDrawError(705);
constexpr HRESULT D3DERR_MATERIAL_CREATE_FAILED = MakeDirectDrawError(706);
constexpr HRESULT D3DERR_VIEWPORTHASNODEVICE = MakeDirectDrawError(707);
constexpr HRESULT D3DERR_TEXTURE_LOAD_FAILED = MakeDirectDrawError(708);

struct D3DCOLORVALUE {
  D3DVALUE r, g, b, a;
};

struct D3DMATERIAL {
  DWORD dwSize;
  D3DCOLORVALUE diffuse;
  D3DCOLORVALUE ambient;
  D3DCOLORVALUE specular;
  D3DCOLORVALUE emissive;
  D3DVALUE power;
  D3DTEXTUREHANDLE hTexture;
  DWORD dwRampSize;
};
// Four bytes of size, four colours of 16 bytes, then power, handle and ramp size: 4 + 64 + 12 =
// 80.
static_assert(sizeof(D3DMATERIAL) == 80);
using LPD3DMATERIAL = D3DMATERIAL*;

struct D3DVIEWPORT2 {
  DWORD dwSize;
  DWORD dwX;
  DWORD dwY;
  DWORD dwWidth;
  DWORD dwHeight;
  // The clip rectangle starts at its upper left corner with y pointing up: x -1, y 1, width 2,
  // height 2 spans -1 to 1 both ways.
  D3DVALUE dvClipX;
  D3DVALUE dvClipY;
  D3DVALUE dvClipWidth;
  D3DVALUE dvClipHeight;
  D3DVALUE dvMinZ;
  D3DVALUE dvMaxZ;
};
static_assert(sizeof(D3DVIEWPORT2) == 44);
using LPD3DVIEWPORT2 = D3DVIEWPORT2*;

// A transformed and lit vertex: screen position, z, reciprocal w, colours, texture position.
struct D3DTLVERTEX {
  // sx and sy are pixels of the target. rhw is 1/w, so a point at w = 4 carries 0.25;
  // perspective-correct texturing depends on it.
  D3DVALUE sx, sy, sz, rhw;
  D3DCOLOR color;
  D3DCOLOR specular;
  D3DVALUE tu, tv;
};
// DrawPrimitive takes its vertices as an untyped pointer, so the compiler cannot check them
// against this layout: 16 bytes of position, 8 of colours, 8 of texture position.
static_assert(sizeof(D3DTLVERTEX) == 32);

// ---- devices ------------------------------------------------------------------------------
using D3DCOLORMODEL = DWORD;
constexpr D3DCOLORMODEL D3DCOLOR_MONO = 1;  // the ramp model
constexpr D3DCOLORMODEL D3DCOLOR_RGB = 2;

// Bits of D3DDEVICEDESC::dwFlags, telling which of its fields are filled in.
constexpr DWORD D3DDD_COLORMODEL = 0x0001;
constexpr DWORD D3DDD_DEVCAPS = 0x0002;
constexpr DWORD D3DDD_DEVICERENDERBITDEPTH = 0x0004;
constexpr DWORD D3DDD_DEVICEZBUFFERBITDEPTH = 0x0008;

constexpr DWORD D3DDEVCAPS_FLOATTLVERTEX = 0x0001;
constexpr DWORD D3DDEVCAPS_TEXTURESYSTEMMEMORY = 0x0002;
constexpr DWORD D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x0004;
constexpr DWORD D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x0008;

// 252 bytes; a hardware description of a software device has colour model 0.
struct D3DDEVICEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  D3DCOLORMODEL dcmColorModel;
  DWORD dwDevCaps;
  // A mask that can name several depths at once, not a number of bits: test it with &, never
  // compare it with 16.
  DWORD dwDeviceRenderBitDepth;   // DDBD_* flags
  DWORD dwDeviceZBufferBitDepth;  // DDBD_* flags
  DWORD dwMaxBufferSize;
  DWORD dwMaxVertexCount;
  DWORD dwMinTextureWidth, dwMinTextureHeight;
  DWORD dwMaxTextureWidth, dwMaxTextureHeight;
  DWORD dwReserved[51];
};
// Twelve DWORDs and 51 reserved ones: 63 * 4 = 252. A new field has to take its room from
// dwReserved.
static_assert(sizeof(D3DDEVICEDESC) == 252);
using LPD3DDEVICEDESC = D3DDEVICEDESC*;

// Zero stops the enumeration, so a callback that returns S_OK out of habit sees just the first
// entry.
constexpr HRESULT D3DENUMRET_CANCEL = 0;
constexpr HRESULT D3DENUMRET_OK = 1;
using LPD3DENUMDEVICESCALLBACK = HRESULT (*)(GUID* guid, LPSTR description, LPSTR name,
                                             LPD3DDEVICEDESC hardware, LPD3DDEVICEDESC software,
                                             LPVOID context);
using LPD3DENUMTEXTUREFORMATSCALLBACK = HRESULT (*)(LPDDSURFACEDESC format, LPVOID context);

// ---- render states ------------------------------------------------------------------------
enum D3DRENDERSTATETYPE : DWORD {
  D3DRENDERSTATE_TEXTUREHANDLE = 1,
  D3DRENDERSTATE_TEXTUREPERSPECTIVE,
  D3DRENDERSTATE_ZENABLE,
  D3DRENDERSTATE_SHADEMODE,
  D3DRENDERSTATE_ZWRITEENABLE,
  D3DRENDERSTATE_TEXTUREMAG,
  D3DRENDERSTATE_TEXTUREMIN,
  D3DRENDERSTATE_SRCBLEND,
  D3DRENDERSTATE_DESTBLEND,
  D3DRENDERSTATE_TEXTUREMAPBLEND,
  D3DRENDERSTATE_CULLMODE,
  D3DRENDERSTATE_ZFUNC,
  D3DRENDERSTATE_DITHERENABLE,
  D3DRENDERSTATE_ALPHABLENDENABLE,
  // One past the last state, here 15. An array of this size can be indexed by state directly, with
  // slot 0 unused; new states go above this line.
  D3DRENDERSTATE_COUNT
};

enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD };
enum D3DTEXTUREBLEND : DWORD { D3DTBLEND_DECAL = 1, D3DTBLEND_MODULATE };
enum D3DTEXTUREFILTER : DWORD { D3DFILTER_NEAREST = 1, D3DFILTER_LINEAR };
// With source alpha 0.25, SRCALPHA for the source and INVSRCALPHA for the destination mix 200 over
// 100 to 50 + 75 = 125.
enum D3DBLEND : DWORD { D3DBLEND_ZERO = 1, D3DBLEND_ONE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA };
// The value names the winding that is dropped, not the one that is kept.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW, D3DCULL_CCW };
// The new z stands on the left of the comparison: LESS rejects a pixel at exactly the stored
// depth, LESSEQUAL lets it through.
enum D3DCMPFUNC : DWORD {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS,
  D3DCMP_EQUAL,
  D3DCMP_LESSEQUAL,
  D3DCMP_GREATER,
  D3DCMP_NOTEQUAL,
  D3DCMP_GREATEREQUAL,
  D3DCMP_ALWAYS
};

// The value set for this state is a D3DMATERIALHANDLE, not a pointer.
enum D3DLIGHTSTATETYPE : DWORD { D3DLIGHTSTATE_MATERIAL = 1 };

// ---- drawing ------------------------------------------------------------------------------
enum D3DPRIMITIVETYPE : DWORD { D3DPT_TRIANGLELIST = 1, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN };
enum D3DVERTEXTYPE : DWORD { D3DVT_TLVERTEX = 1 };

constexpr DWORD D3DDP_WAIT = 0x0001;
// The caller's promise that the vertices need no clipping to the viewport.
constexpr DWORD D3DDP_DONOTCLIP = 0x0002;
constexpr DWORD D3DDP_DONOTUPDATEEXTENTS = 0x0004;

// ---- interfaces ---------------------------------------------------------------------------
inline constexpr IID IID_IDirect3D2 = {
    0x6f7a0101, 0x5d21, 0x4c1e, {0x9a, 0x01, 0x44, 0x33, 0x44, 0x32, 0x00, 0x01}};
inline constexpr IID IID_IDirect3DTexture2 = {
    0x6f7a0102, 0x5d21, 0x4c1e, {0x9a, 0x01, 0x44, 0x33, 0x44, 0x32, 0x00, 0x02}};
// Unlike the two above, these four name kinds of device: EnumDevices reports them to its callback,
// and CreateDevice takes one as its type.
inline constexpr GUID IID_IDirect3DHALDevice = {
    0x6f7a0111, 0x5d21, 0x4c1e, {0x9a, 0x01, 0x44, 0x33, 0x44, 0x44, 0x00, 0x01}};
inline constexpr GUID IID_IDirect3DRGBDevice = {
    0x6f7a0112, 0x5d21, 0x4c1e, {0x9a, 0x01, 0x44, 0x33, 0x44, 0x44, 0x00, 0x02}};
inline constexpr GUID IID_IDirect3DRampDevice = {
    0x6f7a0113, 0x5d21, 0x4c1e, {0x9a, 0x01, 0x44, 0x33, 0x44, 0x44, 0x00, 0x03}};
inline constexpr GUID IID_IDirect3DMMXDevice = {
    0x6f7a0114, 0x5d21, 0x4c1e, {0x9a, 0x01, 0x44, 0x33, 0x44, 0x44, 0x00, 0x04}};

struct IDirect3D2 : IUnknown {
  // The caller owns the reference it receives in out and must Release it.
  virtual HRESULT CreateDevice(REFCLSID type, LPDIRECTDRAWSURFACE target,
                               LPDIRECT3DDEVICE2* out) = 0;
  virtual HRESULT CreateMaterial(LPDIRECT3DMATERIAL2* out, IUnknown* outer) = 0;
  virtual HRESULT CreateViewport(LPDIRECT3DVIEWPORT2* out, IUnknown* outer) = 0;
  virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) = 0;
};

struct IDirect3DDevice2 : IUnknown {
  virtual HRESULT AddViewport(LPDIRECT3DVIEWPORT2 viewport) = 0;
  virtual HRESULT BeginScene() = 0;
  // count is in vertices, not triangles: 6 of them make two triangles as a list but four as a
  // strip or a fan.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices,
                                DWORD count, DWORD flags) = 0;
  virtual HRESULT EndScene() = 0;
  virtual HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD out) = 0;
  virtual HRESULT SetCurrentViewport(LPDIRECT3DVIEWPORT2 viewport) = 0;
  virtual HRESULT SetLightState(D3DLIGHTSTATETYPE state, DWORD value) = 0;
  // Every state travels as a DWORD, whether switch, enum value or texture handle, so the compiler
  // does not notice a value meant for another state.
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
};

struct IDirect3DViewport2 : IUnknown {
  virtual HRESULT SetBackground(D3DMATERIALHANDLE material) = 0;
  virtual HRESULT SetViewport2(LPD3DVIEWPORT2 viewport) = 0;
};

struct IDirect3DMaterial2 : IUnknown {
  // The handle belongs to the device passed in; another device needs its own.
  virtual HRESULT GetHandle(LPDIRECT3DDEVICE2 device, D3DMATERIALHANDLE* out) = 0;
  virtual HRESULT SetMaterial(LPD3DMATERIAL material) = 0;
};

struct IDirect3DTexture2 : IUnknown {
  virtual HRESULT GetHandle(LPDIRECT3DDEVICE2 device, D3DTEXTUREHANDLE* out) = 0;
  // Copies from source into this texture, so it is called on the destination.
  virtual HRESULT Load(LPDIRECT3DTEXTURE2 source) = 0;
};
