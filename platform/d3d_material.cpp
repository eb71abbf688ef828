// Materials: a colour description and the handle a device knows it by.
#include "platform/ddraw_internal.h"

// Each material takes its handle once, at construction, from the adapter counter that texture
// handles also draw on, so the two kinds do not share numbers. SetMaterial replaces the whole
// description and leaves the handle as it was.
sD3dMaterial::sD3dMaterial() : handle(Adapter().nextHandle++) {
  material.dwSize = sizeof(D3DMATERIAL);
  Adapter().census[kCensusMaterial]++;
}

sD3dMaterial::~sD3dMaterial() { Adapter().census[kCensusMaterial]--; }

HRESULT sD3dMaterial::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT sD3dMaterial::SetMaterial(LPD3DMATERIAL given) {
  if (!given || given->dwSize != sizeof(D3DMATERIAL)) return DDERR_INVALIDPARAMS;
  material = *given;
  return D3D_OK;
}

HRESULT sD3dMaterial::GetHandle(LPDIRECT3DDEVICE2 device, D3DMATERIALHANDLE* out) {
  if (!device || !out) return DDERR_INVALIDPARAMS;
  *out = handle;
  return D3D_OK;
}
