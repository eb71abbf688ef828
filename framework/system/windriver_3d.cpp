// Direct3D drawing: screen-space triangles from one vertex array, drawn as strips or fans with
// the render mode word choosing shading, texture, depth test and blending. They need the 3D
// device of a mode set with direct3D; on any other display each of them is an assertion.

#include "framework/system/errors.h"
#include "framework/system/windriver.h"

static_assert(sizeof(sVertex) == sizeof(D3DTLVERTEX));

namespace {

constexpr uint32_t kShadingMask = 0x00F, kDepthMask = 0x0F0, kBlendMask = 0xF00;
constexpr DWORD kDrawFlags = D3DDP_WAIT | D3DDP_DONOTCLIP | D3DDP_DONOTUPDATEEXTENTS;
constexpr int32_t kNoDeviceLine = 2620;

void NeedDevice() {
  if (!Device3D) AssertFailed(kNoDeviceLine, "system");
}

void SetState(D3DRENDERSTATETYPE state, DWORD value) { Device3D->SetRenderState(state, value); }

uint32_t PackVertexColor(const sColor& c) {
  return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

}  // namespace

void sWinDriver::Begin3D(const sRect* area) {
  NeedDevice();
  const sRect whole = {0, 0, currentMode.width, currentMode.height};
  const sRect& r = area ? *area : whole;
  UnlockBack();
  if (zSurface) {
    fillFx.dwFillDepth = 0;  // farthest: the test is greater-or-equal
    RECT depth = {r.x0, r.y0, r.x1, r.y1};
    zSurface->Blt(&depth, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT, &fillFx);
  }
  Device3D->BeginScene();
  Device3D->SetLightState(D3DLIGHTSTATE_MATERIAL, FrontMaterialHandle);
  SetState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  SetState(D3DRENDERSTATE_DITHERENABLE, TRUE);
  SetState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE);
  SetState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  SetState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
  SetColor(255, 255, 255, 255);
  SetTexture(nullptr);
  SetRenderMode(0);
}

void sWinDriver::End3D() {
  NeedDevice();
  Device3D->EndScene();
}

sVertex* sWinDriver::SetVertexCount(int32_t count) {
  NeedDevice();
  delete[] vertices;
  vertices = nullptr;
  vertexCount = count;
  if (count > 0) vertices = new sVertex[size_t(count)]();
  SetColor(color);
  return vertices;
}

sVertex* sWinDriver::GetVertices(int32_t count) {
  NeedDevice();
  if (!vertices) AssertFailed(2656, "system");
  if (count > vertexCount) AssertFailed(2657, "system");
  return vertices;
}

void sWinDriver::SetRenderMode(uint32_t mode) {
  NeedDevice();
  const uint32_t shading = mode & kShadingMask;
  if (shading <= 5) {
    const bool gouraud = shading & 1;
    SetState(D3DRENDERSTATE_SHADEMODE, gouraud ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
    SetState(D3DRENDERSTATE_TEXTUREHANDLE, shading >= 2 ? texture : 0);
    if (shading >= 2) {
      SetState(D3DRENDERSTATE_TEXTUREMAPBLEND, gouraud ? D3DTBLEND_MODULATE : D3DTBLEND_DECAL);
      // 2 and 3 go back to the nearest texel after 4 or 5 filtered.
      SetState(D3DRENDERSTATE_TEXTUREMAG, shading >= 4 ? D3DFILTER_LINEAR : D3DFILTER_NEAREST);
    }
    const uint32_t white = 0xFFFFFFFFu, flat = PackVertexColor(color);
    if (shading == 0 || shading == 2 || shading == 4)
      for (int32_t i = 0; i < vertexCount; i++) vertices[i].color = shading == 0 ? flat : white;
  }

  switch (mode & kDepthMask) {
    case 0x00:
      SetState(D3DRENDERSTATE_ZENABLE, FALSE);
      SetState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
      break;
    case 0x10:
      SetState(D3DRENDERSTATE_ZENABLE, TRUE);
      SetState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
      SetState(D3DRENDERSTATE_ZFUNC, D3DCMP_GREATEREQUAL);
      break;
    case 0x20:
      SetState(D3DRENDERSTATE_ZENABLE, TRUE);
      SetState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
      SetState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
      break;
    case 0x30:
      SetState(D3DRENDERSTATE_ZENABLE, TRUE);
      SetState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
      SetState(D3DRENDERSTATE_ZFUNC, D3DCMP_GREATEREQUAL);
      break;
  }

  switch (mode & kBlendMask) {
    case 0x000:
      SetState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
      SetState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
      SetState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
      break;
    case 0x100:
      SetState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
      SetState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
      SetState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
      break;
    case 0x200:
      SetState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
      SetState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
      SetState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
      break;
  }
  renderMode = mode;
}

void sWinDriver::SetTexture(sImage* image) {
  NeedDevice();
  if (image && image->use != kImageTexture) AssertFailed(2760, "system");
  texture = image ? image->textureHandle : 0;
  const uint32_t shading = renderMode & kShadingMask;
  if (shading >= 2 && shading <= 5) SetState(D3DRENDERSTATE_TEXTUREHANDLE, texture);
}

void sWinDriver::SetColor(int32_t r, int32_t g, int32_t b, int32_t a) {
  SetColor(sColor{uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)});
}

void sWinDriver::SetColor(const sColor& newColor) {
  NeedDevice();
  color = newColor;
  const uint32_t packed = PackVertexColor(color);
  for (int32_t i = 0; i < vertexCount; i++) vertices[i].color = packed;
}

void sWinDriver::DrawStrip(int32_t count) { Draw(D3DPT_TRIANGLESTRIP, count); }

void sWinDriver::DrawFan(int32_t count) { Draw(D3DPT_TRIANGLEFAN, count); }

// The device draws into the back buffer as the blitter does, so the lock ends first. A count
// beyond the array draws nothing rather than reading past it.
void sWinDriver::Draw(D3DPRIMITIVETYPE type, int32_t count) {
  NeedDevice();
  UnlockBack();
  if (vertices && count > 0 && count <= vertexCount)
    Device3D->DrawPrimitive(type, D3DVT_TLVERTEX, vertices, DWORD(count), kDrawFlags);
}
