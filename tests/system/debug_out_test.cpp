// DebugOut ends the display's lock before it writes. When that unlock fails, Fatal writes its
// own text through DebugOut while the lock is still marked: that visit must not try again.
#include "tests/display/driver_fixture.h"

namespace {

using DebugOutUnlock = DriverTest;

TEST_F(DebugOutUnlock, AFailingUnlockIsFatalOnceAndDoesNotComeBack) {
  StartMode(640, 480, kIndex8);
  driver->PutPixel(5, 3, 3);  // the back buffer is now locked
  ASSERT_TRUE(driver->locked);
  Machine().unlocksLost = 1000;  // every unlock fails, and so does every repair
  Machine().restoreFails = true;

  std::string text =
      DebugTextOf([] { EXPECT_EQ(RunOnWorker([] { DebugOut("mode list\n"); }), kFatalExitCode); });
  EXPECT_STREQ(PendingMessage, "Fatal:could not unlock buffer\n");
  EXPECT_EQ(text, "Fatal:could not unlock buffer\n");  // the text asked for never went out

  Machine().unlocksLost = 0;
  Machine().restoreFails = false;
  driver->back->Restore();
  driver->locked = false;
}

}  // namespace
