// IDirect3D2, answered by the DirectDraw object: the machine's 3D devices, and the creation of
// devices, viewports and materials.
#include <cstring>

#include "platform/ddraw_census.h"
#include "platform/ddraw_internal.h"

using sDevice3D = sMachine::sDevice3D;

// kMmx leaves the switch and shares the last return with values outside the enum. CreateDevice
// matches on this same GUID, so one reported by EnumDevices can be passed back to it.
const GUID& DeviceGuid(sDevice3D::eType type) {
  switch (type) {
    case sDevice3D::kHal: return IID_IDirect3DHALDevice;
    case sDevice3D::kRgb: return IID_IDirect3DRGBDevice;
    case sDevice3D::kRamp: return IID_IDirect3DRampDevice;
    case sDevice3D::kMmx: break;
  }
  return IID_IDirect3DMMXDevice;
}

sDevice3D::eType DeviceType(IDirect3DDevice2* device) {
  // The downcast is unchecked, so the device must be an sD3dDevice, as CreateDevice makes.
  return static_cast<sD3dDevice*>(device)->description.type;
}

bool DeviceInScene(IDirect3DDevice2* device) { return static_cast<sD3dDevice*>(device)->inScene; }

DWORD DeviceMaterial(IDirect3DDevice2* device) {
  return static_cast<sD3dDevice*>(device)->material;
}

namespace {

// What a device says about itself: a hardware device in its hardware description, a software
// device in its software description; the other one has colour model 0.
void Describe(const sDevice3D& device, bool hardwarePart, D3DDEVICEDESC& out) {
  out = {};
  out.dwSize = sizeof(D3DDEVICEDESC);
  // The size is set before this return, so the part that does not apply is still a well-formed
  // description, zero elsewhere.
  if (device.hardware != hardwarePart) return;
  out.dwFlags =
      D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_DEVICERENDERBITDEPTH | D3DDD_DEVICEZBUFFERBITDEPTH;
  out.dcmColorModel = device.type == sDevice3D::kRamp ? D3DCOLOR_MONO : D3DCOLOR_RGB;
  out.dwDevCaps =
      D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_DRAWPRIMTLVERTEX |
      (device.hardware ? D3DDEVCAPS_TEXTUREVIDEOMEMORY : D3DDEVCAPS_TEXTURESYSTEMMEMORY);
  out.dwDeviceRenderBitDepth = device.renderDepths;
  out.dwDeviceZBufferBitDepth = device.zBufferDepths;
  out.dwMaxBufferSize = 0;
  // The same limit as kMostVertices, which DrawPrimitive enforces; change both together.
  out.dwMaxVertexCount = 65535;
  out.dwMinTextureWidth = out.dwMinTextureHeight = 1;
  out.dwMaxTextureWidth = out.dwMaxTextureHeight = 2048;
}

// An unlisted depth gives 0, which matches no device in CreateDevice. With renderDepths 0x0A (16
// and 32 bits), a 16-bit surface gives 0x02 and passes, while a 24-bit one gives 0x04 and is
// refused.
DWORD DepthFlag(uint32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 8: return DDBD_8;
    case 16: return DDBD_16;
    case 24: return DDBD_24;
    case 32: return DDBD_32;
  }
  return 0;
}

}  // namespace

HRESULT sDdObject::EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) {
  if (!callback) return DDERR_INVALIDPARAMS;
  // Looping over a copy keeps the iteration valid even if the callback changes the machine's
  // device list.
  const std::vector<sDevice3D> devices = Machine().devices3D;
  for (const sDevice3D& device : devices) {
    GUID guid = DeviceGuid(device.type);
    char description[256] = {}, name[256] = {};
    // strncpy adds no terminator when the text fills its limit; the zeroed buffer and the limit of
    // 255 keep the last byte 0.
    std::strncpy(description, device.description ? device.description : "", sizeof description - 1);
    std::strncpy(name, device.name ? device.name : "", sizeof name - 1);
    D3DDEVICEDESC hardware, software;
    Describe(device, true, hardware);
    Describe(device, false, software);
    if (callback(&guid, description, name, &hardware, &software, context) == D3DENUMRET_CANCEL)
      break;
  }
  return D3D_OK;
}

HRESULT sDdObject::CreateDevice(REFCLSID type, LPDIRECTDRAWSURFACE target, LPDIRECT3DDEVICE2* out) {
  if (!out || !target) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  sDdSurface* surface = sDdSurface::From(target);
  for (const sDevice3D& device : Machine().devices3D) {
    // The first entry with this GUID decides: if it fails a check below, later entries are not
    // tried.
    if (!(DeviceGuid(device.type) == type)) continue;
    if (device.createFails) return D3DERR_INITFAILED;
    if (!(surface->caps & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    // Hardware draws only into video memory, and every device into the pixel sizes it knows.
    if (device.hardware && !surface->InVideoMemory()) return D3DERR_INVALID_DEVICE;
    if (!(device.renderDepths & DepthFlag(surface->format.bitsPerPixel)))
      return D3DERR_INVALID_DEVICE;
    *out = new sD3dDevice(device, surface);
    return D3D_OK;
  }
  return D3DERR_INVALID_DEVICE;
}

HRESULT sDdObject::CreateViewport(LPDIRECT3DVIEWPORT2* out, IUnknown* outer) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return DDERR_NOAGGREGATION;
  if (Machine().createViewportFails) return DDERR_OUTOFMEMORY;
  *out = new sD3dViewport;
  return D3D_OK;
}

HRESULT sDdObject::CreateMaterial(LPDIRECT3DMATERIAL2* out, IUnknown* outer) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return DDERR_NOAGGREGATION;
  int32_t& left = Machine().materialsBeforeFailure;
  // Zero fails every call, a positive count is used up by successes, and a negative one never
  // fails. Starting from 2, two materials are made and the third call fails.
  if (left == 0) return D3DERR_MATERIAL_CREATE_FAILED;
  if (left > 0) left--;
  *out = new sD3dMaterial;
  return D3D_OK;
}
