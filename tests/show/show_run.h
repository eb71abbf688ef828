// RunShow as the program runs it, on the null host: the drivers MainThread registers, RunShow
// on a worker thread standing for the main thread, the virtual clock moved on by one frame's
// time as each frame is shown, and scripted input given from the frames. The show runs in a
// folder of its own that holds "k19.dat" and, unless a test asks for it, no music: the music
// then reports that it cannot open its file and the show runs silent.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "kv/show.h"
#include "show_fixture.h"
#include "tests/common/worker.h"

// 50 frames a second: every frame lies on a whole millisecond of show time.
constexpr int64_t kFrameMicroseconds = 20000;
constexpr int64_t kFrameMilliseconds = kFrameMicroseconds / 1000;

// Scan codes of the keys the show listens to.
enum : int {
  kScanEscape = 0x01,
  kScanR = 0x13,
  kScanLeftShift = 0x2A,
  kScanM = 0x32,
  kScanSpace = 0x39
};

inline void Tap(int scanCode) {
  NullInputKey(scanCode, true);
  NullInputKey(scanCode, false);
}

class ShowRunTest : public testing::Test {
 protected:
  // Frame k of the loop is called with k counting from 0.
  using FrameHandler = std::function<void(int64_t k, const sNullFrame& frame)>;

  void SetUp() override {
    ResetMachine();
    NullResetVideo();
    NullResetInput();
    ClearDrivers();
    ResetShowGlobals();
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    home = here;
    folder = TempPath("run");
    mkdir(folder.c_str(), 0755);
    const std::string pack = folder + "/k19.dat";
    unlink(pack.c_str());
    if (access(kBuiltPack.c_str(), R_OK) != 0 || symlink(kBuiltPack.c_str(), pack.c_str()) != 0) {
      GTEST_SKIP() << "no " << kBuiltPack << "; build varnelle_data first";
    }
    ASSERT_EQ(chdir(folder.c_str()), 0);

    window = new TestWindow;
    NullClockUseVirtual(true);
    StartGraphics();
    InitInput();
    new sWinDriver;
  }

  // Puts the built music beside the pictures; false when there is none.
  bool WithMusic() {
    const std::string built = std::string(VARNELLE_RUN_DIR) + "/kv.mp3";
    const std::string music = folder + "/kv.mp3";
    unlink(music.c_str());
    return access(built.c_str(), R_OK) == 0 && symlink(built.c_str(), music.c_str()) == 0;
  }

  void TearDown() override {
    NullSetFrameSink(nullptr, nullptr);
    NullSetAudioSink(nullptr, nullptr);
    if (!folder.empty()) unlink((folder + "/kv.mp3").c_str());
    DestroyDrivers();
    ClearDrivers();
    ReleaseInput();
    ReleaseGraphics();
    delete window;
    window = nullptr;
    DropLeftMessages();
    NullClockUseVirtual(false);
    NullResetInput();
    NullResetVideo();
    ResetShowGlobals();
    ResetMachine();
    if (!home.empty()) { EXPECT_EQ(chdir(home.c_str()), 0); }
    if (!folder.empty()) {
      unlink((folder + "/k19.dat").c_str());
      rmdir(folder.c_str());
    }
  }

  // Runs the show until the input the handler gives ends it; returns the main thread's exit
  // code. A show still running after `limit` frames is ended with Escape, and the test fails.
  DWORD Run(FrameHandler handler, int64_t limit = 2500) {
    onFrame = std::move(handler);
    frameLimit = limit;
    frames = 0;
    NullSetFrameSink(&ShowRunTest::Sink, this);
    const DWORD code = RunOnWorker([] { RunShow(); });
    NullSetFrameSink(nullptr, nullptr);
    return code;
  }

  int64_t frames = 0;  // frames the loop showed
  std::string home, folder;

 private:
  static void Sink(const sNullFrame& frame, void* context) {
    auto* self = static_cast<ShowRunTest*>(context);
    // The set-up may show the screen too; the loop's frames are those the profiler stamps.
    if (Profiler.counts[Profiler.current] == 0) return;
    const int64_t k = self->frames++;
    if (k == self->frameLimit) {
      ADD_FAILURE() << "the show did not end after " << k << " frames";
      NullInputKey(kScanEscape, true);
    }
    if (k < self->frameLimit) self->onFrame(k, frame);
    NullClockAdvance(kFrameMicroseconds);
  }

  FrameHandler onFrame;
  int64_t frameLimit = 0;
  TestWindow* window = nullptr;
};

// Every pixel of the frame and the colours of its palette.
inline uint64_t FrameHash(const sNullFrame& frame) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&h](uint8_t byte) { h = (h ^ byte) * 1099511628211ull; };
  for (uint8_t p : frame.pixels) add(p);
  for (const auto& entry : frame.palette)
    for (int c = 0; c < 3; c++) add(entry[c]);
  return h;
}
