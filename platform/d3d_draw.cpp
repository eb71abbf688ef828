// DrawPrimitive: screen-space triangles into the device's surface through the software
// rasteriser (platform/raster.h). The render states become the rasteriser's state; the target
// surface, the Z-buffer attached to it and the texture named by TEXTUREHANDLE are reached the
// way the blitter reaches them, so a lost or locked surface draws nothing and says why.
// DITHERENABLE changes nothing: colours are written as computed.
#include <bit>
#include <cstring>
#include <type_traits>

#include "platform/ddraw_internal.h"

namespace {

// The most vertices one call takes, as the devices describe themselves.
constexpr DWORD kMostVertices = 65535;

bool ChannelOf(uint32_t mask, sRasterChannel& out) {
  out = {};
  if (!mask) return true;
  const int shift = std::countr_zero(mask), bits = std::popcount(mask);
  if (bits > 8 || (mask >> shift) != (uint32_t(1) << bits) - 1) return false;
  out = {uint8_t(shift), uint8_t(bits)};
  return true;
}

// A surface as the rasteriser draws into it (sRasterTarget) or reads it (sRasterTexture). False
// for the layouts it cannot draw: palettes, depth, channels that are not one run of bits.
template <typename Raster>
bool Describe(sDdSurface& surface, Raster& out) {
  const sPixelFormat& format = surface.format;
  if (!(format.flags & DDPF_RGB)) return false;
  if (format.bitsPerPixel != 16 && format.bitsPerPixel != 24 && format.bitsPerPixel != 32)
    return false;
  const uint32_t alphaMask = (format.flags & DDPF_ALPHAPIXELS) ? format.alphaMask : 0;
  if (!ChannelOf(format.redMask, out.red) || !ChannelOf(format.greenMask, out.green) ||
      !ChannelOf(format.blueMask, out.blue) || !ChannelOf(alphaMask, out.alpha) || !out.red.bits ||
      !out.green.bits || !out.blue.bits)
    return false;
  const int32_t bytes = int32_t(format.bitsPerPixel / 8);
  if constexpr (std::is_same_v<Raster, sRasterTexture>) {
    out.texels = surface.Row(0);
    out.bytesPerTexel = bytes;
  } else {
    out.pixels = surface.Row(0);
    out.bytesPerPixel = bytes;
  }
  out.pitch = surface.pitch;
  out.width = surface.width;
  out.height = surface.height;
  return true;
}

sDdSurface* DepthBufferOf(const sDdSurface& surface) {
  for (sDdSurface* attached : surface.attached)
    if (attached->caps & DDSCAPS_ZBUFFER) return attached;
  return nullptr;
}

sDdSurface* TextureOf(D3DTEXTUREHANDLE handle) {
  for (sDdSurface* surface : Adapter().surfaces)
    if (surface->textureHandle == handle && (surface->caps & DDSCAPS_TEXTURE)) return surface;
  return nullptr;
}

eRasterCompare CompareOf(DWORD function) {
  switch (function) {
    case D3DCMP_NEVER: return eRasterCompare::kNever;
    case D3DCMP_LESS: return eRasterCompare::kLess;
    case D3DCMP_EQUAL: return eRasterCompare::kEqual;
    case D3DCMP_LESSEQUAL: return eRasterCompare::kLessEqual;
    case D3DCMP_GREATER: return eRasterCompare::kGreater;
    case D3DCMP_NOTEQUAL: return eRasterCompare::kNotEqual;
    case D3DCMP_GREATEREQUAL: return eRasterCompare::kGreaterEqual;
  }
  return eRasterCompare::kAlways;
}

eRasterFactor FactorOf(DWORD blend, eRasterFactor otherwise) {
  switch (blend) {
    case D3DBLEND_ZERO: return eRasterFactor::kZero;
    case D3DBLEND_ONE: return eRasterFactor::kOne;
    case D3DBLEND_SRCALPHA: return eRasterFactor::kSourceAlpha;
    case D3DBLEND_INVSRCALPHA: return eRasterFactor::kInverseSourceAlpha;
  }
  return otherwise;
}

eRasterCull CullOf(DWORD mode) {
  switch (mode) {
    case D3DCULL_CW: return eRasterCull::kClockwise;
    case D3DCULL_CCW: return eRasterCull::kCounterClockwise;
  }
  return eRasterCull::kNone;
}

// What the render states ask for. Depth writes need ZENABLE, as on the devices of old.
sRasterState StateOf(const DWORD* states) {
  sRasterState s;
  s.gouraud = states[D3DRENDERSTATE_SHADEMODE] != D3DSHADE_FLAT;
  s.textureBlend = states[D3DRENDERSTATE_TEXTUREMAPBLEND] == D3DTBLEND_DECAL
                       ? eRasterTextureBlend::kDecal
                       : eRasterTextureBlend::kModulate;
  s.linearMagnify = states[D3DRENDERSTATE_TEXTUREMAG] == D3DFILTER_LINEAR;
  s.linearMinify = states[D3DRENDERSTATE_TEXTUREMIN] == D3DFILTER_LINEAR;
  s.perspective = states[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != FALSE;
  const bool depth = states[D3DRENDERSTATE_ZENABLE] != FALSE;
  s.depthTest = depth;
  s.depthWrite = depth && states[D3DRENDERSTATE_ZWRITEENABLE] != FALSE;
  s.depthCompare = CompareOf(states[D3DRENDERSTATE_ZFUNC]);
  s.blend = states[D3DRENDERSTATE_ALPHABLENDENABLE] != FALSE;
  s.sourceFactor = FactorOf(states[D3DRENDERSTATE_SRCBLEND], eRasterFactor::kOne);
  s.destFactor = FactorOf(states[D3DRENDERSTATE_DESTBLEND], eRasterFactor::kZero);
  s.cull = CullOf(states[D3DRENDERSTATE_CULLMODE]);
  return s;
}

}  // namespace

HRESULT sD3dDevice::DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices,
                                  DWORD count, DWORD flags) {
  if (!inScene) return D3DERR_SCENE_NOT_IN_SCENE;
  if (vertexType != D3DVT_TLVERTEX) return D3DERR_INVALIDVERTEXTYPE;
  if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN)
    return D3DERR_INVALIDPRIMITIVETYPE;
  if ((!vertices && count) || count > kMostVertices) return DDERR_INVALIDPARAMS;

  HRESULT result = target->ReadyForBlitter();
  if (result != DD_OK) return result;
  sRasterTarget raster;
  if (!Describe(*target, raster)) return DDERR_UNSUPPORTED;
  sRasterState state = StateOf(renderStates);

  // Without a Z-buffer the depth states change nothing.
  sDdSurface* depth = state.depthTest ? DepthBufferOf(*target) : nullptr;
  if (depth) {
    if ((result = depth->ReadyForBlitter()) != DD_OK) return result;
    raster.depth = depth->Row(0);
    raster.depthPitch = depth->pitch;
    raster.depthBits = int32_t(depth->format.bitsPerPixel);
  }

  sRasterTexture texture;
  if (const D3DTEXTUREHANDLE handle = renderStates[D3DRENDERSTATE_TEXTUREHANDLE]) {
    sDdSurface* surface = TextureOf(handle);
    if (!surface) return DDERR_INVALIDPARAMS;
    if ((result = surface->ReadyForBlitter()) != DD_OK) return result;
    if (!Describe(*surface, texture)) return DDERR_INVALIDPIXELFORMAT;
    state.texture = &texture;
  }

  // The caller's vertices are copied rather than read in place through another type.
  drawn.resize(count);
  if (count) std::memcpy(drawn.data(), vertices, count * sizeof(sRasterVertex));
  static_assert(sizeof(sRasterVertex) == sizeof(D3DTLVERTEX));
  const int n = int(count);
  switch (type) {
    case D3DPT_TRIANGLELIST: RasterList(raster, state, drawn.data(), n); break;
    case D3DPT_TRIANGLESTRIP: RasterStrip(raster, state, drawn.data(), n); break;
    case D3DPT_TRIANGLEFAN: RasterFan(raster, state, drawn.data(), n); break;
  }
  // A lone primary is the screen itself: what was drawn shows at once.
  if (Adapter().primary == target && !target->chain) ShowPrimary();
  return D3D_OK;
}
