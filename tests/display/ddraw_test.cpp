// The DirectDraw and Direct3D stand-in on its own: what the display driver relies on from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d.h"
#include "platform/ddraw_census.h"
#include "platform/host/null/host_null.h"
#include "platform/machine.h"

namespace {

// Calls the DirectDraw and Direct3D interfaces directly and checks their return codes, the pixels
// read back through locks and the frames the null host reports as shown. A typical test takes the
// screen with Exclusive, builds surfaces with Chain or Plain, then writes and reads them with Poke
// and Peek. The settings behind Machine() are shared global state: tests change them to limit
// memory or force failures, and the fixture resets them before and after. Surfaces, palettes and
// devices are reference counted, and a test must release what it took, because the fixture
// compares the census with zero at the end.
const HWND kWindow = reinterpret_cast<HWND>(0x1000);

// Holds two interfaces to one DirectDraw object. The access level set through dd1 governs
// SetDisplayMode called through dd, so the tests use both side by side.
class DirectDraw : public testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    NullResetVideo();
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd1, nullptr), DD_OK);
    // QueryInterface hands out a reference of its own, so dd and dd1 are released separately in
    // TearDown.
    ASSERT_EQ(dd1->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd)), S_OK);
  }
  void TearDown() override {
    // TearDown runs even when an ASSERT in SetUp has failed, so either pointer may still be null
    // here.
    if (dd) dd->Release();
    if (dd1) dd1->Release();
    // Taken after both interfaces are gone; a count above zero now means a test kept a reference.
    const sDirectDrawCensus census = DirectDrawCensus();
    EXPECT_EQ(census.directDraws, 0);
    EXPECT_EQ(census.surfaces, 0);
    EXPECT_EQ(census.palettes, 0);
    EXPECT_EQ(census.devices + census.viewports + census.materials, 0);
    EXPECT_EQ(census.videoMemoryUsed, 0u);
    ResetMachine();
  }

  // The access level has to come first: SetDisplayMode without it returns DDERR_NOEXCLUSIVEMODE. A
  // failed ASSERT leaves only this helper, and the calling test goes on.
  void Exclusive(int width = 640, int height = 480, int bits = 8) {
    ASSERT_EQ(dd1->SetCooperativeLevel(kWindow, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(width, height, bits, 0, 0), DD_OK);
  }

  // Makes a front buffer with backBuffers more behind it, so 2 gives three buffers. No size is
  // passed: the chain takes that of the display mode, which is why Exclusive must run first. The
  // result is returned unchecked so that a test can expect a failure.
  HRESULT Chain(DWORD backBuffers, DWORD extraCaps, LPDIRECTDRAWSURFACE* out) {
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = backBuffers;
    desc.ddsCaps.dwCaps =
        DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE | extraCaps;
    return dd->CreateSurface(&desc, out, nullptr);
  }

  // Makes a single surface without naming a pixel format, so it takes the format of the current
  // display mode. After Exclusive(640, 480, 16) its pixels are two bytes wide.
  HRESULT Plain(int width, int height, DWORD caps, LPDIRECTDRAWSURFACE* out) {
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddsCaps.dwCaps = caps;
    return dd->CreateSurface(&desc, out, nullptr);
  }

  // GetAttachedSurface adds a reference, so the caller must release the returned surface as well
  // as the front.
  static LPDIRECTDRAWSURFACE BackOf(LPDIRECTDRAWSURFACE front) {
    DDSCAPS caps = {DDSCAPS_BACKBUFFER};
    LPDIRECTDRAWSURFACE back = nullptr;
    EXPECT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    return back;
  }

  // Reads the capabilities back from the surface, which tell where it was really placed and not
  // just what was asked for.
  static DWORD Caps(LPDIRECTDRAWSURFACE surface) {
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    return desc.ddsCaps.dwCaps;
  }

  // The first byte of the surface, written or read through a lock.
  static void Poke(LPDIRECTDRAWSURFACE surface, uint8_t value) {
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    static_cast<uint8_t*>(desc.lpSurface)[0] = value;
    ASSERT_EQ(surface->Unlock(desc.lpSurface), DD_OK);
  }
  // Returns the pixel at x, y as a number, whatever its width in bytes. On a flipping chain the
  // lock also counts as a use, so a call can bring a waiting flip to the screen.
  static int Peek(LPDIRECTDRAWSURFACE surface, int x = 0, int y = 0) {
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    // No 8-bit or 16-bit pixel can equal -1, so a failed lock is not mistaken for a black pixel.
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return -1;
    const int bytes = int(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    // Rows lie lPitch bytes apart, which may exceed the width. At 16 bits, pixel (2, 3) starts at
    // 3 * lPitch + 4.
    const uint8_t* p = static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * bytes;
    int value = 0;
    // The lowest byte comes first in memory: 0x34 followed by 0x12 gives 0x1234.
    for (int i = 0; i < bytes; i++) value |= p[i] << (8 * i);
    surface->Unlock(desc.lpSurface);
    return value;
  }

  LPDIRECTDRAW dd1 = nullptr;
  // The second version of the interface is needed for GetAvailableVidMem and for SetDisplayMode
  // with five arguments.
  LPDIRECTDRAW2 dd = nullptr;
};

// Appends a text such as "640x480x8" to the vector passed as context. DDENUMRET_OK asks for the
// next mode; DDENUMRET_CANCEL would end the listing early.
HRESULT CollectMode(LPDDSURFACEDESC mode, LPVOID context) {
  auto& seen = *static_cast<std::vector<std::string>*>(context);
  seen.push_back(std::to_string(mode->dwWidth) + "x" + std::to_string(mode->dwHeight) + "x" +
                 std::to_string(mode->ddpfPixelFormat.dwRGBBitCount));
  return DDENUMRET_OK;
}

// What the check tools write into a surface of a format: each component cut to its field.
TEST(PixelFormats, PackRgbCutsEachComponentToItsField) {
  // The components are given as 8-bit values whatever the format, and packed is the expected
  // pixel.
  struct sCase {
    const char* name;
    sPixelFormat format;
    uint32_t r, g, b, packed;
  };
  // For 565, 0x87 loses three bits and becomes 0x10, 0x43 loses two and becomes 0x10, and 0x21
  // loses three and becomes 4: 0x8000 + 0x0200 + 4 = 0x8204. A field wider than eight bits is
  // filled from the top with zeros below, so 255 in ten bits is 1020, not 1023.
  const sCase cases[] = {
      {"565 white", kFormat565, 255, 255, 255, 0xFFFF},
      {"565", kFormat565, 0x87, 0x43, 0x21, 0x8204},
      {"555", kFormat555, 0x87, 0x43, 0x21, 0x4104},
      {"4444", kFormat4444, 0x87, 0x43, 0x21, 0x0842},
      {"888", kFormat888, 0x87, 0x43, 0x21, 0x874321},
      {"8888 leaves alpha clear", kFormat8888, 0x87, 0x43, 0x21, 0x874321},
      {"10-bit fields",
       {DDPF_RGB, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0},
       255,
       1,
       0x80,
       0x3FC01200},
  };
  for (const sCase& c : cases)
    EXPECT_EQ(PackRgb(c.format, c.r, c.g, c.b), c.packed) << c.name << std::hex;
}

TEST_F(DirectDraw, ListsTheMachinesModesInOrderAndHonoursAFilter) {
  // The modes are in no sorted order, so the result shows that the list is passed on as it stands.
  Machine().screenModes = {
      {640, 480, kFormatIndex8}, {800, 600, kFormat565}, {640, 480, kFormat565}};
  std::vector<std::string> seen;
  ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &seen, CollectMode), DD_OK);
  EXPECT_EQ(seen, (std::vector<std::string>{"640x480x8", "800x600x16", "640x480x16"}));

  DDSURFACEDESC filter = {};
  filter.dwSize = sizeof(filter);
  // Only flagged fields take part in the match. The height is left at 0 without its flag and so
  // excludes nothing.
  filter.dwFlags = DDSD_WIDTH;
  filter.dwWidth = 640;
  // CollectMode only appends, so the first listing has to go before the second.
  seen.clear();
  dd->EnumDisplayModes(0, &filter, &seen, CollectMode);
  EXPECT_EQ(seen, (std::vector<std::string>{"640x480x8", "640x480x16"}));
}

TEST_F(DirectDraw, ModeSwitchNeedsExclusiveAccessAndAListedMode) {
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 8, 0, 0), DDERR_NOEXCLUSIVEMODE);
  // Exclusive access is accepted only together with the full screen flag, and only with a window,
  // as the next call shows.
  EXPECT_EQ(dd1->SetCooperativeLevel(kWindow, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
  EXPECT_EQ(dd1->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
            DDERR_INVALIDPARAMS);
  ASSERT_EQ(dd1->SetCooperativeLevel(kWindow, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  // The width is one off a listed mode: a near match is refused, not rounded.
  EXPECT_EQ(dd->SetDisplayMode(641, 480, 8, 0, 0), DDERR_INVALIDMODE);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 8, 0, 0), DD_OK);
  int32_t width, height, bits;
  NullDisplayMode(width, height, bits);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(bits, 8);
  // Giving up exclusive access also undoes the mode switch, without a separate call to restore the
  // mode.
  EXPECT_EQ(dd1->SetCooperativeLevel(kWindow, DDSCL_NORMAL), DD_OK);
  NullDisplayMode(width, height, bits);
  EXPECT_EQ(bits, 0);  // back to the desktop
}

TEST_F(DirectDraw, VideoMemoryDecidesWhereAChainGoesAndWhetherItFits) {
  // At 8 bits a pixel is one byte, so a buffer takes 307200 bytes.
  const uint32_t frame = 640 * 480;
  Machine().videoMemory = 2 * frame;  // the front and one back buffer
  Exclusive();
  LPDIRECTDRAWSURFACE front = nullptr;
  // Three buffers need 921600 bytes and only 614400 exist. The whole chain is refused: the out
  // pointer stays null and no memory remains taken, not even for the two buffers that would have
  // fitted.
  EXPECT_EQ(Chain(2, DDSCAPS_VIDEOMEMORY, &front), DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(front, nullptr);
  EXPECT_EQ(DirectDrawCensus().videoMemoryUsed, 0u);

  ASSERT_EQ(Chain(1, DDSCAPS_VIDEOMEMORY, &front), DD_OK);
  DDSCAPS caps = {DDSCAPS_VIDEOMEMORY};
  // Starting free at 1 makes the expected 0 prove that the call wrote it.
  DWORD total = 0, free = 1;
  ASSERT_EQ(dd->GetAvailableVidMem(&caps, &total, &free), DD_OK);
  EXPECT_EQ(total, 2 * frame);
  EXPECT_EQ(free, 0u);
  front->Release();

  // Without DDSCAPS_VIDEOMEMORY the back buffers that do not fit go to system memory.
  ASSERT_EQ(Chain(2, 0, &front), DD_OK);
  LPDIRECTDRAWSURFACE back = BackOf(front);
  // The buffers are placed from the front backwards, so the first back buffer still gets video
  // memory. Two back buffers with only two frames of memory in use show that the last one went
  // elsewhere.
  EXPECT_TRUE(Caps(back) & DDSCAPS_VIDEOMEMORY);
  EXPECT_EQ(DirectDrawCensus().backBuffers, 2);
  EXPECT_EQ(DirectDrawCensus().videoMemoryUsed, 2 * frame);
  back->Release();
  front->Release();
}

// The surface pointers stay put while the memory behind them moves round, so back names a
// different buffer after a flip. A flip is only queued; the next use of the chain completes it and
// counts the frame.
TEST_F(DirectDraw, FlipPassesTheBuffersRoundAndShowsAtTheNextUse) {
  Exclusive();
  LPDIRECTDRAWSURFACE front = nullptr;
  ASSERT_EQ(Chain(2, DDSCAPS_VIDEOMEMORY, &front), DD_OK);
  LPDIRECTDRAWSURFACE back = BackOf(front);

  // Mark the three buffers 1, 2, 3 as they come round to the back.
  for (uint8_t mark = 1; mark <= 3; mark++) {
    // From the second round on, this lock is also the use that shows the flip before it.
    Poke(back, mark);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  }
  // The count must be read before the Peek below, which would raise it to 3.
  EXPECT_EQ(NullShownFrameCount(), 2);  // the third flip waits for the next use
  EXPECT_EQ(Peek(back), 1);             // the first buffer is back, and the third now shows
  sNullFrame frame;
  ASSERT_TRUE(NullShownFrame(frame));
  EXPECT_EQ(frame.number, 3);
  EXPECT_EQ(frame.Pixel(0, 0), 3u);
  EXPECT_EQ(frame.width, 640);
  EXPECT_EQ(frame.bitsPerPixel, 8);

  // Only the front buffer of a chain can be flipped.
  EXPECT_EQ(back->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
  back->Release();
  front->Release();
}

// A palette set while a flip waits must not change the old picture; it appears together with the
// new frame.
TEST_F(DirectDraw, APaletteSetAfterAFlipShowsWithThatFrame) {
  Exclusive();
  LPDIRECTDRAWSURFACE front = nullptr;
  ASSERT_EQ(Chain(1, 0, &front), DD_OK);
  LPDIRECTDRAWSURFACE back = BackOf(front);
  PALETTEENTRY entries[256] = {};
  entries[7] = {10, 20, 30, 0};
  LPDIRECTDRAWPALETTE palette = nullptr;
  // DDPCAPS_ALLOW256 leaves entries 0 and 255 to the caller, which the system would otherwise keep
  // for itself.
  ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);

  Poke(back, 7);
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  ASSERT_EQ(front->SetPalette(palette), DD_OK);
  // Neither the flip nor SetPalette counts as the use that completes the flip.
  EXPECT_EQ(NullShownFrameCount(), 0);
  Peek(back);  // the next use of the chain: the vertical blank
  sNullFrame frame;
  ASSERT_TRUE(NullShownFrame(frame));
  EXPECT_EQ(frame.number, 1);
  EXPECT_EQ(frame.Pixel(0, 0), 7u);
  EXPECT_EQ(frame.palette[7][0], 10);
  EXPECT_EQ(frame.palette[7][1], 20);
  EXPECT_EQ(frame.palette[7][2], 30);

  // With no flip waiting, a palette change shows at once; the screen holds its own reference.
  entries[7] = {40, 50, 60, 0};
  palette->SetEntries(0, 7, 1, &entries[7]);
  ASSERT_TRUE(NullShownFrame(frame));
  // The palette change alone made a new frame, with no flip and no lock in between.
  EXPECT_EQ(frame.number, 2);
  EXPECT_EQ(frame.palette[7][2], 60);
  palette->Release();
  // Our reference is gone, yet the palette lives until the front buffer that uses it is released.
  EXPECT_EQ(DirectDrawCensus().palettes, 1);
  back->Release();
  front->Release();
}

TEST_F(DirectDraw, LocksAreExclusiveAndALostSurfaceComesBackWithRestore) {
  Exclusive();
  LPDIRECTDRAWSURFACE surface = nullptr;
  ASSERT_EQ(Plain(32, 8, DDSCAPS_OFFSCREENPLAIN, &surface), DD_OK);
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  // Rows are padded to the machine's alignment, so the pitch must be taken from the lock and not
  // worked out from the width.
  EXPECT_EQ(desc.lPitch % Machine().pitchAlignment, 0);
  DDSURFACEDESC again = {};
  again.dwSize = sizeof(again);
  // DDLOCK_WAIT does not help here: the surface is held by a lock, and the call returns at once.
  // The fill below is refused for the same reason.
  EXPECT_EQ(surface->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  DDBLTFX fx = {};
  fx.dwSize = sizeof(fx);
  EXPECT_EQ(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACEBUSY);
  EXPECT_EQ(surface->Unlock(desc.lpSurface), DD_OK);
  EXPECT_EQ(surface->Unlock(nullptr), DDERR_NOTLOCKED);

  // One loss is requested but two locks fail, because a lost surface stays lost until Restore
  // succeeds.
  Machine().locksLost = 1;
  EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
  Machine().restoreFails = true;
  // A failed Restore can be tried again: the same call succeeds once the machine allows it.
  EXPECT_NE(surface->Restore(), DD_OK);
  Machine().restoreFails = false;
  EXPECT_EQ(surface->Restore(), DD_OK);
  EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  // A surface can also be lost while it is locked, which shows only in the result of Unlock.
  Machine().unlocksLost = 1;
  EXPECT_EQ(surface->Unlock(desc.lpSurface), DDERR_SURFACELOST);
  EXPECT_EQ(surface->IsLost(), DDERR_SURFACELOST);

  // A mode switch loses what lies in video memory, not what lies in system memory.
  surface->Restore();
  LPDIRECTDRAWSURFACE system = nullptr;
  // The first surface named no memory and went to video memory; this one is tied to system memory
  // for comparison.
  ASSERT_EQ(Plain(8, 8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, &system), DD_OK);
  ASSERT_EQ(dd->SetDisplayMode(800, 600, 8, 0, 0), DD_OK);
  EXPECT_EQ(surface->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(system->IsLost(), DD_OK);
  system->Release();
  surface->Release();
}

TEST_F(DirectDraw, TheBlitterFillsCopiesWithAKeyAndRefusesRectanglesOutside) {
  Exclusive(640, 480, 16);
  LPDIRECTDRAWSURFACE target = nullptr, source = nullptr;
  ASSERT_EQ(Plain(20, 10, DDSCAPS_OFFSCREENPLAIN, &target), DD_OK);
  ASSERT_EQ(Plain(4, 1, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, &source), DD_OK);

  DDBLTFX fx = {};
  fx.dwSize = sizeof(fx);
  fx.dwFillColor = 0x1234;
  // The right and bottom edges lie outside the area: it covers x 2 to 4 in row 3 alone. The pixels
  // at 1 and 5 must keep the 0 of a new surface.
  RECT area = {2, 3, 5, 4};
  ASSERT_EQ(target->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  EXPECT_EQ(Peek(target, 1, 3), 0);
  EXPECT_EQ(Peek(target, 2, 3), 0x1234);
  EXPECT_EQ(Peek(target, 4, 3), 0x1234);
  EXPECT_EQ(Peek(target, 5, 3), 0);
  // The target is 20 wide, so a right edge of 21 is one too far. The call is refused as a whole,
  // not clipped.
  RECT outside = {15, 0, 21, 1};
  EXPECT_EQ(target->Blt(&outside, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDRECT);
  // A depth fill needs a Z buffer, and this is a plain surface.
  EXPECT_EQ(target->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL, &fx), DDERR_INVALIDCAPS);

  // Source row 0, 7, 0, 9: with the key 0 only 7 and 9 land.
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  ASSERT_EQ(source->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  const uint16_t row[4] = {0, 7, 0, 9};
  // One copy is enough only because the source has a single row; with more, the pitch would have
  // to be followed.
  std::memcpy(desc.lpSurface, row, sizeof row);
  source->Unlock(desc.lpSurface);
  // Asking for a keyed copy does not imply a key: the source must have been given one first.
  EXPECT_EQ(target->BltFast(1, 3, source, nullptr, DDBLTFAST_SRCCOLORKEY), DDERR_NOCOLORKEY);
  DDCOLORKEY key = {0, 0};
  source->SetColorKey(DDCKEY_SRCBLT, &key);
  // The row lands on x 1 to 4. At x 3 its 0 is skipped, so the fill colour 0x1234 shows through.
  ASSERT_EQ(target->BltFast(1, 3, source, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
  EXPECT_EQ(Peek(target, 1, 3), 0);
  EXPECT_EQ(Peek(target, 2, 3), 7);
  EXPECT_EQ(Peek(target, 3, 3), 0x1234);
  EXPECT_EQ(Peek(target, 4, 3), 9);
  // The key is still set on the source but ignored without the flag, so the 0 now overwrites x 3.
  ASSERT_EQ(target->BltFast(1, 3, source, nullptr, DDBLTFAST_WAIT), DD_OK);
  EXPECT_EQ(Peek(target, 3, 3), 0);

  // 17 + 4 = 21 passes the right edge at 20.
  EXPECT_EQ(target->BltFast(17, 0, source, nullptr, 0), DDERR_INVALIDRECT);
  // As an unsigned number -1 is 4294967295, and adding the width 4 in 32 bits would wrap to 3. The
  // check must not accept that as inside.
  EXPECT_EQ(target->BltFast(DWORD(-1), 0, source, nullptr, 0), DDERR_INVALIDRECT);
  RECT beyond = {2, 0, 5, 1};
  EXPECT_EQ(target->BltFast(0, 0, source, &beyond, 0), DDERR_INVALIDRECT);
  source->Release();
  target->Release();
}

// The back buffer keeps an attached Z buffer alive, so the depth surface may be released as soon
// as it is attached.
TEST_F(DirectDraw, ZBuffersTakeTheirDepthAndAttachOnce) {
  Exclusive(640, 480, 16);
  LPDIRECTDRAWSURFACE front = nullptr;
  ASSERT_EQ(Chain(1, DDSCAPS_VIDEOMEMORY, &front), DD_OK);
  LPDIRECTDRAWSURFACE back = BackOf(front);
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
  desc.dwWidth = 640;
  desc.dwHeight = 480;
  desc.dwZBufferBitDepth = 32;
  desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
  LPDIRECTDRAWSURFACE z = nullptr;
  ASSERT_EQ(dd->CreateSurface(&desc, &z, nullptr), DD_OK);
  ASSERT_EQ(back->AddAttachedSurface(z), DD_OK);
  // The refused second attach must not leave another reference, or the count at the end would not
  // reach 0.
  EXPECT_EQ(back->AddAttachedSurface(z), DDERR_SURFACEALREADYATTACHED);
  DDBLTFX fx = {};
  fx.dwSize = sizeof(fx);
  fx.dwFillDepth = 0x01020304;
  ASSERT_EQ(z->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT, &fx), DD_OK);
  // The last pixel of the last row shows that a null rectangle means the whole surface, at full
  // 32-bit depth.
  EXPECT_EQ(Peek(z, 639, 479), 0x01020304);
  z->Release();
  EXPECT_EQ(DirectDrawCensus().zBuffers, 1);  // the back buffer holds it
  back->Release();
  front->Release();
  EXPECT_EQ(DirectDrawCensus().zBuffers, 0);
}

// What one callback reported. The name is copied into a string, so it does not depend on the
// pointer handed to the callback.
struct sSeenDevice {
  std::string name;
  DWORD hardwareModel, softwareModel, zDepths;
};

// Fills one sSeenDevice from both descriptions. A colour model of 0 on the hardware side marks a
// device that runs in software.
HRESULT CollectDevice(GUID* guid, LPSTR description, LPSTR name, LPD3DDEVICEDESC hardware,
                      LPD3DDEVICEDESC software, LPVOID context) {
  static_cast<std::vector<sSeenDevice>*>(context)->push_back(
      {name, hardware->dcmColorModel, software->dcmColorModel, hardware->dwDeviceZBufferBitDepth});
  return D3DENUMRET_OK;
}

// Counts through the int behind context; D3DENUMRET_OK keeps the listing going.
HRESULT CountFormat(LPDDSURFACEDESC format, LPVOID context) {
  ++*static_cast<int*>(context);
  return D3DENUMRET_OK;
}

TEST_F(DirectDraw, Direct3DListsTheMachinesDevicesAndMakesThemOnFittingSurfaces) {
  LPDIRECT3D2 d3d = nullptr;
  // Direct3D is reached through the DirectDraw object and is one more reference to release at the
  // end.
  ASSERT_EQ(dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&d3d)), S_OK);
  std::vector<sSeenDevice> seen;
  ASSERT_EQ(d3d->EnumDevices(CollectDevice, &seen), D3D_OK);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].name, "Ramp Emulation");
  EXPECT_EQ(seen[0].hardwareModel, 0u);
  EXPECT_EQ(seen[0].softwareModel, D3DCOLOR_MONO);
  EXPECT_EQ(seen[2].hardwareModel, D3DCOLOR_RGB);
  EXPECT_EQ(seen[2].zDepths, DWORD(DDBD_16 | DDBD_24 | DDBD_32));

  Exclusive(640, 480, 16);
  LPDIRECTDRAWSURFACE front = nullptr;
  ASSERT_EQ(Chain(1, 0, &front), DD_OK);
  LPDIRECTDRAWSURFACE back = BackOf(front);
  LPDIRECT3DDEVICE2 device = nullptr;
  // The buffer qualifies because Chain asks for DDSCAPS_3DDEVICE and it lies in video memory.
  ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, back, &device), D3D_OK);
  EXPECT_EQ(DeviceType(device), sMachine::sDevice3D::kHal);
  int formats = 0;
  device->EnumTextureFormats(CountFormat, &formats);
  EXPECT_EQ(formats, 4);
  device->Release();

  // Hardware draws only into video memory.
  LPDIRECTDRAWSURFACE system = nullptr;
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = desc.dwHeight = 16;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
  ASSERT_EQ(dd->CreateSurface(&desc, &system, nullptr), DD_OK);
  EXPECT_NE(d3d->CreateDevice(IID_IDirect3DHALDevice, system, &device), D3D_OK);
  // The same surface that hardware refused is good enough for the software device.
  ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, system, &device), D3D_OK);
  EXPECT_EQ(DeviceType(device), sMachine::sDevice3D::kRgb);
  device->Release();
  // Entry 1 is the RGB device. The call that just succeeded now fails with the same arguments, so
  // only this switch can be the cause.
  Machine().devices3D[1].createFails = true;
  EXPECT_NE(d3d->CreateDevice(IID_IDirect3DRGBDevice, system, &device), D3D_OK);
  system->Release();
  back->Release();
  front->Release();
  d3d->Release();
}

// Source and destination share size and pixel format and differ only in where they live, the usual
// way from system to video memory.
TEST_F(DirectDraw, TexturesLoadFromATextureOfTheSameShape) {
  Exclusive(640, 480, 16);
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = 8;
  desc.dwHeight = 4;
  desc.ddpfPixelFormat = {};
  desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
  desc.ddpfPixelFormat.dwRGBBitCount = 16;
  desc.ddpfPixelFormat.dwRBitMask = 0xF800;
  desc.ddpfPixelFormat.dwGBitMask = 0x07E0;
  desc.ddpfPixelFormat.dwBBitMask = 0x001F;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
  LPDIRECTDRAWSURFACE from = nullptr, to = nullptr, plain = nullptr;
  ASSERT_EQ(dd->CreateSurface(&desc, &from, nullptr), DD_OK);
  // The rest of the description is reused, which keeps the two shapes equal.
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD;
  ASSERT_EQ(dd->CreateSurface(&desc, &to, nullptr), DD_OK);
  ASSERT_EQ(Plain(8, 4, DDSCAPS_OFFSCREENPLAIN, &plain), DD_OK);
  Poke(from, 0x5A);

  LPDIRECT3DTEXTURE2 fromTexture = nullptr, toTexture = nullptr, none = nullptr;
  ASSERT_EQ(from->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&fromTexture)),
            S_OK);
  ASSERT_EQ(to->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&toTexture)), S_OK);
  // Without DDSCAPS_TEXTURE a surface has no texture interface. The pointer none gets no reference
  // and needs no release.
  EXPECT_EQ(plain->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&none)),
            E_NOINTERFACE);
  ASSERT_EQ(toTexture->Load(fromTexture), D3D_OK);
  // Poke wrote one byte of a two-byte pixel, so only the low byte is compared.
  EXPECT_EQ(Peek(to) & 0xFF, 0x5A);
  // The texture interfaces hold references of their own, apart from those on the surfaces below.
  fromTexture->Release();
  toTexture->Release();
  plain->Release();
  to->Release();
  from->Release();
}

}  // namespace
