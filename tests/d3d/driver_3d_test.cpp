// The display's 3D operations over the Direct3D device: the scene start, the vertex array, the
// render mode word, texture and colour, the assertions, and what strips and fans put into the
// back buffer.
#include <algorithm>

#include "driver_fixture.h"

namespace {

constexpr int32_t kWidth = 320, kHeight = 240;

// 565 pixel of 8-bit channels.
constexpr uint32_t Rgb565(uint32_t r, uint32_t g, uint32_t b) {
  // Low bits are cut off, not rounded: Rgb565(8, 4, 8) is 1 in each field, 0x0821, and 128 becomes
  // 16 in red and blue and 32 in green.
  return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
}

// Fixture for the 3D tests. A test calls Start3D first, then opens a scene with Begin3D, sizes the
// vertex array with SetVertexCount, fills it through Place, draws, and closes with End3D. Results
// are read back from three places: the driver's own fields, the device's render states through
// State, and the pixels or the Z-buffer.
class Driver3D : public DriverTest {
 protected:
  // 320 x 240 in k0565 with Direct3D and a Z-buffer (32 bits: the machine's HAL is chosen).
  void Start3D() {
    // The last two arguments of SetMode ask for the Z-buffer and for Direct3D, in that order. Both
    // are checked here because State and Depth use the two pointers without testing them.
    Start();
    mode = SetMode(kWidth, kHeight, k0565, 2, true, true);
    ASSERT_NE(Device3D, nullptr);
    ASSERT_NE(driver->zSurface, nullptr);
  }

  // Asks the device itself, so a test sees what the driver really passed on and not what it merely
  // remembers.
  static DWORD State(D3DRENDERSTATETYPE state) {
    DWORD value = 0;
    Device3D->GetRenderState(state, &value);
    return value;
  }

  // The vertex array holding the given positions, at depth z, rhw 1.
  sVertex* Place(std::initializer_list<std::pair<float, float>> points, float z = 0) {
    sVertex* v = driver->GetVertices(int32_t(points.size()));
    int32_t i = 0;
    for (auto [x, y] : points) {
      v[i].x = x, v[i].y = y, v[i].z = z, v[i].rhw = 1;
      i++;
    }
    return v;
  }

  // Reads one depth value as 4 bytes, which fits only the 32-bit Z-buffer of Start3D. Rows are
  // lPitch bytes apart, which may be more than the width times 4: Depth(2, 3) reads at 3 * lPitch
  // + 8. The surface is unlocked before returning, because the device cannot draw with a Z-buffer
  // that stays locked.
  uint32_t Depth(int32_t x, int32_t y) {
    DDSURFACEDESC desc = {};
    // DirectDraw refuses a descriptor whose dwSize is not set.
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(driver->zSurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    uint32_t value;
    std::memcpy(&value, static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * 4, 4);
    driver->zSurface->Unlock(desc.lpSurface);
    return value;
  }

  // Fills the whole Z-buffer, as no rectangle is given. The scenes clear the depth to 0, so a fill
  // of 0xFFFFFFFF beforehand makes the cleared part visible.
  void FillDepth(DWORD value) {
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillDepth = value;
    ASSERT_EQ(driver->zSurface->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT, &fx),
              DD_OK);
  }

  // A registered 2 x 2 texture: red, green / blue, white; prepared and uploaded.
  void MakeTexture() {
    // The bitmap passes to the driver with AddImage and is released by FreeImages in TearDown, so
    // no test deletes it. The order is fixed: PrepareImages works on registered images, and
    // UploadImages on prepared ones; the texture handle exists only after the upload. A Direct3D
    // mode must be set before.
    auto* bitmap = new sBitmap;
    bitmap->Create(2, 2, k0565, 1);
    bitmap->SetPixel(0xF800, 0, 0, 0);
    bitmap->SetPixel(0x07E0, 1, 0, 0);
    bitmap->SetPixel(0x001F, 0, 1, 0);
    bitmap->SetPixel(0xFFFF, 1, 1, 0);
    texture = {};
    texture.bitmap = bitmap;
    texture.use = kImageTexture;
    driver->AddImage(&texture);
    driver->PrepareImages(mode);
    driver->UploadImages();
    ASSERT_NE(texture.textureHandle, 0u);
  }

  // Images go before the base fixture takes the driver down. The driver may be null here, when a
  // test ended before one was made.
  void TearDown() override {
    if (driver) driver->FreeImages();
    DriverTest::TearDown();
  }

  // What SetMode returned in Start3D; MakeTexture hands it to PrepareImages.
  sDisplayMode mode = {};
  // A member and not a local of the test, because the driver still works on it in TearDown, after
  // the test body has ended.
  sImage texture = {};
};

TEST_F(Driver3D, Begin3DStartsAWhiteFlatOpaqueUntexturedSceneOnAClearedDepth) {
  Start3D();
  // Everything up to FillDepth puts the driver, the device and the Z-buffer into a state unlike
  // the one a scene starts with, so that a value Begin3D forgot to reset would show. Handle 77 is
  // made up, which does no harm as nothing is drawn with it.
  driver->SetVertexCount(4);
  sImage fake = {};
  fake.use = kImageTexture;
  fake.textureHandle = 77;
  driver->SetTexture(&fake);
  driver->SetColor(1, 2, 3, 4);
  driver->SetRenderMode(kShadeModulateFiltered | kDepthTestWrite | kBlendAlpha);
  FillDepth(0xFFFFFFFF);

  // Left, top, right, bottom, with right and bottom outside: columns 2 to 5 and rows 3 to 6 are
  // cleared. Hence (5, 6) is the last cleared pixel, and (6, 6) and (2, 7) must keep the fill.
  const sRect area = {2, 3, 6, 7};
  driver->Begin3D(&area);
  EXPECT_TRUE(DeviceInScene(Device3D));
  EXPECT_EQ(DeviceMaterial(Device3D), FrontMaterialHandle);
  // The array made before the scene is still there, but its colours have gone from 0x04010203, the
  // earlier SetColor, to opaque white.
  sVertex* v = driver->GetVertices(4);
  for (int32_t i = 0; i < 4; i++) EXPECT_EQ(v[i].color, 0xFFFFFFFFu) << i;
  // The driver's own copies must be reset along with the device, or a later SetRenderMode or
  // SetTexture would work from stale values.
  EXPECT_EQ(driver->renderMode, 0u);
  EXPECT_EQ(driver->texture, 0u);
  const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
      {D3DRENDERSTATE_CULLMODE, D3DCULL_NONE},
      {D3DRENDERSTATE_DITHERENABLE, TRUE},
      {D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE},
      {D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE},
      {D3DRENDERSTATE_TEXTUREHANDLE, 0},
      {D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT},
      {D3DRENDERSTATE_ZENABLE, FALSE},
      {D3DRENDERSTATE_ZWRITEENABLE, FALSE},
      {D3DRENDERSTATE_ALPHABLENDENABLE, FALSE},
      {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
      {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO},
  };
  for (auto [state, value] : states) EXPECT_EQ(State(state), value) << state;
  // The depth is cleared to the farthest over the area only.
  EXPECT_EQ(Depth(2, 3), 0u);
  EXPECT_EQ(Depth(5, 6), 0u);
  EXPECT_EQ(Depth(6, 6), 0xFFFFFFFFu);
  EXPECT_EQ(Depth(2, 7), 0xFFFFFFFFu);
  driver->End3D();
  EXPECT_FALSE(DeviceInScene(Device3D));

  // Without an area: the whole screen.
  FillDepth(0xFFFFFFFF);
  driver->Begin3D(nullptr);
  EXPECT_EQ(Depth(0, 0), 0u);
  EXPECT_EQ(Depth(kWidth - 1, kHeight - 1), 0u);
  driver->End3D();
}

TEST_F(Driver3D, SetColorGivesEveryVertexAlphaRedGreenBlue) {
  // The arguments come as red, green, blue, alpha, while a vertex holds alpha in the top byte:
  // 255, 0, 0, 128 gives 0x80FF0000. The overload taking an sColor must pack in the same way.
  Start3D();
  driver->SetVertexCount(3);
  driver->SetColor(255, 0, 0, 128);
  for (int32_t i = 0; i < 3; i++) EXPECT_EQ(driver->GetVertices(3)[i].color, 0x80FF0000u);
  driver->SetColor(sColor{0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(driver->GetVertices(3)[2].color, 0x78123456u);
  // A new array: zero but for the current colour.
  const sVertex* v = driver->SetVertexCount(5);
  ASSERT_NE(v, nullptr);
  for (int32_t i = 0; i < 5; i++) {
    EXPECT_EQ(v[i].color, 0x78123456u);
    EXPECT_TRUE(v[i].x == 0 && v[i].y == 0 && v[i].z == 0 && v[i].rhw == 0 && v[i].specular == 0 &&
                v[i].u == 0 && v[i].v == 0);
  }
}

TEST_F(Driver3D, TheModeWordSetsItsThreeFieldsAndLeavesTheNoChangeValuesAlone) {
  // One change of mode: the word set first, the word under test, then the render states and the
  // vertex colour expected afterwards.
  struct sCase {
    uint32_t before, mode;
    DWORD shade, handle, mapBlend, mag;
    DWORD zEnable, zWrite, zFunc;
    DWORD alphaBlend, source, dest;
    uint32_t vertexColor;  // after the vertices held 0x11223344 and the colour was 0x280A141E
  };
  constexpr DWORD F = D3DSHADE_FLAT, G = D3DSHADE_GOURAUD, DEC = D3DTBLEND_DECAL,
                  MOD = D3DTBLEND_MODULATE, NEAR = D3DFILTER_NEAREST, LIN = D3DFILTER_LINEAR,
                  GE = D3DCMP_GREATEREQUAL, ALL = D3DCMP_ALWAYS, ONE = D3DBLEND_ONE,
                  ZERO = D3DBLEND_ZERO, SA = D3DBLEND_SRCALPHA, ISA = D3DBLEND_INVSRCALPHA;
  // Three colours tell apart what a shading does to the vertices. Gouraud and modulate leave them
  // as written (kept), flat writes the current colour over them (color), and decal makes them
  // white so that texels show unchanged.
  constexpr uint32_t kept = 0x11223344, color = 0x280A141E, white = 0xFFFFFFFF;
  constexpr uint32_t busy = kShadeModulateFiltered | kDepthTestWrite | kBlendAlpha;
  // Field values without a name, in their field.
  constexpr uint32_t oddShading = 0x00F, oddDepth = 0x0F0, otherOddDepth = 0x040, oddBlend = 0x300;
  // Worked example, the second row: busy leaves Gouraud, handle 77, modulate, linear filter, depth
  // test with writes and alpha blending. The flat word then changes the shade to flat and the
  // handle to 0, but map blend and filter stay, since flat does not touch them. The odd depth
  // keeps test, writes and compare function, and opaque turns blending off with ONE and ZERO.
  const sCase cases[] = {
      // Gouraud texturing with modulate, the depth test without writes, additive.
      {kShadeFlat, kShadeModulate | kDepthTest | kBlendAdd, G, 77, MOD, NEAR, TRUE, FALSE, GE, TRUE,
       ONE, ONE, kept},
      // Flat untextured and opaque; the depth states stay as busy left them.
      {busy, kShadeFlat | oddDepth | kBlendOpaque, F, 0, MOD, LIN, TRUE, TRUE, GE, FALSE, ONE, ZERO,
       color},
      {kShadeFlat, kShadeDecal | kDepthWrite, F, 77, DEC, NEAR, TRUE, TRUE, ALL, FALSE, ONE, ZERO,
       white},
      {kShadeFlat, kShadeDecalFiltered | kBlendAlpha, F, 77, DEC, LIN, FALSE, FALSE, ALL, TRUE, SA,
       ISA, white},
      {kShadeFlat, kShadeGouraud, G, 0, MOD, NEAR, FALSE, FALSE, ALL, FALSE, ONE, ZERO, kept},
      // An odd shading changes nothing; kDepthOff leaves the compare function.
      {busy, oddShading | kDepthOff | kBlendOpaque, G, 77, MOD, LIN, FALSE, FALSE, GE, FALSE, ONE,
       ZERO, kept},
      // An odd blend changes nothing, and decal after filtered takes the nearest texel again.
      {kShadeDecalFiltered | kBlendAlpha, kShadeDecal | oddBlend, F, 77, DEC, NEAR, FALSE, FALSE,
       ALL, TRUE, SA, ISA, white},
      {kDepthTestWrite, kShadeFlat | otherOddDepth, F, 0, MOD, NEAR, TRUE, TRUE, GE, FALSE, ONE,
       ZERO, color},
  };
  Start3D();
  sImage fake = {};
  fake.use = kImageTexture;
  fake.textureHandle = 77;
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << c.before << " then 0x" << c.mode);
    // From modulate, the nearest texel, no depth and ZFUNC always, opaque.
    driver->Begin3D(nullptr);
    // Two words are needed. The first sets the nearest filter and the compare function ALWAYS,
    // which flat and kDepthOff do not touch; the second then switches texturing and depth off
    // again. Without this a row would inherit the filter and compare function of the row before.
    driver->SetRenderMode(kShadeModulate | kDepthWrite);
    driver->SetRenderMode(kShadeFlat | kDepthOff | kBlendOpaque);
    // The mode is flat here, so the handle is only remembered; it reaches the device when a
    // textured shading is set.
    driver->SetTexture(&fake);
    driver->SetRenderMode(c.before);
    driver->SetVertexCount(2);
    driver->SetColor(sColor{0x0A, 0x14, 0x1E, 0x28});
    // Written last, because SetColor and a flat or decal word overwrite vertex colours. Any
    // difference from kept is then the work of the word under test.
    for (int32_t i = 0; i < 2; i++) driver->GetVertices(2)[i].color = kept;
    driver->SetRenderMode(c.mode);
    // The whole word is remembered, odd fields included, even where they changed no state.
    EXPECT_EQ(driver->renderMode, c.mode);
    EXPECT_EQ(State(D3DRENDERSTATE_SHADEMODE), c.shade);
    EXPECT_EQ(State(D3DRENDERSTATE_TEXTUREHANDLE), c.handle);
    EXPECT_EQ(State(D3DRENDERSTATE_TEXTUREMAPBLEND), c.mapBlend);
    EXPECT_EQ(State(D3DRENDERSTATE_TEXTUREMAG), c.mag);
    EXPECT_EQ(State(D3DRENDERSTATE_ZENABLE), c.zEnable);
    EXPECT_EQ(State(D3DRENDERSTATE_ZWRITEENABLE), c.zWrite);
    EXPECT_EQ(State(D3DRENDERSTATE_ZFUNC), c.zFunc);
    EXPECT_EQ(State(D3DRENDERSTATE_ALPHABLENDENABLE), c.alphaBlend);
    EXPECT_EQ(State(D3DRENDERSTATE_SRCBLEND), c.source);
    EXPECT_EQ(State(D3DRENDERSTATE_DESTBLEND), c.dest);
    // Looks at the last vertex, so a recolouring that stopped after the first would fail.
    EXPECT_EQ(driver->GetVertices(2)[1].color, c.vertexColor);
    driver->End3D();
  }
}

TEST_F(Driver3D, SetTextureTakesEffectAtOnceOnlyInTexturedModes) {
  Start3D();
  // Only the use and the handle matter here; no surface stands behind handles 41 and 42, and
  // nothing is drawn.
  sImage first = {}, second = {}, blit = {};
  first.use = second.use = kImageTexture;
  first.textureHandle = 41;
  second.textureHandle = 42;
  blit.use = kImageBlit;
  driver->Begin3D(nullptr);
  driver->SetRenderMode(kShadeGouraud);
  driver->SetTexture(&first);
  EXPECT_EQ(driver->texture, 41u);
  // Gouraud is untextured: the driver keeps 41 for later, and the device stays at 0 until
  // kShadeModulate selects it.
  EXPECT_EQ(State(D3DRENDERSTATE_TEXTUREHANDLE), 0u);
  driver->SetRenderMode(kShadeModulate);
  EXPECT_EQ(State(D3DRENDERSTATE_TEXTUREHANDLE), 41u);
  driver->SetTexture(&second);
  EXPECT_EQ(State(D3DRENDERSTATE_TEXTUREHANDLE), 42u);
  // Null is accepted and means no texture, even in a textured mode.
  driver->SetTexture(nullptr);
  EXPECT_EQ(State(D3DRENDERSTATE_TEXTUREHANDLE), 0u);
  driver->End3D();

  // An image for blitting is refused as a texture. The call runs on a worker because the assertion
  // ends in a fatal exit; the test itself goes on and reads the message.
  EXPECT_EQ(RunOnWorker([&] { driver->SetTexture(&blit); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 2760, file system\n");
}

TEST_F(Driver3D, TheVertexArrayMustExistAndBeLargeEnough) {
  Start3D();
  // A count of 0 leaves no array at all, so even one vertex is too many. That is a different
  // assertion from an array that is too small, which comes below.
  EXPECT_EQ(driver->SetVertexCount(0), nullptr);
  EXPECT_EQ(RunOnWorker([&] { driver->GetVertices(1); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 2656, file system\n");
  // A fatal exit was just taken, so the test goes on with a restarted driver, which needs its mode
  // set again.
  Restart();
  mode = SetMode(kWidth, kHeight, k0565, 2, true, true);
  EXPECT_EQ(driver->SetVertexCount(-3), nullptr);
  sVertex* v = driver->SetVertexCount(2);
  // Asking for exactly the size of the array is allowed and returns the same pointer as
  // SetVertexCount; one more is an assertion.
  EXPECT_EQ(driver->GetVertices(2), v);
  EXPECT_EQ(RunOnWorker([&] { driver->GetVertices(3); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 2657, file system\n");
}

TEST_F(Driver3D, WithoutADeviceEveryOperationIsAnAssertion) {
  // The same message is expected from each entry, so the check for a device must come first.
  // GetVertices(1), for one, has no array either, and would otherwise stop with the message for
  // that.
  const std::function<void(sDisplay&)> operations[] = {
      [](sDisplay& d) { d.Begin3D(nullptr); },
      [](sDisplay& d) { d.End3D(); },
      [](sDisplay& d) { d.SetVertexCount(4); },
      [](sDisplay& d) { d.GetVertices(1); },
      [](sDisplay& d) { d.SetRenderMode(kShadeFlat); },
      [](sDisplay& d) { d.SetTexture(nullptr); },
      [](sDisplay& d) { d.SetColor(1, 2, 3, 4); },
      [](sDisplay& d) {
        d.SetColor(sColor{1, 2, 3, 4});
      },
      [](sDisplay& d) { d.DrawStrip(3); },
      [](sDisplay& d) { d.DrawFan(3); },
  };
  int32_t index = 0;
  for (const auto& operation : operations) {
    SCOPED_TRACE(index++);
    Restart();
    // Before any mode, then in a mode without Direct3D (a Z-buffer alone is not enough).
    EXPECT_EQ(RunOnWorker([&] { operation(*driver); }), kFatalExitCode);
    EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 2620, file system\n");
    Restart();
    // Z-buffer yes, Direct3D no.
    SetMode(kWidth, kHeight, k0565, 2, true, false);
    EXPECT_EQ(RunOnWorker([&] { operation(*driver); }), kFatalExitCode);
    EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 2620, file system\n");
  }
}

// ---- what the device draws ----------------------------------------------------------------

TEST_F(Driver3D, AFlatTriangleCoversExactlyThePixelsWhoseCentresItHolds) {
  Start3D();
  ClearBack();
  driver->Begin3D(nullptr);
  driver->SetVertexCount(3);
  driver->SetColor(255, 255, 255, 255);
  Place({{10, 10}, {14, 10}, {10, 14}});
  driver->DrawFan(3);
  driver->End3D();
  // Pixel centres lie at half coordinates, and the long edge is x + y = 24. Pixel (12, 10) has its
  // centre at 12.5 + 10.5 = 23, inside; (13, 10) comes to 24, exactly on the edge, and is left
  // out. Six pixels remain, listed row by row because the comparison with LitPixels depends on
  // order.
  Pixels expected;
  for (int32_t y = 10; y < 13; y++)
    for (int32_t x = 10; x < 13; x++)
      if (x + y - 20 <= 2) expected.push_back({x, y});  // the long edge belongs to its neighbour
  EXPECT_EQ(LitPixels(), expected);
  EXPECT_EQ(BackPixel(10, 10), 0xFFFFu);
}

TEST_F(Driver3D, TrianglesSharingAnEdgeDrawItOnce) {
  Start3D();
  ClearBack();
  driver->Begin3D(nullptr);
  driver->SetVertexCount(4);
  // The smallest step in each 565 field, 0x0821. Under additive blending a pixel drawn by both
  // triangles would hold 0x1042.
  driver->SetColor(8, 4, 8, 255);
  driver->SetRenderMode(kBlendAdd);  // a pixel drawn twice would show it
  // The strip makes triangles 0 1 2 and 1 2 3 with the edge 1 2 in common. The uneven corners let
  // that edge pass pixel centres at many different distances.
  Place({{20.3f, 10.7f}, {47.9f, 12.2f}, {22.2f, 37.6f}, {46.6f, 41.1f}});
  driver->DrawStrip(4);
  driver->End3D();
  const Pixels lit = LitPixels();
  // The quadrilateral has an area of about 725 pixels and the first triangle about 370, so more
  // than 600 means that both were drawn.
  EXPECT_GT(lit.size(), 600u);
  for (auto [x, y] : lit) EXPECT_EQ(BackPixel(x, y), Rgb565(8, 4, 8)) << x << "," << y;
}

TEST_F(Driver3D, GouraudTakesTheVertexColoursAtTheCorners) {
  Start3D();
  ClearBack();
  driver->Begin3D(nullptr);
  driver->SetVertexCount(3);
  driver->SetRenderMode(kShadeGouraud);
  // The corners lie on pixel centres, so pixel (0, 0) takes exactly the first colour. Pixel (8, 0)
  // is 8/16 of the way from red to green, 128 each, and (15, 0) is 15/16: red 16, green 239.
  sVertex* v = Place({{0.5f, 0.5f}, {16.5f, 0.5f}, {0.5f, 16.5f}});
  // Set after the mode, as the flat shading a scene starts with gives the vertices one colour.
  v[0].color = 0xFFFF0000;
  v[1].color = 0xFF00FF00;
  v[2].color = 0xFF0000FF;
  driver->DrawFan(3);
  driver->End3D();
  EXPECT_EQ(BackPixel(0, 0), Rgb565(255, 0, 0));
  EXPECT_EQ(BackPixel(8, 0), Rgb565(128, 128, 0));
  EXPECT_EQ(BackPixel(0, 8), Rgb565(128, 0, 128));
  EXPECT_EQ(BackPixel(15, 0), Rgb565(16, 239, 0));
}

TEST_F(Driver3D, DecalShowsTheTexelsAndModulateScalesThem) {
  Start3D();
  MakeTexture();
  ClearBack();
  driver->Begin3D(nullptr);
  driver->SetVertexCount(4);
  driver->SetTexture(&texture);
  driver->SetColor(0, 0, 0, 255);  // decal does not care
  driver->SetRenderMode(kShadeDecal);
  sVertex* v = Place({{0, 0}, {8, 0}, {0, 8}, {8, 8}});
  // The other u and v are 0 from SetVertexCount. Each texel covers 4 x 4 pixels: pixel 1 has its
  // centre at 1.5 / 8 = 0.19, in the first texel, and pixel 6 at 6.5 / 8 = 0.81, in the second.
  v[1].u = v[3].u = v[2].v = v[3].v = 1;
  driver->DrawStrip(4);
  EXPECT_EQ(BackPixel(1, 1), 0xF800u);
  EXPECT_EQ(BackPixel(6, 1), 0x07E0u);
  EXPECT_EQ(BackPixel(1, 6), 0x001Fu);
  EXPECT_EQ(BackPixel(6, 6), 0xFFFFu);

  driver->SetRenderMode(kShadeModulate);
  // Decal left the vertices white and modulate does not recolour them, so the grey is written by
  // hand. A full texel channel times 128 / 255 gives 128.
  for (int32_t i = 0; i < 4; i++) v[i].color = 0xFF808080;
  // Moves the strip to columns 10 to 17, beside the first one. The pointer still holds because the
  // vertex count has not changed.
  v[0].x = v[2].x = 10, v[1].x = v[3].x = 18;
  driver->DrawStrip(4);
  driver->End3D();
  EXPECT_EQ(BackPixel(11, 1), Rgb565(128, 0, 0));
  EXPECT_EQ(BackPixel(16, 6), Rgb565(128, 128, 128));
}

TEST_F(Driver3D, DepthTestWriteHidesAFartherTriangleDrawnLater) {
  Start3D();
  ClearBack();
  driver->Begin3D(nullptr);
  driver->SetVertexCount(3);
  // Larger z is nearer: the test is greater or equal and the depth starts at 0. So 0.5 passes, and
  // 0.4 then fails against the stored 0.5.
  driver->SetRenderMode(kDepthTestWrite);
  driver->SetColor(255, 0, 0, 255);
  Place({{0, 0}, {32, 0}, {0, 32}}, 0.5f);
  driver->DrawFan(3);  // passes against the cleared depth
  EXPECT_EQ(BackPixel(4, 4), 0xF800u);
  driver->SetColor(0, 255, 0, 255);
  Place({{0, 0}, {32, 0}, {0, 32}}, 0.4f);
  driver->DrawFan(3);
  EXPECT_EQ(BackPixel(4, 4), 0xF800u);
  // kDepthTest tests but does not write: a nearer one shows and the depth stays.
  driver->SetRenderMode(kDepthTest);
  driver->SetColor(0, 0, 255, 255);
  Place({{0, 0}, {32, 0}, {0, 32}}, 0.6f);
  driver->DrawFan(3);
  EXPECT_EQ(BackPixel(4, 4), 0x001Fu);
  // Depth 0.5 is about 2147483647 of the 32-bit range, with 2 allowed for rounding. Had the blue
  // triangle written its 0.6, this would be about 2576980377.
  EXPECT_NEAR(double(Depth(4, 4)), 0.5 * 4294967295.0, 2.0);
  driver->End3D();
}

TEST_F(Driver3D, AlphaAndAdditiveBlendWithTheBackBuffer) {
  struct sCase {
    uint32_t mode;
    sColor color;
    uint32_t expected;
  };
  // With alpha 128 red is 255 * 128 / 255 + 64 * 127 / 255, about 160, and green and blue keep 32.
  // Additive ignores alpha: 100 + 64 = 164 in spite of alpha 0. Opaque ignores both alpha and
  // background.
  const sCase cases[] = {
      {kBlendAlpha, {255, 0, 0, 128}, Rgb565(160, 32, 32)},  // half red over grey 64
      {kBlendAdd, {100, 50, 25, 0}, Rgb565(164, 114, 89)},
      {kBlendOpaque, {100, 50, 25, 0}, Rgb565(100, 50, 25)},
  };
  Start3D();
  for (const sCase& c : cases) {
    // Blending changes the background, so it is laid down anew for each case. 64 fits 565 without
    // loss.
    driver->FillRect(Rgb565(64, 64, 64), 0, 0, kWidth, kHeight);
    driver->Begin3D(nullptr);
    driver->SetVertexCount(4);
    driver->SetColor(c.color);
    driver->SetRenderMode(c.mode);
    Place({{0, 0}, {8, 0}, {0, 8}, {8, 8}});
    driver->DrawStrip(4);
    driver->End3D();
    EXPECT_EQ(BackPixel(3, 3), c.expected) << std::hex << c.mode;
    EXPECT_EQ(BackPixel(9, 3), Rgb565(64, 64, 64));
  }
}

TEST_F(Driver3D, DrawingEndsTheLockOfTheBackBuffer) {
  Start3D();
  ClearBack();
  driver->Begin3D(nullptr);
  driver->SetVertexCount(4);
  Place({{0, 0}, {8, 0}, {0, 8}, {8, 8}});
  sBitmap screen;
  driver->LockBitmap(screen);
  ASSERT_TRUE(driver->locked);
  // DirectDraw does not let the device render into a locked surface, so the driver has to give up
  // the lock before it draws.
  driver->DrawStrip(4);
  EXPECT_FALSE(driver->locked);
  driver->End3D();
  // White is the colour Begin3D set and Place left alone; it shows that the strip was drawn and
  // not merely the lock released.
  EXPECT_EQ(BackPixel(3, 3), 0xFFFFu);
}

}  // namespace
