// SetDisplayMode: the flip chain and its fallbacks, the Z-buffer, the 3D objects, the pointer
// surfaces, and the lock of the back buffer.
#include "driver_fixture.h"

namespace {

using sDevice3D = sMachine::sDevice3D;

constexpr uint32_t kFrame = 640 * 480;  // bytes of a 640 x 480 8-bit buffer

using SetDisplayMode = DriverTest;

TEST_F(SetDisplayMode, BuildsTheChainAsked) {
  Start();
  const std::string text = DebugTextOf([this] { SetMode(640, 480, kIndex8, 2); });
  // Searching backwards from position 0 can match just at the very start, so this is a starts-with
  // test; what follows "dd2: " is left open.
  EXPECT_EQ(text.rfind("Mode 0640 x 0480, 08, 000 Hz, 2 backbuffers,     0 kytes left\ndd2: ", 0),
            0u)
      << text;
  EXPECT_EQ(DirectDrawCensus().primaries, 1);
  EXPECT_EQ(DirectDrawCensus().backBuffers, 2);
  EXPECT_EQ(driver->currentMode.backBuffers, 2);
  EXPECT_EQ(driver->GetKind(), kIndex8);
  EXPECT_NE(driver->back, nullptr);
  EXPECT_FALSE(driver->locked);
  int32_t width, height, bits;
  NullDisplayMode(width, height, bits);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(bits, 8);
}

TEST_F(SetDisplayMode, FallsBackToFewerBackBuffersAndThenToSystemMemory) {
  struct sCase {
    uint32_t videoMemory;
    int32_t backBuffers;
    int32_t errorLines;
    bool backInVideoMemory;
  };
  // The front and each back buffer take 307200 bytes of video memory. Three frames hold the chain
  // as asked. With two, the request for two back buffers fails and one is tried. With one, both
  // requests fail and the back buffer goes to system memory, while the count is reported as 0.
  const sCase cases[] = {
      {3 * kFrame, 2, 0, true},
      {2 * kFrame, 1, 1, true},
      {kFrame, 0, 2, false},
  };
  for (const sCase& c : cases) {
    ResetMachine();
    Machine().videoMemory = c.videoMemory;
    Start();
    sDisplayMode mode;
    const std::string text = DebugTextOf([&] { mode = SetMode(640, 480, kIndex8, 2); });
    EXPECT_EQ(mode.backBuffers, c.backBuffers);
    EXPECT_EQ(driver->currentMode.backBuffers, c.backBuffers);
    int32_t lines = 0;
    // Each failed attempt leaves one dderr line. The first search wants this exact code; the later
    // ones count a dderr line with whatever code, so an unexpected failure after the first also
    // changes the count.
    for (size_t at = text.find("dderr 88760008 8\n"); at != std::string::npos;
         at = text.find("dderr ", at + 1))
      lines++;
    EXPECT_EQ(lines, c.errorLines) << text;
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    driver->back->GetSurfaceDesc(&desc);
    EXPECT_EQ((desc.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0, c.backInVideoMemory);

    // However the chain came about, a frame is drawn and flipped the same way.
    driver->BeginFrame(nullptr);
    driver->PutPixel(9, 1, 1);
    driver->Flip();
    sNullFrame frame;
    ASSERT_TRUE(NullShownFrame(frame));
    EXPECT_EQ(frame.Pixel(1, 1), 9u);
    // The driver is deleted before the interfaces it works on are released, and the pointer is
    // cleared so that nothing uses it again. The next round can then start with its own amount of
    // video memory.
    delete driver;
    driver = nullptr;
    ReleaseGraphics();
    NullResetVideo();
  }
}

TEST_F(SetDisplayMode, WithoutAnyChainIsFatal) {
  // One byte less than a single 8-bit frame, so even the front buffer does not fit, and moving the
  // back buffer to system memory cannot help.
  Machine().videoMemory = kFrame - 1;
  Start();
  EXPECT_EQ(RunOnWorker([this] { SetMode(640, 480, kIndex8, 2); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:Could not create display surfaces\n");
}

TEST_F(SetDisplayMode, MoreThanTwoBackBuffersIsAnAssertionBeforeAnythingIsReleased) {
  StartMode(640, 480, kIndex8);
  LPDIRECTDRAWSURFACE back = driver->back;
  EXPECT_EQ(RunOnWorker([this] { SetMode(640, 480, kIndex8, 3); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 1071, file system\n");
  EXPECT_EQ(driver->back, back);
  EXPECT_EQ(DirectDrawCensus().primaries, 1);
}

TEST_F(SetDisplayMode, TakesTheDeepestZBufferTheChosenDeviceOffers) {
  struct sCase {
    uint32_t depths;
    DWORD depth;
  };
  const sCase cases[] = {
      {sMachine::kDepth16 | sMachine::kDepth32, 32},
      {sMachine::kDepth16 | sMachine::kDepth24, 24},
      {sMachine::kDepth16, 16},
  };
  for (const sCase& c : cases) {
    ResetMachine();
    Machine().devices3D = {{sDevice3D::kHal,
                            "HAL",
                            "HAL",
                            true,
                            c.depths,
                            sMachine::kDepth16 | sMachine::kDepth32,
                            {kFormat565}}};
    Start();
    SetMode(640, 480, k0565, 2, true);
    ASSERT_NE(driver->zSurface, nullptr);
    DDSURFACEDESC desc = {};
    // DirectDraw goes by dwSize to know which structure it is filling, so it has to be set before
    // the call.
    desc.dwSize = sizeof(desc);
    driver->zSurface->GetSurfaceDesc(&desc);
    EXPECT_EQ(desc.dwZBufferBitDepth, c.depth);
    delete driver;
    driver = nullptr;
    ReleaseGraphics();
  }
}

TEST_F(SetDisplayMode, ZBufferFailures) {
  struct sCase {
    bool softwareDevice;
    uint32_t refusedCaps;
    const char* message;
  };
  const sCase cases[] = {
      {true, 0, "Fatal:no z buffer\n"},
      {false, DDSCAPS_ZBUFFER, "Fatal:could not allocate Z-Buffer\n"},
  };
  for (const sCase& c : cases) {
    ResetMachine();
    // The pop_back relies on the hardware device being last in the default list. The device that
    // remains has no usable Z-buffer depth, which is one failure; in the other case a depth is
    // found but the surface itself is refused.
    if (c.softwareDevice) Machine().devices3D.pop_back();  // no HAL: the RGB device is chosen
    Machine().refusedSurfaceCaps = c.refusedCaps;
    Start();
    EXPECT_EQ(RunOnWorker([this] { SetMode(640, 480, k0565, 2, true); }), kFatalExitCode);
    EXPECT_STREQ(PendingMessage, c.message);
    delete driver;
    driver = nullptr;
    ReleaseGraphics();
  }
}

TEST_F(SetDisplayMode, Direct3DBringsDeviceViewportMaterialsAndTheTextureFormats) {
  Machine().devices3D = {{sDevice3D::kHal,
                          "HAL",
                          "HAL",
                          true,
                          sMachine::kDepth16,
                          sMachine::kDepth16,
                          {kFormat565, kFormat1555, kFormat4444}}};
  Start();
  const std::string text = DebugTextOf([this] { SetMode(640, 480, k0565, 2, false, true); });
  // There is one digit for each kind, in the order of TextureFormats; the three ones stand for the
  // 565, 1555 and 4444 formats given to the device.
  EXPECT_NE(text.find("Texture formats found:00011100\n"), std::string::npos) << text;
  ASSERT_NE(Device3D, nullptr);
  EXPECT_EQ(DeviceType(Device3D), sDevice3D::kHal);
  EXPECT_NE(Viewport3D, nullptr);
  EXPECT_NE(FrontMaterial, nullptr);
  EXPECT_NE(BackMaterial, nullptr);
  EXPECT_NE(FrontMaterialHandle, BackMaterialHandle);
  EXPECT_TRUE(TextureFormats[k0565].offered);
  EXPECT_EQ(TextureFormats[k4444].format.dwRGBAlphaBitMask, 0xF000u);
  EXPECT_FALSE(TextureFormats[k8888].offered);
  // Neither state is expected to be 99, so a first GetRenderState that wrote nothing would be
  // noticed. ZENABLE being FALSE goes with a mode that was set without a Z-buffer.
  DWORD state = 99;
  Device3D->GetRenderState(D3DRENDERSTATE_SHADEMODE, &state);
  EXPECT_EQ(state, DWORD(D3DSHADE_FLAT));
  Device3D->GetRenderState(D3DRENDERSTATE_ZENABLE, &state);
  EXPECT_EQ(state, DWORD(FALSE));
}

// A texture format stands for a kind only with the kind's layout, alpha mask included: 555 is
// no 1555, 32-bit RGB without alpha no 8888.
TEST_F(SetDisplayMode, TextureFormatsNeedTheLayoutOfTheirKind) {
  // The first format puts alpha on bit 0, inside the blue mask, and the second has red and blue
  // exchanged. The bit count alone would accept both, so the masks have to be compared.
  constexpr sPixelFormat kWrongAlpha1555 = {kRgbAlpha, 16, 0x7C00, 0x03E0, 0x001F, 0x0001};
  constexpr sPixelFormat kBgr565 = {DDPF_RGB, 16, 0x001F, 0x07E0, 0xF800, 0};
  Machine().devices3D = {
      {sDevice3D::kHal,
       "HAL",
       "HAL",
       true,
       sMachine::kDepth16,
       sMachine::kDepth16,
       {kFormat555, kWrongAlpha1555, kFormatX888, kBgr565, kFormat888, kFormat4444}}};
  Start();
  SetMode(640, 480, k0565, 2, false, true);
  ASSERT_NE(Device3D, nullptr);
  // Six formats are offered and two fit, 4444 and 888. The other four differ from the nearest kind
  // in their alpha mask or in the order of the colours.
  const bool offered[kKindCount] = {false, false, false, false, false, true, true, false};
  for (int32_t kind = 0; kind < kKindCount; kind++)
    EXPECT_EQ(TextureFormats[kind].offered, offered[kind]) << KindNames[kind];
  EXPECT_EQ(TextureFormats[k0888].format.dwRGBBitCount, 24u);
}

TEST_F(SetDisplayMode, An8BitChainGetsTheSoftwareDeviceWhenHardwareCannotDrawIt) {
  // StartGraphics names a hardware device as its choice for the default machine, but the device
  // made for the chain also depends on the chain's pixel size.
  Start();
  SetMode(640, 480, kIndex8, 2, false, true);
  ASSERT_NE(Device3D, nullptr);
  EXPECT_EQ(DeviceType(Device3D), sDevice3D::kRgb);
}

TEST_F(SetDisplayMode, WithoutDirect3DThereAreNo3DObjects) {
  Start();
  const std::string text = DebugTextOf([this] { SetMode(640, 480, k0565); });
  EXPECT_EQ(text.find("Texture formats found:"), std::string::npos);
  EXPECT_EQ(Device3D, nullptr);
  EXPECT_EQ(Viewport3D, nullptr);
  EXPECT_EQ(FrontMaterial, nullptr);
  // Counts are not negative, so a sum of zero means that neither kind of object exists.
  EXPECT_EQ(DirectDrawCensus().devices + DirectDrawCensus().materials, 0);
}

TEST_F(SetDisplayMode, Direct3DFailuresAreFatal) {
  struct sCase {
    void (*fault)(sMachine&);
    const char* message;
  };
  // Adding the viewport and making it current report the same text, so that message alone does not
  // tell the two failures apart. With materialsBeforeFailure at 1 the front material succeeds and
  // the back one fails, which gives the second material message.
  const sCase cases[] = {
      {[](sMachine& m) {
         for (sDevice3D& device : m.devices3D) device.createFails = true;
       },
       "Fatal:sWinDriver::SetDisplayMode(): no 3d device\n"},
      {[](sMachine& m) { m.createViewportFails = true; },
       "Fatal:sWinDriver::SetDisplayMode(): no viewport\n"},
      {[](sMachine& m) { m.addViewportFails = true; },
       "Fatal:sWinDriver::SetDisplayMode(): could not add viewport\n"},
      {[](sMachine& m) { m.setViewportFails = true; },
       "Fatal:sWinDriver::SetDisplayMode(): could not set viewport\n"},
      {[](sMachine& m) { m.setCurrentViewportFails = true; },
       "Fatal:sWinDriver::SetDisplayMode(): could not add viewport\n"},
      {[](sMachine& m) { m.materialsBeforeFailure = 0; },
       "Fatal:sWinDriver::SetDisplayMode(): no material\n"},
      {[](sMachine& m) { m.materialsBeforeFailure = 1; },
       "Fatal:sWinDriver::SetDisplayMode(): no material (back)\n"},
  };
  for (const sCase& c : cases) {
    ResetMachine();
    // The fault goes in after ResetMachine, which would undo it, and before Start, so that the
    // driver is built on the faulty machine.
    c.fault(Machine());
    Start();
    EXPECT_EQ(RunOnWorker([this] { SetMode(640, 480, k0565, 2, false, true); }), kFatalExitCode);
    EXPECT_STREQ(PendingMessage, c.message);
    delete driver;
    driver = nullptr;
    ReleaseGraphics();
  }
}

TEST_F(SetDisplayMode, ASecondCallLeavesOneOfEverything) {
  Start();
  // The second call asks for the same as the first, so the counts of a single mode must come out.
  // Higher numbers would mean that old objects stayed alive when their replacements were made.
  SetMode(640, 480, k0565, 2, true, true);
  SetMode(640, 480, k0565, 2, true, true);
  const sDirectDrawCensus census = DirectDrawCensus();
  EXPECT_EQ(census.primaries, 1);
  EXPECT_EQ(census.backBuffers, 2);
  EXPECT_EQ(census.zBuffers, 1);
  EXPECT_EQ(census.offscreen, 4);  // the pointer and its three saved backgrounds
  EXPECT_EQ(census.devices, 1);
  EXPECT_EQ(census.viewports, 1);
  EXPECT_EQ(census.materials, 2);
}

TEST_F(SetDisplayMode, PointerSurfacesFailAsAssertions) {
  struct sCase {
    int32_t surfacesBefore;
    const char* message;
  };
  // The chain, then the pointer, then its three backgrounds.
  const sCase cases[] = {{1, "Fatal:Assertion in line 1516, file system\n"},
                         {3, "Fatal:Assertion in line 1521, file system\n"}};
  for (const sCase& c : cases) {
    ResetMachine();
    Start();
    // This is set after Start so that the count covers the surfaces of SetMode. The chain is made
    // by one call, so 1 lets it through and stops at the pointer; 3 lets through the chain, the
    // pointer and one background and stops at the second background.
    Machine().surfacesBeforeFailure = c.surfacesBefore;
    EXPECT_EQ(RunOnWorker([this] { SetMode(640, 480, kIndex8); }), kFatalExitCode);
    EXPECT_STREQ(PendingMessage, c.message);
    delete driver;
    driver = nullptr;
    ReleaseGraphics();
  }
}

// The pixel of the pointer image.
uint32_t PointerPixel(LPDIRECTDRAWSURFACE pointer, int32_t x, int32_t y) {
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  EXPECT_EQ(pointer->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  const int32_t bytes = int32_t(desc.ddpfPixelFormat.dwRGBBitCount / 8);
  // Rows are lPitch bytes apart, which may be more than width times pixel size. The bytes are put
  // together lowest first, so CD AB in memory reads as 0xABCD, and the same code serves one to
  // four bytes.
  const uint8_t* p = static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * bytes;
  uint32_t value = 0;
  for (int32_t i = 0; i < bytes; i++) value |= uint32_t(p[i]) << (8 * i);
  pointer->Unlock(desc.lpSurface);
  return value;
}

TEST_F(SetDisplayMode, ThePointerImageInEveryPixelSize) {
  struct sCase {
    int32_t kind;
    uint32_t inside, outline;
  };
  const sCase cases[] = {
      {kIndex8, 0xFF, 1}, {k0565, 0xFFFF, 1}, {k0888, 0xFFFFFF, 1}, {k8888, 0xFFFFFFFF, 1}};
  Machine().screenModes.push_back({640, 480, kFormat888});
  Start();
  for (const sCase& c : cases) {
    SetMode(640, 480, c.kind);
    LPDIRECTDRAWSURFACE pointer = driver->pointerSurface;
    EXPECT_EQ(PointerPixel(pointer, 1, 1), c.inside) << c.kind;
    EXPECT_EQ(PointerPixel(pointer, 0, 0), c.outline) << c.kind;
    EXPECT_EQ(PointerPixel(pointer, 7, 0), c.outline) << c.kind;
    EXPECT_EQ(PointerPixel(pointer, 8, 0), 0u) << c.kind;
    EXPECT_EQ(PointerPixel(pointer, 3, 6), 0u) << c.kind;  // the hole in row 6
    // Row 12 and column 15 are read in full and hold zero, the transparent value. The outline is 1
    // and not 0, or it would be transparent as well.
    for (int32_t i = 0; i < 16; i++) {
      EXPECT_EQ(PointerPixel(pointer, i, 12), 0u);
      EXPECT_EQ(PointerPixel(pointer, 15, i), 0u);
    }
  }
}

using LockDiscipline = DriverTest;

TEST_F(LockDiscipline, ALockLastsAcrossSoftwareDrawingAndEndsAtTheBlitterFlipAndDebugText) {
  StartMode(640, 480, kIndex8);
  driver->PutPixel(1, 0, 0);
  EXPECT_TRUE(driver->locked);
  // The address is kept to show that Line worked under the same lock. Line draws in software even
  // when it is level, while HLine goes to the blitter, which cannot work on a locked surface.
  void* address = driver->lockDesc.lpSurface;
  driver->Line(2, 0, 1, 5, 1);
  EXPECT_TRUE(driver->locked);
  EXPECT_EQ(driver->lockDesc.lpSurface, address);
  driver->HLine(3, 0, 5, 2);
  EXPECT_FALSE(driver->locked);

  struct sCase {
    const char* what;
    void (*end)(sWinDriver&);
  };
  const sCase ends[] = {
      {"FillRect", [](sWinDriver& d) { d.FillRect(1, 0, 0, 2, 2); }},
      {"VLine", [](sWinDriver& d) { d.VLine(1, 0, 0, 2); }},
      {"Flip", [](sWinDriver& d) { d.Flip(); }},
      {"UnlockBitmap", [](sWinDriver& d) { d.UnlockBitmap(); }},
      {"DebugOut", [](sWinDriver&) { DebugOut("text while drawing\n"); }},
  };
  for (const sCase& c : ends) {
    sBitmap screen;
    driver->LockBitmap(screen);
    // Each case needs a live lock to begin with, or the check after the call would pass without
    // the call having ended anything.
    ASSERT_TRUE(driver->locked) << c.what;
    c.end(*driver);
    EXPECT_FALSE(driver->locked) << c.what;
    // The surface itself is unlocked as well: the blitter can use it.
    EXPECT_EQ(driver->FillRect(0, 0, 0, 1, 1), DD_OK) << c.what;
  }
}

TEST_F(LockDiscipline, ASurfaceLostAtTheLockIsRestoredAndLockedAgain) {
  StartMode(640, 480, kIndex8);
  Machine().locksLost = 1;
  driver->PutPixel(5, 3, 3);
  EXPECT_TRUE(driver->locked);
  EXPECT_EQ(BackPixel(3, 3), 5u);

  // Lost twice over: nothing is drawn, and the bitmap handed out is not the screen.
  driver->UnlockBack();
  Machine().locksLost = 2;
  driver->PutPixel(6, 3, 3);
  EXPECT_FALSE(driver->locked);
  // The failed attempts above used up the losses, so they are set again. LockBitmap still returns
  // a 640 by 480 bitmap the caller can draw into; the fill ends up elsewhere, and the back buffer
  // keeps its 5 and its 0.
  Machine().locksLost = 2;
  sBitmap screen;
  driver->LockBitmap(screen);
  EXPECT_FALSE(driver->locked);
  EXPECT_EQ(screen.width, 640);
  EXPECT_EQ(screen.height, 480);
  screen.Fill(0x77);
  EXPECT_EQ(BackPixel(3, 3), 5u);
  EXPECT_EQ(BackPixel(100, 100), 0u);
}

TEST_F(LockDiscipline, ASurfaceLostAtTheUnlockEndsUnlocked) {
  StartMode(640, 480, kIndex8);
  driver->PutPixel(5, 3, 3);
  Machine().unlocksLost = 1;
  driver->UnlockBack();
  EXPECT_FALSE(driver->locked);
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  // The flag is the driver's own record. Locking the surface directly shows that the surface
  // agrees with it, and the Unlock that follows ends this extra lock.
  EXPECT_EQ(driver->back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  driver->back->Unlock(desc.lpSurface);
}

TEST_F(LockDiscipline, AnUnlockThatCannotBeMadeGoodIsFatalOnce) {
  StartMode(640, 480, kIndex8);
  driver->PutPixel(5, 3, 3);
  Machine().unlocksLost = 1;
  // The unlock is lost and the restore that would repair it fails as well, which leaves the fatal
  // error. The locked mark has to be dropped before Fatal runs, or DebugOut would come back to the
  // same failing unlock and hide the message.
  Machine().restoreFails = true;
  // Fatal writes its text through DebugOut, which must not try the unlock again.
  EXPECT_EQ(RunOnWorker([this] { driver->UnlockBack(); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:could not unlock buffer\n");
  EXPECT_FALSE(driver->locked);
  // Restoring works again from here, so the surface is made usable before the test ends.
  Machine().restoreFails = false;
  driver->back->Restore();
}

TEST_F(LockDiscipline, AFatalErrorWhileLockedShowsItsOwnMessage) {
  StartMode(640, 480, kIndex8);
  driver->PutPixel(5, 3, 3);
  ASSERT_TRUE(driver->locked);
  // Fatal gives the screen back before it writes its text; the lock must end first.
  EXPECT_EQ(RunOnWorker([] { Fatal("the real reason"); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:the real reason\n");
  EXPECT_FALSE(driver->locked);
}

}  // namespace
