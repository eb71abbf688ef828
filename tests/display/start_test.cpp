// Graphics start-up: the interfaces, the choice of a 3D device, the mode list and its plan.
#include <cstring>
#include <new>

#include "driver_fixture.h"

namespace {

using sDevice3D = sMachine::sDevice3D;

// The name fills both name fields, so the debug text shows it twice, as in <Ramp> <Ramp>. With
// zDepths left at 0 the device offers no Z-buffer depth.
sDevice3D Device(sDevice3D::eType type, const char* name, bool hardware, uint32_t zDepths = 0) {
  return {type, name, name, hardware, zDepths, sMachine::kDepth16, {kFormat565}};
}

using StartGraphicsTest = DriverTest;

TEST_F(StartGraphicsTest, OpensTheInterfacesAndNamesThemInTheDebugText) {
  const std::string text = DebugTextOf([] { StartGraphics(); });
  EXPECT_NE(DirectDraw1, nullptr);
  EXPECT_NE(DirectDraw2, nullptr);
  EXPECT_NE(Direct3D, nullptr);
  // StartGraphics picks a device but does not create it; the object comes with a SetMode that asks
  // for Direct3D.
  EXPECT_EQ(Device3D, nullptr);
  EXPECT_NE(text.find("d3d selected <Direct3D HAL>\nInfo:\nWindow "), std::string::npos) << text;
  EXPECT_NE(text.find("\ndd1 "), std::string::npos);
  EXPECT_NE(text.find("\nd3d "), std::string::npos);

  ReleaseGraphics();
  ReleaseGraphics();  // a second time finds nothing to release
  EXPECT_EQ(DirectDraw1, nullptr);
  EXPECT_EQ(DirectDraw2, nullptr);
  EXPECT_EQ(Direct3D, nullptr);
}

TEST_F(StartGraphicsTest, TakesTheFirstHardwareDeviceElseTheLastSoftwareOneThatIsNotRamp) {
  struct sCase {
    std::vector<sDevice3D> devices;
    const char* chosen;
    const char* neverSeen;
  };
  // A hardware device wins and ends the search, so the RGB device after HAL is not even named.
  // Among software devices a later one replaces an earlier one, which gives MMX over RGB, but a
  // Ramp replaces neither an RGB nor an earlier Ramp. It is still taken when nothing better is
  // there. An empty list leaves the name null.
  const sCase cases[] = {
      {{Device(sDevice3D::kRamp, "Ramp", false), Device(sDevice3D::kRgb, "RGB", false),
        Device(sDevice3D::kMmx, "MMX", false)},
       "MMX",
       nullptr},
      {{Device(sDevice3D::kHal, "HAL", true), Device(sDevice3D::kRgb, "RGB", false)},
       "HAL",
       "<RGB>"},
      {{Device(sDevice3D::kRgb, "RGB", false), Device(sDevice3D::kRamp, "Ramp", false)},
       "RGB",
       nullptr},
      {{Device(sDevice3D::kRamp, "Ramp", false), Device(sDevice3D::kRamp, "Ramp2", false)},
       "Ramp",
       nullptr},
      {{}, nullptr, nullptr},
  };
  for (const sCase& c : cases) {
    Machine().devices3D = c.devices;
    const std::string text = DebugTextOf([] { StartGraphics(); });
    if (c.chosen) {
      ASSERT_NE(ChosenDeviceName, nullptr);
      EXPECT_STREQ(ChosenDeviceName, c.chosen);
    } else {
      EXPECT_EQ(ChosenDeviceName, nullptr);
      EXPECT_NE(text.find("d3d selected <(NULL)>"), std::string::npos) << text;
    }
    if (c.neverSeen) { EXPECT_EQ(text.find(c.neverSeen), std::string::npos) << text; }
    ReleaseGraphics();
  }
}

TEST_F(StartGraphicsTest, EveryDeviceReportedIsNamedInTheDebugText) {
  Machine().devices3D = {Device(sDevice3D::kRamp, "Ramp", false),
                         Device(sDevice3D::kHal, "HAL", true)};
  const std::string text = DebugTextOf([] { StartGraphics(); });
  EXPECT_NE(text.find("d3d device <Ramp> <Ramp>\nd3d device <HAL> <HAL>\nd3d selected <HAL>"),
            std::string::npos)
      << text;
  // The hardware description is the one kept, for its Z-buffer depths.
  EXPECT_EQ(ChosenDeviceDesc.dcmColorModel, D3DCOLOR_RGB);
  ReleaseGraphics();
}

TEST(StartGraphicsFailure, EndsTheProcessWithItsMessage) {
  // A failure here ends the whole process, so each case runs in a child process started by
  // EXPECT_EXIT. The fault is set there and is gone with it, so the parent needs no reset between
  // rounds. The threadsafe style starts the test program anew for each child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct sCase {
    // A pointer to member names the fault, so one loop can switch on a different flag in each
    // round.
    bool sMachine::*fault;
    const char* message;
  };
  const sCase cases[] = {
      {&sMachine::directDrawCreateFails, "No Direct Draw V5.0 or later installed!"},
      {&sMachine::exclusiveModeRefused, "Could not get exclusive Direct Draw access"},
      {&sMachine::noDirectDraw2, "No Direct Draw V5.0 or later installed!"},
      {&sMachine::noDirect3D, "No Direct 3D found"},
  };
  for (const sCase& c : cases) {
    EXPECT_EXIT(
        {
          ResetMachine();
          Machine().*c.fault = true;
          WindowHandle = reinterpret_cast<HWND>(1);
          StartGraphics();
        },
        testing::ExitedWithCode(1), c.message);
  }
}

using ModePlan = DriverTest;

TEST_F(ModePlan, PlansBackBuffersZBufferAndMemoryForEveryMode) {
  Machine().screenModes = {{640, 480, kFormatIndex8},
                           {1280, 1024, kFormatX888},
                           {1280, 1024, kFormat565},
                           {1600, 1200, kFormatX888}};
  StartGraphics();
  const std::string text = DebugTextOf([this] { driver = new sWinDriver; });
  EXPECT_EQ(text,
            "Mode 0640 x 0480, 08 (Index 8), 000 Hz, 2 backbuffers,  6692 kytes left, ZBuffer\n"
            "Mode 1280 x 1024, 32 (8888-32), 000 Hz, 0 backbuffers,   512 kytes left, ZBuffer\n"
            "Mode 1280 x 1024, 16 (0565-16), 000 Hz, 2 backbuffers,   512 kytes left, ZBuffer\n"
            "Mode 1600 x 1200, 32 (8888-32), 000 Hz, 0 backbuffers,   692 kytes left\n");

  struct sPlan {
    int32_t backBuffers, backBuffers3D;
    bool zBuffer;
    int32_t memoryLeft;
  };
  // Front, back and Z-buffer share 8388608 bytes, the Z-buffer at two bytes a pixel. Mode 0 uses 3
  // * 307200 + 614400 = 1536000 and leaves 6852608. Mode 2 needs 2621440 a buffer and three fit,
  // so 3D gives up one back buffer for the Z-buffer. Mode 3 takes 7680000 for the front, and the
  // 708608 left cannot hold a Z-buffer of 3840000.
  const sPlan plans[] = {
      {2, 2, true, 6852608}, {0, 0, true, 524288}, {2, 1, true, 524288}, {0, 0, false, 708608}};
  ASSERT_EQ(driver->GetModeCount(), 4);
  for (int32_t i = 0; i < 4; i++) {
    const sDisplayMode& mode = *driver->GetModeInfo(i);
    EXPECT_EQ(mode.backBuffers, plans[i].backBuffers) << i;
    EXPECT_EQ(mode.backBuffers3D, plans[i].backBuffers3D) << i;
    EXPECT_EQ(mode.zBuffer, plans[i].zBuffer) << i;
    EXPECT_EQ(mode.memoryLeft, plans[i].memoryLeft) << i;
    EXPECT_EQ(mode.refreshRate, 0);
    EXPECT_TRUE(mode.direct3D);
  }
  EXPECT_EQ(driver->videoMemory, 8388608);
  EXPECT_STREQ(driver->name, "Primary Display");
  EXPECT_EQ(driver->priority, 10);
  // Constructing the driver is enough to register it: it is found as the display driver and is the
  // active one with no further call.
  EXPECT_EQ(GetDriver(kDriverDisplay, -1), driver);
  EXPECT_EQ(ActiveDisplay.load(), driver);
}

TEST_F(ModePlan, ModesOfNoKindAreLeftOutWithALine) {
  Machine().screenModes = {
      {640, 480, kFormat4444}, {640, 480, kFormat1555}, {640, 480, kFormat888}};
  StartGraphics();
  const std::string text = DebugTextOf([this] { driver = new sWinDriver; });
  // The first of the three modes is dropped and takes no index, so the 1555 mode moves up to 0.
  ASSERT_EQ(driver->GetModeCount(), 2);
  EXPECT_EQ(driver->GetModeInfo(0)->kind, k1555);  // the alpha mask is not looked at
  EXPECT_EQ(driver->GetModeInfo(1)->kind, k0888);
  EXPECT_NE(text.find("\nUnknown Displayformat:00000003 16 : 00000F00 000000F0 0000000F"),
            std::string::npos)
      << text;
}

TEST(KindOfFormat, NamesTheKindOfEachDisplayFormat) {
  struct sCase {
    sPixelFormat format;
    int32_t kind;
  };
  // Display formats are judged more loosely than texture formats: alpha is ignored, so 555 counts
  // as 1555 and X888 as 8888. The colour order still matters: the two formats with red and blue
  // exchanged give -1, and so does 4444.
  const sCase cases[] = {
      {{DDPF_PALETTEINDEXED1, 1, 0, 0, 0, 0}, kMono},
      {{DDPF_PALETTEINDEXED4, 4, 0, 0, 0, 0}, kIndex4},
      {kFormatIndex8, kIndex8},
      {kFormat565, k0565},
      {kFormat555, k1555},
      {kFormat1555, k1555},
      {kFormat888, k0888},
      {kFormatX888, k8888},
      {kFormat8888, k8888},
      {kFormat4444, -1},
      {{DDPF_RGB, 16, 0x001F, 0x07E0, 0xF800, 0}, -1},
      {{DDPF_RGB, 24, 0xFF, 0xFF00, 0xFF0000, 0}, -1},
  };
  for (const sCase& c : cases) {
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof(format);
    format.dwFlags = c.format.flags;
    format.dwRGBBitCount = c.format.bitsPerPixel;
    format.dwRBitMask = c.format.redMask;
    format.dwGBitMask = c.format.greenMask;
    format.dwBBitMask = c.format.blueMask;
    format.dwRGBAlphaBitMask = c.format.alphaMask;
    EXPECT_EQ(KindOfFormat(format), c.kind) << c.format.bitsPerPixel << " " << c.format.redMask;
  }
}

using VideoMemorySize = DriverTest;

TEST_F(VideoMemorySize, AnUnansweredQuestionIsFatal) {
  Machine().availableVidMemFails = true;
  StartGraphics();
  // The driver never finishes; its storage is not on the heap, so nothing leaks.
  alignas(sWinDriver) static unsigned char storage[sizeof(sWinDriver)];
  // Fatal ends the worker in the middle of the constructor. No finished sWinDriver exists in the
  // storage afterwards, so no destructor is due and the fixture's driver pointer is not set. The
  // lambda needs no capture because storage is static.
  EXPECT_EQ(RunOnWorker([] { new (storage) sWinDriver; }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:could not determine video memory size\n");
}

}  // namespace
