// Textures: a surface made with DDSCAPS_TEXTURE seen as IDirect3DTexture2. Load copies a
// system-memory texture into this one; the handle names it to a device.
#include <algorithm>

#include "platform/ddraw_internal.h"

HRESULT sDdSurface::GetHandle(LPDIRECT3DDEVICE2 device, D3DTEXTUREHANDLE* out) {
  if (!device || !out) return DDERR_INVALIDPARAMS;
  if (!textureHandle) textureHandle = Adapter().nextHandle++;
  *out = textureHandle;
  return D3D_OK;
}

HRESULT sDdSurface::Load(LPDIRECT3DTEXTURE2 given) {
  if (!given) return DDERR_INVALIDPARAMS;
  sDdSurface* source = From(given);
  if (source == this) return D3D_OK;
  if (lost || source->lost) return DDERR_SURFACELOST;
  if (locked || source->locked) return DDERR_SURFACEBUSY;
  if (source->width != width || source->height != height || !SameFormat(source->format, format))
    return D3DERR_TEXTURE_LOAD_FAILED;
  const size_t rowBytes = std::min(size_t(pitch), size_t(source->pitch));
  for (int32_t y = 0; y < height; y++) std::copy_n(source->Row(y), rowBytes, Row(y));
  return D3D_OK;
}
