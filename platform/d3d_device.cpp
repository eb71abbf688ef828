// The 3D device: the surface it draws into, its viewports, its render and light states and the
// texture formats it offers. Its drawing is in d3d_draw.cpp.
#include <algorithm>

#include "platform/ddraw_internal.h"

// Holds the state that drawing later reads: a counted reference to the target surface, the render
// states in an array indexed by state number, the material handle and the attached viewports. The
// setters check and store, and nothing is drawn here. A viewport has to be added before it can be
// made current, and DrawPrimitive goes ahead only between BeginScene and EndScene.
sD3dDevice::sD3dDevice(const sMachine::sDevice3D& description, sDdSurface* target)
    : description(description), target(target) {
  target->AddRef();
  renderStates[D3DRENDERSTATE_ZENABLE] = FALSE;
  renderStates[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
  renderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
  renderStates[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
  renderStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
  renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
  renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
  renderStates[D3DRENDERSTATE_TEXTUREMAPBLEND] = D3DTBLEND_MODULATE;
  renderStates[D3DRENDERSTATE_TEXTUREMAG] = D3DFILTER_NEAREST;
  renderStates[D3DRENDERSTATE_TEXTUREMIN] = D3DFILTER_NEAREST;
  Adapter().census[kCensusDevice]++;
}

sD3dDevice::~sD3dDevice() {
  for (sD3dViewport* viewport : viewports) {
    // A viewport that someone else still references outlives the device, so its back pointer is
    // cleared, which also lets it join another device. This comes before Release, which may
    // destroy the viewport.
    viewport->device = nullptr;
    viewport->Release();
  }
  target->Release();
  Adapter().census[kCensusDevice]--;
}

HRESULT sD3dDevice::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT sD3dDevice::AddViewport(LPDIRECT3DVIEWPORT2 given) {
  if (!given) return DDERR_INVALIDPARAMS;
  if (Machine().addViewportFails) return DDERR_GENERIC;
  sD3dViewport* viewport = sD3dViewport::From(given);
  if (viewport->device) return DDERR_INVALIDPARAMS;  // already on a device
  viewport->AddRef();
  viewport->device = this;
  viewports.push_back(viewport);
  return D3D_OK;
}

HRESULT sD3dDevice::SetCurrentViewport(LPDIRECT3DVIEWPORT2 given) {
  if (!given) return DDERR_INVALIDPARAMS;
  if (Machine().setCurrentViewportFails) return DDERR_GENERIC;
  sD3dViewport* viewport = sD3dViewport::From(given);
  if (viewport->device != this) return D3DERR_VIEWPORTHASNODEVICE;
  // No reference is taken here: the one AddViewport took covers it.
  currentViewport = viewport;
  return D3D_OK;
}

HRESULT sD3dDevice::BeginScene() {
  if (inScene) return D3DERR_SCENE_IN_SCENE;
  inScene = true;
  return D3D_OK;
}

HRESULT sD3dDevice::EndScene() {
  if (!inScene) return D3DERR_SCENE_NOT_IN_SCENE;
  inScene = false;
  return D3D_OK;
}

HRESULT sD3dDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  // The state number becomes the array index, so both ends are checked first. The value is stored
  // unchecked; StateOf maps unknown ones to a default, such as no culling for an unknown cull
  // mode.
  if (state < D3DRENDERSTATE_TEXTUREHANDLE || state >= D3DRENDERSTATE_COUNT)
    return DDERR_INVALIDPARAMS;
  renderStates[state] = value;
  return D3D_OK;
}

HRESULT sD3dDevice::GetRenderState(D3DRENDERSTATETYPE state, LPDWORD out) {
  if (!out || state < D3DRENDERSTATE_TEXTUREHANDLE || state >= D3DRENDERSTATE_COUNT)
    return DDERR_INVALIDPARAMS;
  *out = renderStates[state];
  return D3D_OK;
}

HRESULT sD3dDevice::SetLightState(D3DLIGHTSTATETYPE state, DWORD value) {
  if (state != D3DLIGHTSTATE_MATERIAL) return DDERR_INVALIDPARAMS;
  material = value;
  return D3D_OK;
}

HRESULT sD3dDevice::EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) {
  if (!callback) return DDERR_INVALIDPARAMS;
  for (const sPixelFormat& format : description.textureFormats) {
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.ddpfPixelFormat = ToDdPixelFormat(format);
    // A cancel ends the list early but still counts as success.
    if (callback(&desc, context) == D3DENUMRET_CANCEL) break;
  }
  return D3D_OK;
}
