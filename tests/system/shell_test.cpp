// The shell's start-up and shutdown handshake. A run of WinMain leaves worker threads behind
// that are not waited for, so each run is a child process (death-test style) that reports what
// it saw on standard error and ends with WinMain's status.
#include "framework/system/shell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "framework/system/errors.h"
#include "framework/system/sound.h"
#include "platform/host/null/host_null.h"
#include "platform/machine.h"

namespace {

// Runs WinMain with the given routine as the main thread's work, then reports to standard error
// what the parent process matches. The report appears only if WinMain returns; a run that ends
// inside it leaves just its own message. The command is printed in hexadecimal.
[[noreturn]] void RunProgram(ApplicationRoutine routine, int showCommand = SW_SHOWDEFAULT) {
  static char commandLine[] = "";
  Application = routine;
  int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, showCommand);
  std::fprintf(stderr, "status=%d boxes=%d command=%X running=%d\n", status, NullMessageBoxCount(),
               static_cast<unsigned>(AudioCommand.load()), AudioRunning.load());
  ExitProcess(status);
}

class ShellDeathTest : public testing::Test {
 protected:
  // The threadsafe style starts the test binary afresh for the child instead of only forking, so
  // the child does not inherit a half-copied state from threads of earlier tests.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The end of the run writes an end command for the audio thread; command=0 running=0 shows that
// the thread took it and cleared its flag before WinMain returned.
TEST_F(ShellDeathTest, NormalRunStartsBothWorkersAndEndsInOrder) {
  EXPECT_EXIT(RunProgram([] {
                std::fprintf(stderr, "main thread %s priority=%d\n",
                             GetCurrentThreadId() == MainThreadId ? "ok" : "wrong",
                             GetThreadPriority(GetCurrentThread()));
              }),
              testing::ExitedWithCode(0),
              "main thread ok priority=2\n"
              "status=0 boxes=0 command=0 running=0\n");
}

TEST_F(ShellDeathTest, FatalOnTheMainThreadIsShownAfterTheAudioThreadStopped) {
  EXPECT_EXIT(RunProgram([] { Fatal("sFile::Read() read error"); }), testing::ExitedWithCode(1),
              "Varnelle: Fatal:sFile::Read\\(\\) read error\n"
              "status=1 boxes=1 command=0 running=0\n");
}

TEST_F(ShellDeathTest, AssertionShowsItsLineAndFile) {
  EXPECT_EXIT(RunProgram([] { AssertFailed(42, "kv/main"); }), testing::ExitedWithCode(1),
              "Varnelle: Fatal:Assertion in line 42, file kv/main\n"
              "status=1 boxes=1");
}

// The audio thread dies through Fatal and never clears AudioRunning: the exit wait still ends.
TEST_F(ShellDeathTest, FatalOnTheAudioThreadDoesNotHangTheExitWait) {
  // The reported track count of -1 makes the open command fail an assertion on the audio thread.
  // The report then shows the end command still standing at 500 and the running flag still 1,
  // because the thread that would reset them is gone.
  EXPECT_EXIT(
      {
        Machine().cdTrackLengths = {60000};
        Machine().cdReportedTrackCount = -1;
        RunProgram([] {
          AudioCommand = kAudioCdOpen;
          for (;;) Sleep(10);  // the process ends under this loop
        });
      },
      testing::ExitedWithCode(1),
      "Varnelle: Fatal:Assertion in line [0-9]+, file system\n"
      "status=1 boxes=1 command=500 running=1\n");
}

TEST_F(ShellDeathTest, LaterPaintsStartNoFurtherThreads) {
  EXPECT_EXIT(RunProgram([] {
                // Both workers exist once the audio thread has taken a command.
                AudioCommand = 0x600;
                while (AudioCommand) Sleep(1);
                Machine().threadsBeforeFailure = 0;  // a creation now would be fatal
                // Two causes for a repaint, one from the host and one from the program. If either
                // started a thread, the creation would fail and the status would no longer be 0.
                NullPushEvent(eHostEvent::kExpose);
                InvalidateRect(WindowHandle, nullptr, TRUE);
                // Leaves the window thread time to handle the paints before this routine returns
                // and the run ends.
                Sleep(200);
              }),
              testing::ExitedWithCode(0), "status=0 boxes=0");
}

// With no audio thread to take it, an end command would still stand at 500 in the report;
// command=0 therefore proves that none was written.
TEST_F(ShellDeathTest, LoopEndingBeforeAnyThreadWritesNoCommand) {
  EXPECT_EXIT(
      {
        NullPushEvent(eHostEvent::kClose);
        RunProgram(nullptr, SW_HIDE);  // never painted, so no worker starts
      },
      testing::ExitedWithCode(0), "status=0 boxes=0 command=0 running=0\n");
}

TEST_F(ShellDeathTest, EndCommandIsWrittenEvenWhenTheAudioThreadHasStopped) {
  EXPECT_EXIT(RunProgram([] {
                while (!AudioRunning) Sleep(1);  // set by the window thread right after creation
                // This first end command stops the audio thread, which the next loop waits for.
                // The 500 in the report is the second one, written by the shell at the end of the
                // run, which nobody is left to take.
                AudioCommand = kAudioEnd;
                while (AudioRunning) Sleep(10);
              }),
              testing::ExitedWithCode(0), "status=0 boxes=0 command=500 running=0\n");
}

// The patterns are anchored at both ends, so the message must be all that the child writes: the
// status line of RunProgram must not follow, as the process ends inside WinMain.
TEST_F(ShellDeathTest, StartFailuresEndTheProcessWith1) {
  EXPECT_EXIT(
      {
        Machine().registerClassFails = true;
        RunProgram(nullptr);
      },
      testing::ExitedWithCode(1), "^Varnelle: Internal Error: Could not register Window Class\n$");
  EXPECT_EXIT(
      {
        Machine().threadsBeforeFailure = 0;
        RunProgram(nullptr);
      },
      testing::ExitedWithCode(1), "^Varnelle: Could not create main thread\n$");
  // threadsBeforeFailure counts the creations that still succeed: 0 above fails the main thread, 1
  // lets it start and fails the audio thread after it. The endless routine keeps the run from
  // ending normally first.
  EXPECT_EXIT(
      {
        Machine().threadsBeforeFailure = 1;
        RunProgram([] {
          for (;;) Sleep(10);
        });
      },
      testing::ExitedWithCode(1), "^Varnelle: Could not create audio thread\n$");
}

// The window manager closes the window while the main thread is still at work on globals that
// static destructors would free: the process must end cleanly, without running them.
std::vector<int> Work(1000);
TEST_F(ShellDeathTest, ClosingTheWindowMidShowEndsTheProcessCleanly) {
  EXPECT_EXIT(RunProgram([] {
                for (int frame = 0;; frame++) {
                  if (frame == 20) NullPushEvent(eHostEvent::kClose);
                  // The size runs from 1000 to 1006 and starts over (frame 20 gives 1000 + 20 % 7
                  // = 1006), so the vector is rewritten in each frame, also while the close is
                  // being handled.
                  Work.assign(1000 + frame % 7, frame);
                  Sleep(1);
                }
              }),
              testing::ExitedWithCode(0), "^status=0 boxes=0 command=0 running=0\n$");
}

// ---- the window procedure, called directly ----

class WindowProcedure : public testing::Test {
 protected:
  void SetUp() override {
    ResetShell();
    ResetMachine();
    Machine().screenWidth = 640;
    Machine().screenHeight = 480;
    WNDCLASSA windowClass = {};
    // The window's own messages go to the default procedure, so the shell's flags and the window's
    // place change only through the tests' direct calls of WindowProc.
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = "ShellTest";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    window =
        CreateWindowExA(0, "ShellTest", "", 0, 0, 0, 320, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window);
    UnregisterClassA("ShellTest", nullptr);
    MSG msg;
    // Drains the thread's queue, which outlives the window; a leftover message could be the first
    // one that DestroyPostsQuit takes out.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    ResetMachine();
    ResetShell();
  }
  RECT Place() {
    RECT rect;
    GetWindowRect(window, &rect);
    return rect;
  }
  HWND window = nullptr;
};

// All three cases expect the result 1, so it is the cursor that tells them apart. SetCursor
// returns the cursor it replaces: the arrow set beforehand comes back unless WindowProc has hidden
// it.
TEST_F(WindowProcedure, CursorIsHiddenOnlyWhileActiveAndOutsideMenus) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  struct {
    int active, inMenu;
    LRESULT result;
    HCURSOR cursor;
  } cases[] = {{1, 0, 1, nullptr}, {0, 0, TRUE, arrow}, {1, 1, TRUE, arrow}};
  for (const auto& c : cases) {
    AppActive = c.active;
    InMenu = c.inMenu;
    SetCursor(arrow);
    EXPECT_EQ(WindowProc(window, WM_SETCURSOR, 0, 0), c.result);
    EXPECT_EQ(SetCursor(arrow), c.cursor) << "active " << c.active << " menu " << c.inMenu;
  }
}

TEST_F(WindowProcedure, MenuLoopAndActivationSetTheirFlags) {
  WindowProc(window, WM_ENTERMENULOOP, 0, 0);
  EXPECT_EQ(InMenu, 1);
  WindowProc(window, WM_EXITMENULOOP, 0, 0);
  EXPECT_EQ(InMenu, 0);
  WindowProc(window, WM_ACTIVATEAPP, 0, 0);
  EXPECT_EQ(AppActive, 0);
  WindowProc(window, WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(AppActive, 1);
}

// The window starts at 320 by 200, so an unchanged right edge shows that the message was ignored:
// first because the program is inactive, then because the window is minimised.
TEST_F(WindowProcedure, MoveSizeAndDisplayChangeCoverTheScreenOnlyWhenActiveAndShown) {
  const RECT start = Place();
  AppActive = 0;
  WindowProc(window, WM_SIZE, 0, 0);
  EXPECT_EQ(Place().right, start.right);

  AppActive = 1;
  ShowWindow(window, SW_MINIMIZE);
  WindowProc(window, WM_MOVE, 0, 0);
  EXPECT_EQ(Place().right, start.right);

  ShowWindow(window, SW_RESTORE);
  for (UINT message : {WM_MOVE, WM_SIZE, WM_DISPLAYCHANGE}) {
    // Back to the small size for each message, or the second and third would pass on the placement
    // made by the first.
    SetWindowPos(window, nullptr, 0, 0, 320, 200, SWP_NOZORDER);
    WindowProc(window, message, 0, 0);
    RECT place = Place();
    // The client area is the screen; border and caption lie outside it.
    EXPECT_EQ(place.left, -1);
    EXPECT_EQ(place.top, -1);
    EXPECT_EQ(place.right, 641);
    EXPECT_EQ(place.bottom, 481);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    // From -1 to 641 the window is 642 wide, and one pixel less at either side leaves 640. Its
    // height of 482 loses two pixels in the same way and a further 23, which leaves 457.
    EXPECT_EQ(client.bottom, 480 - 23);
  }
}

// The message is only handed to the procedure; the window itself lives on until TearDown destroys
// it.
TEST_F(WindowProcedure, DestroyPostsQuit) {
  WindowProc(window, WM_DESTROY, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
}

}  // namespace
