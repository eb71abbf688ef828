// Who gives the display back when a thread fails. While the main thread brings graphics and the
// drivers up, a failure on another thread must not release them under it: the release waits
// for the end of the start-up, and no show starts then. Outside the start-up, and for the
// starting thread's own failure, the release comes at once.
#include <gtest/gtest.h>

#include <optional>

#include "framework/system/errors.h"
#include "framework/system/graphics.h"
#include "framework/system/shell.h"
#include "platform/host/null/host_null.h"
#include "platform/machine.h"
#include "tests/common/test_window.h"
#include "tests/common/thread_end.h"

namespace {

class GraphicsRelease : public testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    ResetShell();
    window.emplace();
    ASSERT_NE(WindowHandle, nullptr);
  }
  void TearDown() override {
    ReleaseGraphics();
    window.reset();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    ResetShell();
  }
  static bool Released() { return !DirectDraw1 && !DirectDraw2 && !Direct3D; }

  std::optional<TestWindow> window;  // made after the shell is reset, which forgets the window
};

TEST_F(GraphicsRelease, AFailureElsewhereDuringStartUpIsReleasedWhenTheStartUpEnds) {
  BeginGraphicsStartUp();
  StartGraphics();
  const sThreadEnd end = ThreadEndOf([] { Fatal("the audio thread failed"); });
  EXPECT_EQ(end.exitCode, kFatalExitCode);
  EXPECT_EQ(end.pending, FatalText("the audio thread failed"));
  EXPECT_FALSE(Released()) << "released under the thread that starts them";

  EXPECT_FALSE(EndGraphicsStartUp()) << "a show would start after the failure";
  EXPECT_TRUE(Released());
}

TEST_F(GraphicsRelease, OutsideTheStartUpAFailureReleasesAtOnce) {
  BeginGraphicsStartUp();
  StartGraphics();
  EXPECT_TRUE(EndGraphicsStartUp());
  EXPECT_FALSE(Released());
  EXPECT_EQ(ThreadEndOf([] { AssertFailed(2912, "system"); }).exitCode, kFatalExitCode);
  EXPECT_TRUE(Released());

  // The failure belongs to the run that is over: the next start-up goes ahead.
  BeginGraphicsStartUp();
  StartGraphics();
  EXPECT_TRUE(EndGraphicsStartUp());
  EXPECT_FALSE(Released());
}

TEST_F(GraphicsRelease, TheStartingThreadsOwnFailureReleasesAtOnceAndEndsTheStartUp) {
  EXPECT_EQ(ThreadEndOf([] {
              BeginGraphicsStartUp();
              StartGraphics();
              Fatal("could not determine video memory size");
            }).exitCode,
            kFatalExitCode);
  EXPECT_TRUE(Released());

  // With that start-up over, a failure elsewhere releases at once again.
  StartGraphics();
  ThreadEndOf([] { Fatal("later"); });
  EXPECT_TRUE(Released());
}

}  // namespace
