/*
 * Checks what the error calls leave behind and how they end their caller. Fatal and AssertFailed
 * fill PendingMessage and end the calling thread, so RunOnWorker gives them a thread of their own
 * and returns its exit code. DebugPrintf stays silent until VARNELLE_DEBUG is set. ErrorExit ends
 * the whole process and so needs a death test.
 */
#include "framework/system/errors.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "framework/system/shell.h"
#include "platform/host/null/host_null.h"
#include "tests/common/worker.h"

namespace {

class Errors : public testing::Test {
 protected:
  void SetUp() override {
    ResetShell();
    NullResetCore();
    unsetenv("VARNELLE_DEBUG");
  }
  void TearDown() override {
    unsetenv("VARNELLE_DEBUG");
    ResetShell();
  }
};

TEST_F(Errors, FatalLeavesItsTextPostsQuitAndEndsTheThreadWith666) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.lpszClassName = "ErrorsTest";
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  WindowHandle =
      CreateWindowExA(0, "ErrorsTest", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(WindowHandle, nullptr);

  bool after = false;
  EXPECT_EQ(RunOnWorker([&] {
              Fatal("could not unlock buffer");
              after = true;
            }),
            kFatalExitCode);
  EXPECT_FALSE(after);
  EXPECT_STREQ(PendingMessage, "Fatal:could not unlock buffer\n");
  EXPECT_EQ(NullMessageBoxCount(), 0);  // shown later by the window thread

  MSG msg;
  // The message is read on the test's thread although Fatal ran on the worker: the quit reaches
  // the thread that made the window, not the one that failed.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);

  DestroyWindow(WindowHandle);
  WindowHandle = nullptr;
  UnregisterClassA("ErrorsTest", nullptr);
}

TEST_F(Errors, AssertionTextAndLongTextsAreCutToThePendingMessage) {
  EXPECT_EQ(RunOnWorker([] { AssertFailed(168, "file"); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:Assertion in line 168, file file\n");

  std::string longText(400, 'x');
  EXPECT_EQ(RunOnWorker([&] { Fatal(longText.c_str()); }), kFatalExitCode);
  // PendingMessage keeps 255 characters: the 6 of the prefix and 249 of the 400, so the closing
  // newline is cut off too.
  EXPECT_EQ(std::string(PendingMessage), "Fatal:" + std::string(249, 'x'));
}

TEST_F(Errors, DebugTextGoesToStandardErrorOnlyWhenAsked) {
  testing::internal::CaptureStderr();
  DebugPrintf("Window %p mode %dx%d\n", reinterpret_cast<void*>(0x1F), 640, 480);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Set after a silent call in the same process, so the variable's value must not be remembered
  // from the first call.
  setenv("VARNELLE_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  DebugPrintf("Window %p mode %dx%d\n", reinterpret_cast<void*>(0x1F), 640, 480);
  DebugOut("plain\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Window 1F mode 640x480\nplain\n");
}

TEST(ErrorsDeathTest, ErrorExitShowsTheTextAndEndsTheProcessWith1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT({ ErrorExit("Could not create main thread"); }, testing::ExitedWithCode(1),
              "Varnelle: Could not create main thread\n");
}

}  // namespace
