// The frame cycle and the simple drawing operations: Flip with its palette and pointer, the
// clip rectangle applied to every call, and Line.
#include <algorithm>
#include <cstdlib>

#include "driver_fixture.h"

namespace {

using Frame = DriverTest;

sColor Palette[256];

// Each colour channel is worked out from the entry's number, so a test can tell from one value
// which entry and which fill it came from. With shift 3, entry 200 becomes 203, 55, 203 and 255.
// The sums wrap at a byte: entry 255 gets red 2.
void FillPalette(uint8_t shift) {
  for (int i = 0; i < 256; i++)
    Palette[i] = {uint8_t(i + shift), uint8_t(255 - i), uint8_t(i ^ shift), 255};
}

// SetPalette comes in the middle of the frame and Flip is what carries it out: the pending mark is
// gone afterwards. The fourth byte goes in as 255 and reaches the screen as 0.
TEST_F(Frame, APendingPaletteReachesTheScreenWithTheFlippedFrame) {
  StartMode(640, 480, kIndex8);
  FillPalette(3);
  driver->BeginFrame(nullptr);
  driver->SetPalette(Palette);
  driver->PutPixel(200, 10, 20);
  driver->Flip();
  EXPECT_FALSE(driver->palettePending);
  sNullFrame frame;
  ASSERT_TRUE(NullShownFrame(frame));
  EXPECT_EQ(frame.number, 1);  // frame and palette together, in one showing
  EXPECT_EQ(frame.Pixel(10, 20), 200u);
  EXPECT_EQ(frame.palette[200][0], 203);
  EXPECT_EQ(frame.palette[200][1], 55);
  EXPECT_EQ(frame.palette[200][3], 0);  // flags
  EXPECT_EQ(DirectDrawCensus().palettes, 1);

  // Every change is a new palette object; the old one goes.
  FillPalette(9);
  driver->SetPalette(Palette);
  driver->Flip();
  ASSERT_TRUE(NullShownFrame(frame));
  EXPECT_EQ(frame.palette[1][0], 10);
  EXPECT_EQ(DirectDrawCensus().palettes, 1);
}

TEST_F(Frame, AFailedPaletteLeavesTheScreenItsColours) {
  StartMode(640, 480, kIndex8);
  FillPalette(3);
  driver->SetPalette(Palette);
  driver->Flip();
  // No further palette can be made, so the Flip below fails to build one. It drops the request
  // instead of keeping it pending, and the screen keeps the first palette: entry 1 is still 1 + 3
  // = 4, not 1 + 100 = 101.
  Machine().palettesBeforeFailure = 0;
  FillPalette(100);
  driver->SetPalette(Palette);
  driver->Flip();
  EXPECT_FALSE(driver->palettePending);
  EXPECT_EQ(DisplayPalette, nullptr);
  sNullFrame frame;
  ASSERT_TRUE(NullShownFrame(frame));
  EXPECT_EQ(frame.palette[1][0], 4);
}

// In a 16-bit mode Flip makes no palette object and leaves the request pending. LockBitmap still
// passes the colours on to whoever draws into the bitmap: entry 7 has red 7 + 3 = 10.
TEST_F(Frame, OutsideIndex8APaletteStaysPendingAndGoesWithTheLockedBitmap) {
  StartMode(640, 480, k0565);
  FillPalette(3);
  driver->SetPalette(Palette);
  driver->Flip();
  EXPECT_TRUE(driver->palettePending);
  EXPECT_EQ(DirectDrawCensus().palettes, 0);
  sBitmap screen;
  driver->LockBitmap(screen);
  EXPECT_EQ(screen.paletteCount, 256);
  EXPECT_EQ(screen.palette[7].r, 10);
  EXPECT_EQ(screen.kind, k0565);
  EXPECT_EQ(screen.pitch[0], driver->lockDesc.lPitch);
  driver->UnlockBitmap();
}

TEST_F(Frame, TheBufferIndexCountsTheBackBuffersRound) {
  struct sCase {
    uint32_t videoMemory;  // decides how many back buffers the chain gets
    std::vector<int32_t> indices;
  };
  const uint32_t frame = 640 * 480;
  // The front buffer takes one frame of memory and each back buffer another. Three frames give a
  // ring of three, so the index after each Flip runs 1, 2, 0, 1; two give 1, 0, 1, 0. With room
  // for the front alone the index stays 0.
  const sCase cases[] = {{3 * frame, {1, 2, 0, 1}}, {2 * frame, {1, 0, 1, 0}}, {frame, {0, 0, 0}}};
  for (const sCase& c : cases) {
    ResetMachine();
    Machine().videoMemory = c.videoMemory;
    StartMode(640, 480, kIndex8);
    std::vector<int32_t> seen;
    for (size_t i = 0; i < c.indices.size(); i++) {
      driver->BeginFrame(nullptr);
      driver->Flip();
      seen.push_back(driver->GetBufferIndex());
    }
    EXPECT_EQ(seen, c.indices);
    delete driver;
    driver = nullptr;
    ReleaseGraphics();
  }
}

TEST_F(Frame, FlipWaitsForTheNewFrameToShow) {
  StartMode(640, 480, kIndex8);
  for (int i = 1; i <= 3; i++) {
    driver->BeginFrame(nullptr);
    driver->FillRect(uint32_t(i), 0, 0, 640, 480);
    // The shown frame is read straight after Flip with no wait in the test, so a Flip that
    // returned early would give the previous number and colour.
    driver->Flip();
    sNullFrame frame;
    ASSERT_TRUE(NullShownFrame(frame));
    EXPECT_EQ(frame.number, i);
    EXPECT_EQ(frame.Pixel(639, 479), uint32_t(i));
    EXPECT_FALSE(driver->locked);
  }
}

TEST_F(Frame, BeginFrameAndFlipCheckTheirUse) {
  Start();
  EXPECT_EQ(RunOnWorker([this] { driver->Flip(); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 1362, file system\n");
  sBitmap target;
  EXPECT_EQ(RunOnWorker([&] { driver->BeginFrame(&target); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 1355, file system\n");
}

TEST_F(Frame, ThePointerIsDrawnCutAtTheEdgesAndTakenOutOfItsOwnBuffer) {
  StartMode(640, 480, k0565);
  // The 16 by 16 image at 630, 470 has 640 - 630 = 10 columns and 480 - 470 = 10 rows on the
  // screen, and the saved background has just that size. Column 8 of the image's top row is
  // transparent, so the pixel at 638 keeps the fill.
  driver->SetPointer(true, 630, 470);
  driver->BeginFrame(nullptr);
  driver->FillRect(0x1234, 0, 0, 640, 480);
  driver->Flip();
  sNullFrame frame;
  ASSERT_TRUE(NullShownFrame(frame));
  EXPECT_EQ(frame.Pixel(630, 470), 0x0001u);  // outline
  EXPECT_EQ(frame.Pixel(631, 471), 0xFFFFu);  // inside
  EXPECT_EQ(frame.Pixel(638, 470), 0x1234u);  // transparent part of the image
  EXPECT_EQ(frame.Pixel(629, 470), 0x1234u);
  const sRect& area = driver->saveRects[0];
  EXPECT_EQ(area.x1 - area.x0, 10);
  EXPECT_EQ(area.y1 - area.y0, 10);

  // Two frames on, the first buffer is back, and BeginFrame gives it its background again.
  driver->SetPointer(true, 640, 10);  // entirely off the screen: nothing drawn
  // With three buffers in the ring, two more flips bring the next BeginFrame back to the buffer
  // that was shown with the pointer. Its background can be put back no earlier, because the frames
  // in between are drawn in the other two buffers.
  for (int i = 0; i < 2; i++) {
    driver->BeginFrame(nullptr);
    driver->Flip();
  }
  driver->BeginFrame(nullptr);
  EXPECT_EQ(BackPixel(630, 470), 0x1234u);
  EXPECT_EQ(BackPixel(631, 471), 0x1234u);
  EXPECT_FALSE(driver->saved[0] || driver->saved[1] || driver->saved[2]);
}

TEST_F(Frame, WithNoSpareBackBufferEachOfTheTwoBuffersKeepsItsOwnBackground) {
  Machine().videoMemory = 640 * 480 * 2;  // only the front fits: backBuffers 0
  StartMode(640, 480, k0565);
  ASSERT_EQ(driver->currentMode.backBuffers, 0);
  // Buffer A gets 0x1111 under the pointer at (0, 0), buffer B 0x2222 under it at (100, 100).
  driver->SetPointer(true, 0, 0);
  driver->BeginFrame(nullptr);
  driver->FillRect(0x1111, 0, 0, 640, 480);
  driver->Flip();
  driver->SetPointer(true, 100, 100);
  driver->BeginFrame(nullptr);
  driver->FillRect(0x2222, 0, 0, 640, 480);
  driver->Flip();
  // Back in buffer A: its own background comes back, not buffer B's.
  driver->BeginFrame(nullptr);
  // Pixel 1, 1 lay under the pointer in buffer A, so 0x1111 means its background was put back.
  // Pixel 101, 101 would read 0x2222 if the background saved from buffer B had been written here.
  EXPECT_EQ(BackPixel(1, 1), 0x1111u);
  EXPECT_EQ(BackPixel(101, 101), 0x1111u);
}

TEST_F(Frame, BeginFrameEndsTheClip) {
  StartMode(640, 480, kIndex8);
  const sRect clip = {10, 10, 20, 20};
  driver->SetClip(&clip);
  driver->Flip();
  driver->BeginFrame(nullptr);
  // Row 30 lies below the clip, which ends before row 20, so a clip left over from the last frame
  // would give no pixels. Both ends of HLine count: 0 to 100 is 101 pixels.
  driver->HLine(1, 0, 100, 30);
  EXPECT_EQ(LitPixels().size(), 101u);
}

struct sDrawCase {
  const char* what;
  void (*draw)(sWinDriver&);
  Pixels expected;
};

Pixels Row(int32_t x0, int32_t x1, int32_t y) {
  Pixels row;
  for (int32_t x = x0; x <= x1; x++) row.push_back({x, y});
  return row;
}

Pixels Sorted(Pixels pixels) {
  std::sort(pixels.begin(), pixels.end(), [](auto& a, auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  return pixels;
}

// The right and bottom edges are exclusive, as with FrameRect. The rectangle must have at least
// two rows and two columns, or shared pixels would be listed twice; the one-row case therefore
// uses Row. A 10 by 10 outline has 10 + 2 * 8 + 10 = 36 pixels.
Pixels Outline(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Pixels pixels = Row(x0, x1 - 1, y0);
  for (int32_t y = y0 + 1; y < y1 - 1; y++) {
    pixels.push_back({x0, y});
    pixels.push_back({x1 - 1, y});
  }
  Pixels bottom = Row(x0, x1 - 1, y1 - 1);
  pixels.insert(pixels.end(), bottom.begin(), bottom.end());
  return Sorted(pixels);
}

Pixels Block(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Pixels pixels;
  for (int32_t y = y0; y < y1; y++)
    for (int32_t x = x0; x < x1; x++) pixels.push_back({x, y});
  return pixels;
}

TEST_F(Frame, DrawingWithoutAClip) {
  StartMode(640, 480, kIndex8);
  // HLine, VLine and Line include both ends, while FillRect and FrameRect leave out the right and
  // bottom edges. A line from 0, 0 to 3, 1 changes its y just at the last pixel. With no clip set,
  // a FillRect from 630 to 650 is not cut to the screen: it draws nothing, not even the ten
  // columns that would fit.
  const sDrawCase cases[] = {
      {"HLine of one pixel", [](sWinDriver& d) { d.HLine(1, 5, 5, 7); }, {{5, 7}}},
      {"VLine", [](sWinDriver& d) { d.VLine(1, 3, 2, 4); }, {{3, 2}, {3, 3}, {3, 4}}},
      {"FillRect", [](sWinDriver& d) { d.FillRect(1, 2, 3, 4, 5); }, Block(2, 3, 4, 5)},
      {"FillRect of nothing", [](sWinDriver& d) { d.FillRect(1, 4, 3, 4, 5); }, {}},
      {"FrameRect of one row", [](sWinDriver& d) { d.FrameRect(1, 0, 0, 10, 1); }, Row(0, 9, 0)},
      {"FrameRect of two rows", [](sWinDriver& d) { d.FrameRect(1, 0, 0, 10, 2); },
       Outline(0, 0, 10, 2)},
      {"FrameRect", [](sWinDriver& d) { d.FrameRect(1, 0, 0, 10, 10); }, Outline(0, 0, 10, 10)},
      {"FrameRect of no width", [](sWinDriver& d) { d.FrameRect(1, 3, 0, 3, 5); }, {}},
      {"FrameRect of no height", [](sWinDriver& d) { d.FrameRect(1, 0, 4, 9, 4); }, {}},
      {"Line", [](sWinDriver& d) { d.Line(1, 0, 0, 3, 1); }, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {"Line backwards",
       [](sWinDriver& d) { d.Line(1, 3, 1, 0, 0); },
       {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {"Line of one point", [](sWinDriver& d) { d.Line(1, 4, 4, 4, 4); }, {{4, 4}}},
      {"Line upwards",
       [](sWinDriver& d) { d.Line(1, 0, 3, 1, 0); },
       {{1, 0}, {1, 1}, {1, 2}, {0, 3}}},
      {"PutPixel outside the screen",
       [](sWinDriver& d) {
         d.PutPixel(1, -1, 0);
         d.PutPixel(1, 640, 0);
         d.PutPixel(1, 0, 480);
       },
       {}},
      {"FillRect reaching outside", [](sWinDriver& d) { d.FillRect(1, 630, 0, 650, 2); }, {}},
  };
  for (const sDrawCase& c : cases) {
    ClearBack();
    c.draw(*driver);
    EXPECT_EQ(Sorted(LitPixels()), Sorted(c.expected)) << c.what;
  }
}

TEST_F(Frame, TheClipAppliesToEveryCall) {
  StartMode(640, 480, kIndex8);
  const sDrawCase cases[] = {
      {"HLine across", [](sWinDriver& d) { d.HLine(1, 0, 100, 15); }, Row(10, 19, 15)},
      {"HLine on the bottom edge", [](sWinDriver& d) { d.HLine(1, 0, 100, 20); }, {}},
      {"HLine left of it", [](sWinDriver& d) { d.HLine(1, 0, 9, 15); }, {}},
      {"VLine across",
       [](sWinDriver& d) { d.VLine(1, 12, 0, 100); },
       {{12, 10},
        {12, 11},
        {12, 12},
        {12, 13},
        {12, 14},
        {12, 15},
        {12, 16},
        {12, 17},
        {12, 18},
        {12, 19}}},
      {"VLine on the right edge", [](sWinDriver& d) { d.VLine(1, 20, 0, 100); }, {}},
      {"FillRect", [](sWinDriver& d) { d.FillRect(1, 0, 0, 12, 11); }, Block(10, 10, 12, 11)},
      {"FillRect outside", [](sWinDriver& d) { d.FillRect(1, 20, 0, 30, 30); }, {}},
      {"FrameRect", [](sWinDriver& d) { d.FrameRect(1, 5, 5, 15, 15); }, Sorted([] {
         // Of the frame from 5 to 15, the top row 5 and the left column 5 fall outside the clip.
         // What is left is the bottom row 14, columns 10 to 14, and the right column 14, rows 10
         // to 13: nine pixels, with the corner listed once.
         Pixels p = Row(10, 14, 14);
         for (int32_t y = 10; y < 14; y++) p.push_back({14, y});
         return p;
       }())},
      {"PutPixel",
       [](sWinDriver& d) {
         d.PutPixel(1, 9, 10);
         d.PutPixel(1, 10, 10);
         d.PutPixel(1, 20, 19);
         d.PutPixel(1, 19, 19);
       },
       {{10, 10}, {19, 19}}},
      {"Line through", [](sWinDriver& d) { d.Line(1, 0, 15, 30, 15); }, Row(10, 19, 15)},
      {"Line beside", [](sWinDriver& d) { d.Line(1, 0, 0, 30, 5); }, {}},
  };
  const sRect clip = {10, 10, 20, 20};
  for (const sDrawCase& c : cases) {
    ClearBack();
    driver->SetClip(&clip);
    c.draw(*driver);
    driver->ClearClip();
    EXPECT_EQ(Sorted(LitPixels()), Sorted(c.expected)) << c.what;
  }
}

TEST_F(Frame, LinesAreTheSameBothWaysAndStayInsideTheClip) {
  StartMode(640, 480, kIndex8);
  const sRect clip = {100, 100, 300, 200};
  // A fixed seed repeats the same lines on each run with the same library. The ends stay below 400
  // and 300, inside the 640 by 480 screen, so the unclipped rounds see whole lines.
  std::srand(7);
  for (int i = 0; i < 200; i++) {
    const int32_t x0 = std::rand() % 400, y0 = std::rand() % 300;
    const int32_t x1 = std::rand() % 400, y1 = std::rand() % 300;
    const bool clipped = i % 2 == 1;
    ClearBack();
    if (clipped) driver->SetClip(&clip);
    driver->Line(1, x0, y0, x1, y1);
    driver->ClearClip();
    const Pixels forward = LitPixels();
    ClearBack();
    if (clipped) driver->SetClip(&clip);
    driver->Line(1, x1, y1, x0, y0);
    driver->ClearClip();
    const Pixels backward = LitPixels();
    EXPECT_EQ(forward, backward) << x0 << "," << y0 << " " << x1 << "," << y1;
    if (!clipped) {
      // Unclipped: both ends, and one pixel per step along the longer axis.
      EXPECT_EQ(forward.size(), size_t(std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1));
      EXPECT_TRUE(std::count(forward.begin(), forward.end(), std::make_pair(x0, y0)));
      EXPECT_TRUE(std::count(forward.begin(), forward.end(), std::make_pair(x1, y1)));
    }
    if (clipped) {
      for (auto [x, y] : forward) EXPECT_TRUE(Contains(clip, x, y)) << x << "," << y;
    }
  }
}

TEST_F(Frame, MisorderedEndsAreAssertions) {
  StartMode(640, 480, kIndex8);
  struct sCase {
    void (*draw)(sWinDriver&);
    const char* message;
  };
  // Each case has its first end one past its second. Equal ends are allowed: DrawingWithoutAClip
  // draws an HLine of one pixel and a FrameRect of no width without an assertion.
  const sCase cases[] = {
      {[](sWinDriver& d) { d.HLine(1, 6, 5, 7); }, "Fatal:Assertion in line 1928, file system\n"},
      {[](sWinDriver& d) { d.VLine(1, 6, 5, 4); }, "Fatal:Assertion in line 1959, file system\n"},
      {[](sWinDriver& d) { d.FrameRect(1, 0, 5, 4, 4); },
       "Fatal:Assertion in line 2151, file system\n"},
      {[](sWinDriver& d) { d.FrameRect(1, 5, 0, 4, 4); },
       "Fatal:Assertion in line 2152, file system\n"},
  };
  for (const sCase& c : cases) {
    EXPECT_EQ(RunOnWorker([&] { c.draw(*driver); }), kFatalExitCode);
    EXPECT_STREQ(PendingMessage, c.message);
  }
}

TEST_F(Frame, PutPixelWritesEveryPixelSize) {
  Machine().screenModes.push_back({640, 480, kFormat888});
  Start();
  const int32_t kinds[] = {kIndex8, k0565, k0888, k8888};
  // The values fill one, two, three and four bytes, matching the kinds above. In 24-bit, pixel 7
  // has bytes 21 to 23 of its row; a write of four bytes would put 0xFF in byte 24, the first of
  // pixel 8, which is why that neighbour is read.
  const uint32_t values[] = {0xAB, 0xABCD, 0xABCDEF, 0x89ABCDEF};
  for (int i = 0; i < 4; i++) {
    SetMode(640, 480, kinds[i]);
    driver->PutPixel(values[i], 5, 6);
    driver->PutPixel(0xFFFFFFFFu, 7, 6);  // only the pixel's own bytes are written
    EXPECT_EQ(BackPixel(5, 6), values[i]) << kinds[i];
    EXPECT_EQ(BackPixel(6, 6), 0u) << kinds[i];
    EXPECT_EQ(BackPixel(8, 6), 0u) << kinds[i];
  }
}

}  // namespace
