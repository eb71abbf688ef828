// Viewports: the screen area and clip volume of a device, and its background material.
#include "platform/ddraw_internal.h"

// Stores the view and the background material handle set by the caller. Both setters are refused
// until sD3dDevice::AddViewport fills in the device, and again once that device's destructor
// clears it. Storing a view also sets viewSet.
sD3dViewport::sD3dViewport() { Adapter().census[kCensusViewport]++; }

sD3dViewport::~sD3dViewport() { Adapter().census[kCensusViewport]--; }

HRESULT sD3dViewport::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT sD3dViewport::SetViewport2(LPD3DVIEWPORT2 given) {
  if (!given || given->dwSize != sizeof(D3DVIEWPORT2)) return DDERR_INVALIDPARAMS;
  if (!device) return D3DERR_VIEWPORTHASNODEVICE;
  if (Machine().setViewportFails) return DDERR_GENERIC;
  view = *given;
  viewSet = true;
  return D3D_OK;
}

HRESULT sD3dViewport::SetBackground(D3DMATERIALHANDLE material) {
  if (!device) return D3DERR_VIEWPORTHASNODEVICE;
  background = material;
  return D3D_OK;
}
