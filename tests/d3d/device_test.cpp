// The Direct3D device of the stand-in on its own: DrawPrimitive into its surface, with the render
// states, the attached Z-buffer and textures, and the cases where it must draw nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/d3d.h"
#include "platform/ddraw_census.h"
#include "platform/host/null/host_null.h"
#include "platform/machine.h"

namespace {

using sPixelFormat = sPixelFormat;

// A made-up handle: no window is created here, and the value is only passed to
// SetCooperativeLevel.
const HWND kWindow = reinterpret_cast<HWND>(0x1000);
constexpr int kSize = 8;  // the screen modes of these tests are 8 x 8

// A vertex already in screen space: x and y are pixels, and the reciprocal of w is fixed at 1, so
// textures map without perspective. The specular colour stays 0.
D3DTLVERTEX V(float x, float y, D3DCOLOR color = 0xFFFFFFFF, float z = 0, float u = 0,
              float v = 0) {
  return {x, y, z, 1.0f, color, 0, u, v};
}

// The whole 8 x 8 screen as a strip, in one colour at one depth.
struct sQuad {
  D3DTLVERTEX v[4];
  // The corners go top left, top right, bottom left, bottom right, so the strip's two triangles
  // share a diagonal and fill the square. The texture coordinates run from 0 to 1 across the 8
  // pixels, so each texel of a 2 x 2 texture covers 4 x 4 pixels.
  sQuad(D3DCOLOR color, float z = 0) {
    v[0] = V(0, 0, color, z, 0, 0);
    v[1] = V(kSize, 0, color, z, 1, 0);
    v[2] = V(0, kSize, color, z, 0, 1);
    v[3] = V(kSize, kSize, color, z, 1, 1);
  }
};

// Holds the DirectDraw and Direct3D objects of one test. SetUp gets the interfaces, the test calls
// Open before it touches a surface or the device, and TearDown releases everything and checks that
// nothing is left.
class Device : public testing::Test {
 protected:
  // When an ASSERT fails here, googletest skips the test body but still runs TearDown, which is
  // why TearDown has to cope with pointers that are still null.
  void SetUp() override {
    ResetMachine();
    NullResetVideo();
    // One size in four formats, so the bit count given to Open is enough to pick the mode.
    Machine().screenModes = {{kSize, kSize, kFormat565},
                             {kSize, kSize, kFormatX888},
                             {kSize, kSize, kFormat888},
                             {kSize, kSize, kFormatIndex8}};
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd1, nullptr), DD_OK);
    // Each QueryInterface adds a reference, so dd1, dd and d3d are released one by one although
    // they come from one DirectDrawCreate.
    ASSERT_EQ(dd1->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd)), S_OK);
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&d3d)), S_OK);
    // DirectDraw wants the exclusive full-screen level before a flipping primary surface can be
    // made, so this comes before Open.
    ASSERT_EQ(dd1->SetCooperativeLevel(kWindow, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  }

  void TearDown() override {
    // Users go before what they use: the device before its texture and surfaces, the back buffer
    // before the front, the DirectDraw interfaces last. Null entries are objects the test never
    // made.
    for (IUnknown* object :
         std::initializer_list<IUnknown*>{device, texture, z, back, front, d3d, dd, dd1})
      if (object) object->Release();
    const sDirectDrawCensus census = DirectDrawCensus();
    EXPECT_EQ(census.surfaces, 0);
    EXPECT_EQ(census.devices, 0);
    ResetMachine();
  }

  // The screen in the given bits, a flip chain with one back buffer, a Z-buffer of zBits (0:
  // none) on it, and the RGB device drawing into it.
  void Open(DWORD bits, DWORD zBits = 0) {
    ASSERT_EQ(dd->SetDisplayMode(kSize, kSize, bits, 0, 0), DD_OK);
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    // FLIP and COMPLEX make the back buffer together with the primary in one call, and 3DDEVICE
    // lets a device draw into the chain.
    desc.ddsCaps.dwCaps =
        DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    ASSERT_EQ(dd->CreateSurface(&desc, &front, nullptr), DD_OK);
    // The back buffer is looked up by its caps. The call adds a reference, which TearDown gives
    // back apart from the front's.
    DDSCAPS caps = {DDSCAPS_BACKBUFFER};
    ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    if (zBits) {
      // Cleared before its second use, so that no back buffer count or caps of the primary carry
      // over into the Z-buffer's description.
      desc = {};
      desc.dwSize = sizeof(desc);
      desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
      desc.dwWidth = desc.dwHeight = kSize;
      desc.dwZBufferBitDepth = zBits;
      desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER;
      ASSERT_EQ(dd->CreateSurface(&desc, &z, nullptr), DD_OK);
      // Attached to the back buffer, since that is the surface the device draws into, and before
      // the device is created on it.
      ASSERT_EQ(back->AddAttachedSurface(z), DD_OK);
    }
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, back, &device), D3D_OK);
    // The states the display driver starts a scene with.
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    // Flat shading changes no expected value here: every primitive these tests draw has the same
    // colour at all its vertices.
    device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
  }

  // Returns the result unchecked, so that tests can expect refusals. D3DDP_WAIT does not wait out
  // a lock: a locked target or texture still gives DDERR_SURFACEBUSY.
  HRESULT Draw(D3DPRIMITIVETYPE type, D3DTLVERTEX* v, DWORD count) {
    return device->DrawPrimitive(type, D3DVT_TLVERTEX, v, count, D3DDP_WAIT);
  }
  // Needs an open scene, as every draw does; the states set last on the device apply.
  HRESULT DrawQuad(D3DCOLOR color, float z = 0) {
    sQuad quad(color, z);
    return Draw(D3DPT_TRIANGLESTRIP, quad.v, 4);
  }

  // The raw value of one pixel in the surface's own format, low byte first: at 24 bits the bytes
  // 99 66 33 give 0x336699. It works for a Z-buffer too, because dwRGBBitCount shares its storage
  // with the depth bit count. Rows are lPitch bytes apart, which may be more than the pixels take.
  // It locks the surface itself, so the caller must not hold a lock on it.
  static uint32_t Read(LPDIRECTDRAWSURFACE surface, int x, int y) {
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    const int bytes = int(desc.ddpfPixelFormat.dwRGBBitCount + 7) / 8;
    const uint8_t* p = static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * bytes;
    uint32_t value = 0;
    for (int i = 0; i < bytes; i++) value |= uint32_t(p[i]) << (8 * i);
    surface->Unlock(desc.lpSurface);
    return value;
  }
  // Fills the whole surface with a raw value in its own format, without converting colours. Fill
  // colour and fill depth share storage in DDBLTFX, so one value serves both, and the flag says
  // which kind of fill it is.
  static void Fill(LPDIRECTDRAWSURFACE surface, DWORD value, DWORD flag = DDBLT_COLORFILL) {
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = fx.dwFillDepth = value;
    EXPECT_EQ(surface->Blt(nullptr, nullptr, nullptr, flag | DDBLT_WAIT, &fx), DD_OK);
  }

  // A 2 x 2 texture of 565 texels (red, green / blue, white) in video memory, and its handle.
  D3DTEXTUREHANDLE MakeTexture() {
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = desc.dwHeight = 2;
    desc.ddpfPixelFormat = {};
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = 16;
    desc.ddpfPixelFormat.dwRBitMask = 0xF800;
    desc.ddpfPixelFormat.dwGBitMask = 0x07E0;
    desc.ddpfPixelFormat.dwBBitMask = 0x001F;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY;
    EXPECT_EQ(dd->CreateSurface(&desc, &texture, nullptr), DD_OK);
    DDSURFACEDESC lock = {};
    lock.dwSize = sizeof(lock);
    EXPECT_EQ(texture->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
    // Each row is two texels of 2 bytes, hence the 4 bytes copied, and each goes to its own pitch
    // offset.
    const uint16_t texels[2][2] = {{0xF800, 0x07E0}, {0x001F, 0xFFFF}};
    for (int y = 0; y < 2; y++)
      std::memcpy(static_cast<uint8_t*>(lock.lpSurface) + y * lock.lPitch, texels[y], 4);
    // Unlocked before any use, since a draw with a locked texture is refused.
    texture->Unlock(lock.lpSurface);
    LPDIRECT3DTEXTURE2 asTexture = nullptr;
    EXPECT_EQ(texture->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&asTexture)),
              S_OK);
    D3DTEXTUREHANDLE handle = 0;
    // The handle belongs to the device, so Open must have run before.
    EXPECT_EQ(asTexture->GetHandle(device, &handle), D3D_OK);
    // Only this extra interface goes; the fixture's texture pointer keeps the surface alive, and
    // the handle stays usable.
    asTexture->Release();
    return handle;
  }

  // Each pointer that is set owns one reference. A new member that owns one also needs a place in
  // TearDown's list.
  LPDIRECTDRAW dd1 = nullptr;
  LPDIRECTDRAW2 dd = nullptr;
  LPDIRECT3D2 d3d = nullptr;
  // z stays null unless Open is given a depth, and texture until MakeTexture runs.
  LPDIRECTDRAWSURFACE front = nullptr, back = nullptr, z = nullptr, texture = nullptr;
  LPDIRECT3DDEVICE2 device = nullptr;
};

TEST_F(Device, DrawPrimitiveRefusesWhatItCannotDraw) {
  Open(16);
  sQuad quad(0xFFFFFFFF);
  // The arguments are valid here, so the missing BeginScene alone is the reason for the refusal.
  EXPECT_EQ(Draw(D3DPT_TRIANGLESTRIP, quad.v, 4), D3DERR_SCENE_NOT_IN_SCENE);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // Called directly, because Draw always passes the one vertex type that is accepted.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVERTEXTYPE(7), quad.v, 4, 0),
            D3DERR_INVALIDVERTEXTYPE);
  EXPECT_EQ(Draw(D3DPRIMITIVETYPE(9), quad.v, 4), D3DERR_INVALIDPRIMITIVETYPE);
  EXPECT_EQ(Draw(D3DPT_TRIANGLESTRIP, nullptr, 4), DDERR_INVALIDPARAMS);
  // One more than 16 bits can count. The array holds four vertices, so the refusal must come
  // before any vertex is read.
  EXPECT_EQ(Draw(D3DPT_TRIANGLESTRIP, quad.v, 65536), DDERR_INVALIDPARAMS);
  EXPECT_EQ(Read(back, 3, 3), 0u);
  // Fewer vertices than a triangle draw nothing, and that is no failure.
  EXPECT_EQ(Draw(D3DPT_TRIANGLESTRIP, quad.v, 2), D3D_OK);
  // With a count of 0 the null pointer does not matter, unlike the null with four vertices above.
  EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, nullptr, 0), D3D_OK);
  EXPECT_EQ(Read(back, 3, 3), 0u);
  EXPECT_EQ(device->EndScene(), D3D_OK);
}

// 0xFF336699 in the format of each direct-colour mode.
struct sColourMode {
  DWORD bits;
  // As Read returns it: the raw pixel, not a colour widened to 8 bits a channel.
  uint32_t expected;
};
// What a failure says the case was.
void PrintTo(const sColourMode& mode, std::ostream* out) { *out << mode.bits << " bits"; }
class ColourModes : public Device, public testing::WithParamInterface<sColourMode> {};

// Follows one colour all the way: drawn into the back buffer, flipped to the front, then seen in
// the frame the null host shows. Opposite corners are read to show that the quad reaches both ends
// of the screen.
TEST_P(ColourModes, GetThePixelsOfTheirFormatOntoTheScreen) {
  Open(GetParam().bits);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  ASSERT_EQ(DrawQuad(0xFF336699), D3D_OK);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  EXPECT_EQ(Read(back, 0, 0), GetParam().expected);
  EXPECT_EQ(Read(back, 7, 7), GetParam().expected);
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(Read(front, 0, 0), GetParam().expected);
  sNullFrame frame;
  ASSERT_TRUE(NullShownFrame(frame));
  EXPECT_EQ(frame.Pixel(4, 4), GetParam().expected);
}

// In 16 bits the channels become 0x33 >> 3 = 6, 0x66 >> 2 = 25 and 0x99 >> 3 = 19, which pack to
// 0x3333. The other two modes keep all 8 bits, and at 32 bits the top byte is expected to be 0
// although the vertex alpha is 0xFF.
INSTANTIATE_TEST_SUITE_P(Device, ColourModes,
                         testing::Values(sColourMode{16, (0x33 >> 3) << 11 | (0x66 >> 2) << 5 |
                                                             0x99 >> 3},
                                         sColourMode{24, 0x336699}, sColourMode{32, 0x336699}),
                         [](const testing::TestParamInfo<sColourMode>& info) {
                           return std::to_string(info.param.bits) + "Bits";
                         });

TEST_F(Device, APaletteModeIsNotDrawn) {
  // The mode, the surfaces and the device are all made without error at 8 bits; only the draw is
  // refused.
  Open(8);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(DrawQuad(0xFFFFFFFF), DDERR_UNSUPPORTED);
  EXPECT_EQ(Read(back, 0, 0), 0u);
}

TEST_F(Device, ALostOrLockedTargetDrawsNothing) {
  Open(16, 16);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // A mode switch loses everything in video memory.
  ASSERT_EQ(dd->SetDisplayMode(kSize, kSize, 16, 0, 0), DD_OK);
  EXPECT_EQ(DrawQuad(0xFFFFFFFF), DDERR_SURFACELOST);
  // Restores the back buffer alone, so the next draws can tell a lost target from a lost Z-buffer.
  ASSERT_EQ(back->Restore(), DD_OK);
  // The Z-buffer is lost as well: a depth-tested primitive is refused, one without depth is not.
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
  EXPECT_EQ(DrawQuad(0xFFFFFFFF), DDERR_SURFACELOST);
  EXPECT_EQ(Read(back, 0, 0), 0u);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
  EXPECT_EQ(DrawQuad(0xFF0000FF), D3D_OK);
  EXPECT_EQ(Read(back, 0, 0), 0x001Fu);

  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  ASSERT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(DrawQuad(0xFFFFFFFF), DDERR_SURFACEBUSY);
  // Must come before the Read below, which takes a lock of its own. The pixel is still the blue of
  // the last draw that succeeded.
  back->Unlock(desc.lpSurface);
  EXPECT_EQ(Read(back, 0, 0), 0x001Fu);
}

class DepthWidths : public Device, public testing::WithParamInterface<DWORD> {};

TEST_P(DepthWidths, TheDepthStatesWorkAgainstTheAttachedZBuffer) {
  const DWORD zBits = GetParam();
  Open(16, zBits);
  // Under GREATEREQUAL a larger z is nearer, so 0 is the farthest depth and the first quad passes
  // everywhere.
  Fill(z, 0, DDBLT_DEPTHFILL);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_GREATEREQUAL);
  ASSERT_EQ(DrawQuad(0xFFFF0000, 0.5f), D3D_OK);
  // Shifting a 32-bit 1 by 32 is undefined, so that width is written out. At 16 bits half of 65535
  // is 32767.5, and the tolerance of 1 accepts rounding either way.
  const uint32_t largest = zBits == 32 ? 0xFFFFFFFFu : (1u << zBits) - 1;
  EXPECT_NEAR(double(Read(z, 2, 2)), 0.5 * largest, 1.0);
  ASSERT_EQ(DrawQuad(0xFF00FF00, 0.4f), D3D_OK);  // farther: hidden
  EXPECT_EQ(Read(back, 2, 2), 0xF800u);
  // Without writes the nearer quad shows but the depth stays.
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  ASSERT_EQ(DrawQuad(0xFF0000FF, 0.6f), D3D_OK);
  EXPECT_EQ(Read(back, 2, 2), 0x001Fu);
  EXPECT_NEAR(double(Read(z, 2, 2)), 0.5 * largest, 1.0);
  // Without ZENABLE neither test nor write: ZWRITEENABLE alone does nothing.
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  // A depth of 0.1 would fail the test against 0.5 and would change the buffer if written, so the
  // white pixel and the unchanged depth rule out both.
  ASSERT_EQ(DrawQuad(0xFFFFFFFF, 0.1f), D3D_OK);
  EXPECT_EQ(Read(back, 2, 2), 0xFFFFu);
  EXPECT_NEAR(double(Read(z, 2, 2)), 0.5 * largest, 1.0);
  ASSERT_EQ(device->EndScene(), D3D_OK);
}

INSTANTIATE_TEST_SUITE_P(Device, DepthWidths, testing::Values(16u, 24u, 32u),
                         [](const testing::TestParamInfo<DWORD>& info) {
                           return std::to_string(info.param) + "Bits";
                         });

TEST_F(Device, TheTextureHandleNamesTheTextureSurface) {
  Open(16);
  const D3DTEXTUREHANDLE handle = MakeTexture();
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle);
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECAL);
  // Decal takes the texel and ignores the black of the vertices. The pixels read, 1 and 6, lie
  // well inside the 4 pixel halves, away from the texel borders.
  ASSERT_EQ(DrawQuad(0xFF000000), D3D_OK);
  EXPECT_EQ(Read(back, 1, 1), 0xF800u);
  EXPECT_EQ(Read(back, 6, 1), 0x07E0u);
  EXPECT_EQ(Read(back, 1, 6), 0x001Fu);
  EXPECT_EQ(Read(back, 6, 6), 0xFFFFu);
  // Modulate by a grey of half: every texel halves.
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  ASSERT_EQ(DrawQuad(0xFF808080), D3D_OK);
  // White times 0x80 leaves 0x80 in each channel: 0x80 >> 3 = 16 and 0x80 >> 2 = 32, packed
  // 0x8410.
  EXPECT_EQ(Read(back, 6, 6), uint32_t(16 << 11 | 32 << 5 | 16));

  // A handle that names no texture, or a texture that is locked, draws nothing.
  Fill(back, 0);
  device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle + 100);
  EXPECT_EQ(DrawQuad(0xFFFFFFFF), DDERR_INVALIDPARAMS);
  // The valid handle goes back in, so that only the lock can be the cause of the next refusal.
  device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle);
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  ASSERT_EQ(texture->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(DrawQuad(0xFFFFFFFF), DDERR_SURFACEBUSY);
  texture->Unlock(desc.lpSurface);
  EXPECT_EQ(Read(back, 6, 6), 0u);
  ASSERT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(Device, CullModesAndBlendStates) {
  Open(32);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // (0,0) (8,0) (0,8) turns clockwise on the screen; the device's own default culls the other
  // turn, as Direct3D's does.
  D3DTLVERTEX clockwise[] = {V(0, 0, 0xFF0000FF), V(8, 0, 0xFF0000FF), V(0, 8, 0xFF0000FF)};
  // The same triangle with its last two corners swapped: it covers the same pixels but turns the
  // other way.
  D3DTLVERTEX counter[] = {V(0, 0, 0xFF00FF00), V(0, 8, 0xFF00FF00), V(8, 0, 0xFF00FF00)};
  struct Case {
    DWORD cull;
    uint32_t expected;
  };
  // The green triangle is drawn second, so it wins whenever it is not culled: with NONE it covers
  // the blue one, with CW the blue one is never drawn, and with CCW only the blue one is.
  const Case cases[] = {{D3DCULL_NONE, 0x00FF00}, {D3DCULL_CW, 0x00FF00}, {D3DCULL_CCW, 0x0000FF}};
  for (const Case& c : cases) {
    // Cleared for each case, so a colour left by the case before cannot pass for a result.
    Fill(back, 0);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, c.cull);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, clockwise, 3), D3D_OK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, counter, 3), D3D_OK);
    EXPECT_EQ(Read(back, 1, 1), c.expected) << c.cull;
  }

  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  Fill(back, 0x204060);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  // With both factors ONE the channels simply add: 20 + 10, 40 + 10 and 60 + 10 in hex give
  // 0x305070. The alpha of 0 plays no part yet.
  ASSERT_EQ(DrawQuad(0x00101010), D3D_OK);
  EXPECT_EQ(Read(back, 3, 3), 0x305070u);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ASSERT_EQ(DrawQuad(0x00FFFFFF), D3D_OK);  // alpha 0: nothing changes
  EXPECT_EQ(Read(back, 3, 3), 0x305070u);
  // With blending off the factors do not count.
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  // The same colour that blending just made invisible is now written in full, alpha 0 or not.
  ASSERT_EQ(DrawQuad(0x00FFFFFF), D3D_OK);
  EXPECT_EQ(Read(back, 3, 3), 0xFFFFFFu);
  ASSERT_EQ(device->EndScene(), D3D_OK);
}

}  // namespace
