// The clock over the performance counter and over timeGetTime, and the profiler: its marks and
// the bar it draws on a 640 x 480 screen.
#include <gtest/gtest.h>

#include <vector>

#include "framework/display.h"
#include "framework/system.h"
#include "framework/system/profiler.h"
#include "platform/host/null/host_null.h"
#include "platform/machine.h"
#include "tests/common/stub_display.h"
#include "tests/common/test_window.h"

namespace {

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    NullClockUseVirtual(true);
    Profiler = sProfiler{};
  }
  void TearDown() override {
    NullClockUseVirtual(false);
    ResetMachine();
    Profiler = sProfiler{};
  }
};

TEST_F(ClockTest, CountsFromThePerformanceCounter) {
  const int64_t micro = GetMicroseconds(), milli = GetMilliseconds();
  NullClockAdvance(1234567);
  EXPECT_NEAR(GetMicroseconds() - micro, 1234567, 1);
  const int64_t elapsed = GetMilliseconds() - milli;
  EXPECT_TRUE(elapsed == 1234 || elapsed == 1235) << elapsed;
  NullClockAdvance(1);
  EXPECT_GE(GetMicroseconds() - micro, 1234567);
}

TEST_F(ClockTest, WithoutACounterTheClockMovesInWholeMilliseconds) {
  Machine().hasPerformanceCounter = false;
  const int64_t micro = GetMicroseconds(), milli = GetMilliseconds();
  EXPECT_EQ(micro % 1000, 0);
  NullClockAdvance(400);
  EXPECT_LE(GetMicroseconds() - micro, 1000);
  NullClockAdvance(2000);
  const int64_t elapsed = GetMilliseconds() - milli;
  EXPECT_TRUE(elapsed == 2 || elapsed == 3) << elapsed;
  EXPECT_EQ(GetMicroseconds() - micro, elapsed * 1000);
}

TEST_F(ClockTest, NeverRunsBackwards) {
  NullClockUseVirtual(false);
  int64_t previous = GetMicroseconds();
  for (int i = 0; i < 10000; i++) {
    const int64_t now = GetMicroseconds();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST_F(ClockTest, AFrameHoldsAtMost64Marks) {
  EXPECT_EQ(Profiler.scale, 100);
  Profiler.FrameMark(0);  // closes the empty frame 0 and starts frame 1
  ASSERT_EQ(Profiler.current, 1);
  for (int i = 0; i < 70; i++) Profiler.Mark(uint32_t(i + 1));
  EXPECT_EQ(Profiler.counts[1], 64);
  EXPECT_EQ(Profiler.pixels[1][63], 63u);  // marks 64 and up were dropped

  // The closing stamp of a full frame is dropped too; the next frame starts with its mark.
  Profiler.FrameMark(5);
  EXPECT_EQ(Profiler.current, 0);
  EXPECT_EQ(Profiler.counts[1], 64);
  EXPECT_EQ(Profiler.pixels[1][63], 63u);
  EXPECT_EQ(Profiler.counts[0], 1);
  EXPECT_EQ(Profiler.pixels[0][0], 5u);

  Profiler.Mark(7);
  NullClockAdvance(300);
  Profiler.FrameMark(9);  // closes frame 0 with a stamp of its own
  EXPECT_EQ(Profiler.counts[0], 3);
  EXPECT_EQ(Profiler.pixels[0][2], 9u);
  EXPECT_EQ(Profiler.times[0][2], Profiler.times[1][0]);
  EXPECT_NEAR(Profiler.times[0][2] - Profiler.times[0][1], 300, 1);
}

// A screen that draws the profiler's three operations into 640 x 480 pixels.
class PixelDisplay : public sStubDisplay {
 public:
  static constexpr int32_t kWidth = 640, kHeight = 480;
  static constexpr uint8_t kBackground = 3;

  PixelDisplay() : pixels(size_t(kWidth) * kHeight, kBackground) {
    currentMode.Init(kWidth, kHeight, kIndex8);
  }
  uint8_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * kWidth + x]; }

  int32_t HLine(uint32_t value, int32_t x0, int32_t x1, int32_t y) override {
    return Fill(value, x0, y, x1 + 1, y + 1);
  }
  int32_t VLine(uint32_t value, int32_t x, int32_t y0, int32_t y1) override {
    return Fill(value, x, y0, x + 1, y1 + 1);
  }
  using sStubDisplay::FillRect;
  int32_t FillRect(uint32_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
    return Fill(value, x0, y0, x1, y1);
  }

  // The bar is drawn from lines and fills alone.
  void LockBitmap(sBitmap&) override { ADD_FAILURE() << "the bar needs no lock"; }
  void PutPixel(uint32_t, int32_t, int32_t) override { ADD_FAILURE() << "no single pixels"; }
  void Line(uint32_t, int32_t, int32_t, int32_t, int32_t) override { ADD_FAILURE(); }
  using sStubDisplay::FrameRect;
  void FrameRect(uint32_t, int32_t, int32_t, int32_t, int32_t) override { ADD_FAILURE(); }

 private:
  // A colour fill as the blitter does it: an empty or inverted rectangle fills nothing.
  int32_t Fill(uint32_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    EXPECT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= kWidth && y1 <= kHeight)
        << x0 << "," << y0 << " " << x1 << "," << y1;
    for (int32_t y = y0; y < y1; y++)
      for (int32_t x = x0; x < x1; x++) pixels[size_t(y) * kWidth + x] = uint8_t(value);
    return 0;
  }

  std::vector<uint8_t> pixels;
};

// What the screen should hold: a painter's list of spans, later ones over earlier ones.
struct Span {
  uint8_t value;
  int32_t x0, y0, x1, y1;  // inclusive
};

template <typename Screen>
void ExpectScreen(const Screen& screen, const std::vector<Span>& spans) {
  int wrong = 0;
  for (int32_t y = 0; y < PixelDisplay::kHeight; y++) {
    for (int32_t x = 0; x < PixelDisplay::kWidth; x++) {
      uint8_t expected = PixelDisplay::kBackground;
      for (const Span& s : spans)
        if (x >= s.x0 && x <= s.x1 && y >= s.y0 && y <= s.y1) expected = s.value;
      const int actual = int(screen.At(x, y));
      if (actual != expected && wrong++ < 10)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << actual << ", not " << int(expected);
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The marks of one demo frame: 0 at the start, 8 after the music, 15 after the show and after
// the flip; 25 ms across the 620 pixels of the bar.
void StampTheDemosFrame() {
  Profiler.SetScale(25);
  Profiler.FrameMark(0);
  NullClockAdvance(5000);
  Profiler.Mark(8);
  NullClockAdvance(10000);
  Profiler.Mark(15);
  NullClockAdvance(5000);
  Profiler.Mark(15);
  Profiler.FrameMark(0);
  Profiler.Mark(8);  // the frame now being stamped is not the one drawn
}

// Marks at 5, 15, 20 and 20 ms: x = 5000 x 620 / 25000 + 10 = 134, then 382, 506, 506.
const std::vector<Span> kDemoBars = {
    {8, 11, 461, 133, 467},  {15, 135, 461, 381, 467}, {15, 383, 461, 505, 467},
    {0, 10, 459, 10, 470},   {0, 134, 459, 134, 470},  {0, 382, 459, 382, 470},
    {0, 506, 459, 506, 470}, {0, 10, 464, 506, 464},
};

TEST_F(ClockTest, BarsOfTheDemosFrame) {
  StampTheDemosFrame();
  PixelDisplay display;
  Profiler.DrawBars(&display);
  ExpectScreen(display, kDemoBars);
}

// The same bar through the display driver, as the frame the screen shows.
TEST_F(ClockTest, BarsOnTheShownScreen) {
  struct sShownFrame {
    sNullFrame frame;
    uint32_t At(int32_t x, int32_t y) const { return frame.Pixel(x, y); }
  };
  TestWindow window;
  ClearDrivers();
  NullResetVideo();
  StartGraphics();
  new sWinDriver;
  auto* display = static_cast<sDisplay*>(GetDriver(kDriverDisplay, -1));
  ASSERT_NE(display, nullptr);
  sDisplayMode mode;
  mode.Init(640, 480, kIndex8);
  ASSERT_TRUE(display->FindMode(mode));
  display->SetDisplayMode(mode);

  StampTheDemosFrame();
  display->BeginFrame(nullptr);
  display->FillRect(PixelDisplay::kBackground, 0, 0, 640, 480);
  Profiler.DrawBars(display);
  display->Flip();

  sShownFrame shown;
  ASSERT_TRUE(NullShownFrame(shown.frame));
  ASSERT_EQ(shown.frame.width, 640);
  ASSERT_EQ(shown.frame.height, 480);
  ASSERT_EQ(shown.frame.bitsPerPixel, 8);
  ExpectScreen(shown, kDemoBars);

  DestroyDrivers();
  ClearDrivers();
  ReleaseGraphics();
  NullResetVideo();
}

TEST_F(ClockTest, BarsOfAFrameWithOnlyItsFirstMark) {
  // The first FrameMark after start closes an empty frame with its one stamp.
  Profiler.SetScale(25);
  Profiler.FrameMark(6);
  ASSERT_EQ(Profiler.counts[Profiler.current ^ 1], 1);
  PixelDisplay display;
  Profiler.DrawBars(&display);
  ExpectScreen(display, {{6, 10, 459, 10, 470}});
}

TEST_F(ClockTest, MarksPastTheScaleDrawNoBox) {
  Profiler.SetScale(25);
  Profiler.FrameMark(1);
  NullClockAdvance(10000);
  Profiler.Mark(2);
  NullClockAdvance(20000);  // 30 ms: x = 754, beyond the bar
  Profiler.Mark(4);
  Profiler.FrameMark(1);
  PixelDisplay display;
  Profiler.DrawBars(&display);
  // x = 258 for the first mark; the line stops at the bar's end.
  ExpectScreen(display, {
                            {2, 11, 461, 257, 467},
                            {1, 10, 459, 10, 470},
                            {1, 258, 459, 258, 470},
                            {1, 10, 464, 630, 464},
                        });
}

TEST_F(ClockTest, ScaleStaysUsable) {
  Profiler.SetScale(0);
  EXPECT_EQ(Profiler.scale, 1);
  Profiler.SetScale(25);
  EXPECT_EQ(Profiler.scale, 25);
}

}  // namespace
