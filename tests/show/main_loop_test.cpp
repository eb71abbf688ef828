// RunShow's frames and keys, on the null host with scripted input: the first seconds of the
// show as they reach the screen, the profiler bars, the restart, and the ways to end it.
#include <algorithm>
#include <mutex>
#include <vector>

#include "kv/music.h"
#include "kv/show.h"
#include "show_run.h"

namespace {

bool AllPixels(const sNullFrame& frame, uint8_t value) {
  return std::all_of(frame.pixels.begin(), frame.pixels.end(),
                     [value](uint8_t p) { return p == value; });
}

// The profiler's strip: a tick at column 10 and the box of the last frame's flip in colour 15.
bool ShowsBars(const sNullFrame& frame) {
  return frame.Pixel(10, 459) == 0 && frame.Pixel(200, 462) == 15 && frame.Pixel(200, 466) == 15 &&
         frame.Pixel(200, 464) == 0;
}

TEST_F(ShowRunTest, AfterOneSecondTheScreenIsBlackInAHalfFadedGrey) {
  const DWORD code = Run([](int64_t k, const sNullFrame& frame) {
    if (k * kFrameMilliseconds != 1000) return;
    EXPECT_TRUE(AllPixels(frame, 0));
    // Fader 4's ease is at one half at 1000 ms; the palette on show is what it wrote a frame
    // or two before, when it was a little less white.
    const auto& grey = frame.palette[0];
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[0], grey[2]);
    EXPECT_GE(grey[0], 110);
    EXPECT_LE(grey[0], 127);
    NullInputKey(kScanEscape, true);
  });
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(frames, 1000 / kFrameMilliseconds + 1);
}

TEST_F(ShowRunTest, EscapeEndsTheShowAtOnce) {
  Run([](int64_t k, const sNullFrame&) {
    if (k == 5) NullInputKey(kScanEscape, true);
  });
  EXPECT_EQ(frames, 6);
}

TEST_F(ShowRunTest, SpaceEndsTheShowAtOnce) {
  Run([](int64_t k, const sNullFrame&) {
    if (k == 5) NullInputKey(kScanSpace, true);
  });
  EXPECT_EQ(frames, 6);
}

TEST_F(ShowRunTest, BothMainButtonsEndTheShowAfterTheFrame) {
  Run([](int64_t k, const sNullFrame&) {
    if (k == 3) NullInputButton(0, true);  // left alone: nothing
    if (k == 6) NullInputButton(2, true);
    if (k == 8) NullInputButton(1, true);  // left, right and middle: still nothing
    if (k == 10) NullInputButton(2, false);
    if (k == 10) Tap(kScanM);  // a key in the last frame does not keep the show going
  });
  EXPECT_EQ(frames, 11);
}

TEST_F(ShowRunTest, MTogglesTheProfilerBarsAndShiftMDoesNothing) {
  std::vector<bool> bars;
  Run([&bars](int64_t k, const sNullFrame& frame) {
    bars.push_back(ShowsBars(frame));
    if (k == 2 || k == 5) Tap(kScanM);
    if (k == 8) {
      NullInputKey(kScanLeftShift, true);
      Tap(kScanM);
      NullInputKey(kScanLeftShift, false);
    }
    if (k == 14) NullInputKey(kScanEscape, true);
  });
  // Pressed in frame 2, read at its end: frames 3 to 5 have bars, frame 6 none again. The
  // releases and the shift key come as events of their own, one a frame.
  const std::vector<bool> expected = {false, false, false, true,  true,  true,  false, false,
                                      false, false, false, false, false, false, false};
  EXPECT_EQ(bars, expected);
}

TEST_F(ShowRunTest, RStartsTheShowAgainFromTimeZero) {
  constexpr int64_t kRestartFrame = 2500 / kFrameMilliseconds;
  uint64_t before = 0, after = 0;
  bool pageBefore = false, blackAfter = false;
  Run([&](int64_t k, const sNullFrame& frame) {
    if (k == kRestartFrame) {
      before = FrameHash(frame);
      pageBefore = !AllPixels(frame, 0);
      Tap(kScanR);
    }
    if (k == kRestartFrame + 2) blackAfter = AllPixels(frame, 0);  // the box at 20 ms
    if (k == 2 * kRestartFrame + 1) {
      after = FrameHash(frame);
      NullInputKey(kScanEscape, true);
    }
  });
  EXPECT_TRUE(pageBefore);
  EXPECT_TRUE(blackAfter);
  EXPECT_EQ(after, before);  // 2500 ms into the second run looks as in the first
}

// What each voice of the null host played, in order.
struct sHeard {
  std::mutex lock;
  std::vector<HostVoice> voices;
  std::vector<std::vector<uint8_t>> bytes;

  static void Sink(HostVoice voice, const sHostAudioFormat&, const uint8_t* data, int32_t count,
                   void* context) {
    auto& heard = *static_cast<sHeard*>(context);
    std::lock_guard<std::mutex> hold(heard.lock);
    if (heard.voices.empty() || heard.voices.back() != voice) {
      heard.voices.push_back(voice);
      heard.bytes.emplace_back();
    }
    heard.bytes.back().insert(heard.bytes.back().end(), data, data + count);
  }
};

TEST_F(ShowRunTest, RStartsTheMusicAgainFromItsBeginning) {
  if (!WithMusic()) GTEST_SKIP() << "no kv.mp3 in " << VARNELLE_RUN_DIR;
  sHeard heard;
  NullSetAudioSink(&sHeard::Sink, &heard);
  Run([](int64_t k, const sNullFrame&) {
    NullAudioPump();
    if (k == 100) Tap(kScanR);
    if (k == 150) NullInputKey(kScanEscape, true);
  });
  NullSetAudioSink(nullptr, nullptr);

  ASSERT_EQ(heard.voices.size(), 2u);
  const uint8_t* music = MusicImage + kMusicHeaderBytes;
  // Two seconds of CD audio before the restart and one after, each from the start.
  for (size_t i = 0; i < 2; i++) {
    const std::vector<uint8_t>& played = heard.bytes[i];
    SCOPED_TRACE(i);
    EXPECT_NEAR(double(played.size()), (i == 0 ? 2.0 : 1.0) * 176400, 176400 * 0.05);
    ASSERT_LE(played.size(), size_t(kMusicDataBytes));
    EXPECT_TRUE(std::equal(played.begin(), played.end(), music));
  }
  EXPECT_TRUE(std::any_of(music, music + 176400, [](uint8_t b) { return b != 0; }));
}

TEST_F(ShowRunTest, WithoutAModeThatCanFlipTheShowStopsWithItsAssertion) {
  // The driver plans 8 MB of video memory: no room for back buffers at this size.
  Machine().screenModes = {{1280, 1024, kFormatX888}};
  DestroyDrivers();
  ClearDrivers();
  ReleaseInput();
  ReleaseGraphics();
  StartGraphics();
  InitInput();
  new sWinDriver;
  ExpectAssertion([] { RunShow(); }, 67, "kv/main");
}

}  // namespace
