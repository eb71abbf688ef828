// Direct3D drawing: screen-space triangles from one vertex array, drawn as strips or fans with
// the render mode word choosing shading, texture, depth test and blending. They need the 3D
// device of a mode set with direct3D; on any other display each of them is an assertion.

#include "framework/system/errors.h"
#include "framework/system/windriver.h"

// DrawPrimitive is handed the sVertex array as D3DVT_TLVERTEX data, so the two types must agree.
// This checks only the size: the order and types of the fields must be kept in step by hand.
static_assert(sizeof(sVertex) == sizeof(D3DTLVERTEX));

namespace {

// With D3DDP_DONOTCLIP the device does no clipping, and the clip rectangle is not consulted here
// either, so callers must keep their vertices on the screen.
constexpr DWORD kDrawFlags = D3DDP_WAIT | D3DDP_DONOTCLIP | D3DDP_DONOTUPDATEEXTENTS;

// The numbers the assertion messages carry, not lines of this file: they stay (AssertFailed).
constexpr int32_t kLineNoDevice = 2620;
constexpr int32_t kLineNoVertices = 2656;
constexpr int32_t kLineTooManyVertices = 2657;
constexpr int32_t kLineNotATexture = 2760;

void NeedDevice() {
  if (!Device3D) AssertFailed(kLineNoDevice, "system");
}

void SetState(D3DRENDERSTATETYPE state, DWORD value) { Device3D->SetRenderState(state, value); }

// Alpha goes in the top byte, then red, green and blue: r 255, g 128, b 0, a 255 gives 0xFFFF8000.
uint32_t PackVertexColor(const sColor& c) {
  return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

}  // namespace

// A null area means the whole screen. Only the depth values inside the area are cleared; the
// colours of the back buffer stay. Every render state a scene relies on is set again here, so
// nothing carries over from the scene before.
void sWinDriver::Begin3D(const sRect* area) {
  NeedDevice();
  const sRect whole = {0, 0, currentMode.width, currentMode.height};
  const sRect& r = area ? *area : whole;
  // The depth fill and the scene both need the back buffer unlocked.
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
  // Comes last because it reads the colour and texture set just above.
  SetRenderMode(kShadeFlat | kDepthOff | kBlendOpaque);
}

void sWinDriver::End3D() {
  NeedDevice();
  Device3D->EndScene();
}

// Replaces the array, so pointers from earlier calls become invalid. A count of zero or less
// leaves no array and returns null.
sVertex* sWinDriver::SetVertexCount(int32_t count) {
  NeedDevice();
  delete[] vertices;
  vertices = nullptr;
  vertexCount = count;
  if (count > 0) vertices = new sVertex[size_t(count)]();
  // The new vertices start zeroed, which would be transparent black; this gives them the current
  // colour.
  SetColor(color);
  return vertices;
}

// Hands out the start of the same array on each call. The count is only checked against the size,
// nothing is reserved.
sVertex* sWinDriver::GetVertices(int32_t count) {
  NeedDevice();
  if (!vertices) AssertFailed(kLineNoVertices, "system");
  if (count > vertexCount) AssertFailed(kLineTooManyVertices, "system");
  return vertices;
}

// The mode word holds three independent fields: shading, depth and blending. A shading value above
// kShadeModulateFiltered leaves the shading states and the vertex colours as they were.
void sWinDriver::SetRenderMode(uint32_t mode) {
  NeedDevice();
  const uint32_t shading = mode & kShadingMask;
  if (shading <= kShadeModulateFiltered) {
    const bool gouraud = shading & kShadeGouraud;
    const bool textured = shading >= kShadeDecal;
    SetState(D3DRENDERSTATE_SHADEMODE, gouraud ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
    SetState(D3DRENDERSTATE_TEXTUREHANDLE, textured ? texture : 0);
    if (textured) {
      SetState(D3DRENDERSTATE_TEXTUREMAPBLEND, gouraud ? D3DTBLEND_MODULATE : D3DTBLEND_DECAL);
      // The unfiltered modes go back to the nearest texel after a filtered one.
      SetState(D3DRENDERSTATE_TEXTUREMAG,
               shading >= kShadeDecalFiltered ? D3DFILTER_LINEAR : D3DFILTER_NEAREST);
    }
    // The flat modes overwrite every vertex colour, with white under a texture and the current
    // colour otherwise. Gouraud modes leave the colours the caller wrote.
    const uint32_t white = 0xFFFFFFFFu, flat = PackVertexColor(color);
    if (!gouraud)
      for (int32_t i = 0; i < vertexCount; i++) vertices[i].color = textured ? white : flat;
  }

  switch (mode & kDepthMask) {
    case kDepthOff:
      SetState(D3DRENDERSTATE_ZENABLE, FALSE);
      SetState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
      break;
    case kDepthTest:
      SetState(D3DRENDERSTATE_ZENABLE, TRUE);
      SetState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
      SetState(D3DRENDERSTATE_ZFUNC, D3DCMP_GREATEREQUAL);
      break;
    case kDepthWrite:
      SetState(D3DRENDERSTATE_ZENABLE, TRUE);
      SetState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
      // The device writes depth only while the Z-buffer is enabled, so writing without testing
      // means an enabled test that passes every pixel.
      SetState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
      break;
    case kDepthTestWrite:
      SetState(D3DRENDERSTATE_ZENABLE, TRUE);
      SetState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
      SetState(D3DRENDERSTATE_ZFUNC, D3DCMP_GREATEREQUAL);
      break;
  }

  switch (mode & kBlendMask) {
    case kBlendOpaque:
      SetState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
      SetState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
      SetState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
      break;
    case kBlendAlpha:
      SetState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
      // The result is source x alpha + screen x (1 - alpha).
      SetState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
      SetState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
      break;
    case kBlendAdd:
      SetState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
      SetState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
      SetState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
      break;
  }
  renderMode = mode;
}

// The handle is copied now, so the image must have been uploaded before. In an untextured mode it
// is only remembered, and the next textured SetRenderMode passes it on.
void sWinDriver::SetTexture(sImage* image) {
  NeedDevice();
  if (image && image->use != kImageTexture) AssertFailed(kLineNotATexture, "system");
  texture = image ? image->textureHandle : 0;
  const uint32_t shading = renderMode & kShadingMask;
  if (shading >= kShadeDecal && shading <= kShadeModulateFiltered)
    SetState(D3DRENDERSTATE_TEXTUREHANDLE, texture);
}

// The components are cut to eight bits, not clamped: 256 becomes 0 and -1 becomes 255.
void sWinDriver::SetColor(int32_t r, int32_t g, int32_t b, int32_t a) {
  SetColor(sColor{uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)});
}

// Recolours the whole array, so individual Gouraud colours have to be written after this call.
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
