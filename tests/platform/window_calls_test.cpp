/*
 * Exercises the window, class and message calls by creating real windows on the null host and
 * checking which messages reach their procedure. Recording logs each message into the shared Seen
 * list and passes it on to the default handling, and the tests read the list back through Count or
 * under SeenLock. Host events come in through NullPushEvent, posted messages through PostMessageA,
 * and Pump dispatches both as a program's own loop would. SetUp resets the machine and the host
 * before it registers the class, and TearDown undoes this in reverse.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/null/host_null.h"
#include "platform/machine.h"
#include "platform/win32.h"

namespace {

// The part of a message that the tests compare; lParam is passed on to the default handling but
// not kept.
struct sSeen {
  HWND window;
  UINT message;
  WPARAM wParam;
};

// Guards Seen, because a window's procedure runs on the thread that owns the window and one test
// has two such threads.
std::mutex SeenLock;
std::vector<sSeen> Seen;

LRESULT Recording(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    // The lock must be released before DefWindowProcA: default handling can send further messages
    // to this procedure on the same thread, as WM_CLOSE leads to WM_DESTROY, and std::mutex is not
    // recursive.
    std::lock_guard guard(SeenLock);
    Seen.push_back({window, message, wParam});
  }
  // The code 3 tells a loop ended by destruction from one ended by a posted WM_QUIT, whose wParam
  // is 0 in these tests.
  if (message == WM_DESTROY) PostQuitMessage(3);
  return DefWindowProcA(window, message, wParam, lParam);
}

// Takes SeenLock itself, so a caller that already holds the lock would deadlock here.
int Count(UINT message) {
  std::lock_guard guard(SeenLock);
  int count = 0;
  for (const sSeen& seen : Seen) count += seen.message == message;
  return count;
}

class Windows : public testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    NullResetCore();
    Seen.clear();
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Recording;
    windowClass.lpszClassName = "WindowsTest";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
  }
  void TearDown() override {
    // A test may have destroyed its window already. Destroying it here makes Recording post a quit
    // message, which the loop below must remove or it would end the next test's Pump at once.
    if (IsWindow(window)) DestroyWindow(window);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    EXPECT_TRUE(UnregisterClassA("windowstest", nullptr));  // names ignore case
    ResetMachine();
    NullResetCore();
  }
  static HWND Create() {
    return CreateWindowExA(0, "WindowsTest", "Test", 0, 0, 0, 320, 200, nullptr, nullptr, nullptr,
                           nullptr);
  }
  // Pumps like a message loop until the predicate holds or the loop ends.
  static int Pump(const std::function<bool()>& done) {
    // Returns the quit code when WM_QUIT arrives and -1 when the predicate holds. GetMessageA
    // blocks on an empty queue, so the predicate has to become true through a message that was
    // dispatched.
    MSG msg;
    while (!done()) {
      if (!GetMessageA(&msg, nullptr, 0, 0)) return static_cast<int>(msg.wParam);
      DispatchMessageA(&msg);
    }
    return -1;
  }
  // A window stored here is destroyed by TearDown.
  HWND window = nullptr;
};

TEST_F(Windows, ClassesAreUniqueAndCanFailToRegister) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = Recording;
  windowClass.lpszClassName = "WINDOWSTEST";
  // Differs from the name registered in SetUp by case alone, so it counts as a duplicate.
  EXPECT_EQ(RegisterClassA(&windowClass), 0);
  windowClass.lpszClassName = "Other";
  // "Other" is a free name, so only this switch can make the registration fail; creating a window
  // of that class must then fail too.
  Machine().registerClassFails = true;
  EXPECT_EQ(RegisterClassA(&windowClass), 0);
  EXPECT_EQ(CreateWindowExA(0, "Other", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

TEST_F(Windows, CreationAndShowingSendTheirMessagesThenPaint) {
  window = Create();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Count(WM_CREATE), 1);
  EXPECT_EQ(Count(WM_PAINT), 0);
  // ShowWindow returns whether the window was visible before, hence false the first time.
  EXPECT_FALSE(ShowWindow(window, SW_SHOWDEFAULT));
  EXPECT_EQ(Count(WM_ACTIVATEAPP), 1);
  EXPECT_EQ(Count(WM_SIZE), 1);
  UpdateWindow(window);
  EXPECT_EQ(Count(WM_PAINT), 1);
  UpdateWindow(window);  // painted: nothing more to do
  EXPECT_EQ(Count(WM_PAINT), 1);

  NullPushEvent(eHostEvent::kExpose);
  Pump([] { return Count(WM_PAINT) == 2; });
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // validated by the default
}

TEST_F(Windows, PostsFromOtherThreadsWakeTheHostThread) {
  window = Create();
  std::thread poster([this] {
    // Gives the main thread time to block in GetMessageA, so that the post has to wake it.
    Sleep(20);
    PostMessageA(window, WM_USER + 1, 77, 0);
  });
  Pump([] { return Count(WM_USER + 1) == 1; });
  poster.join();
  std::lock_guard guard(SeenLock);
  EXPECT_EQ(Seen.back().wParam, 77u);
  EXPECT_EQ(Seen.back().window, window);
}

TEST_F(Windows, CloseFromTheWindowManagerDestroysTheWindowAndEndsTheLoop) {
  window = Create();
  ShowWindow(window, SW_SHOW);
  NullPushEvent(eHostEvent::kDeactivate);
  NullPushEvent(eHostEvent::kMinimize);
  NullPushEvent(eHostEvent::kClose);
  // The predicate never holds, so only WM_QUIT can end this loop.
  EXPECT_EQ(Pump([] { return false; }), 3);  // the quit code of WM_DESTROY's PostQuitMessage
  EXPECT_EQ(Count(WM_CLOSE), 1);
  EXPECT_EQ(Count(WM_DESTROY), 1);
  EXPECT_FALSE(IsWindow(window));
  // Locked only after the calls to Count, which take the same mutex.
  std::lock_guard guard(SeenLock);
  bool deactivated = false, minimized = false;
  for (const sSeen& seen : Seen) {
    deactivated |= seen.message == WM_ACTIVATEAPP && seen.wParam == FALSE;
    minimized |= seen.message == WM_SIZE && seen.wParam == SIZE_MINIMIZED;
  }
  EXPECT_TRUE(deactivated);
  EXPECT_TRUE(minimized);
}

TEST_F(Windows, QuitPostedToTheWindowEndsGetMessageAndNothingIsDispatched) {
  window = Create();
  PostMessageA(window, WM_USER + 2, 0, 0);
  // The quit message keeps its place in the queue: the message posted before it is dispatched, the
  // one after it is not.
  PostMessageA(window, WM_QUIT, 0, 0);
  PostMessageA(window, WM_USER + 3, 0, 0);
  EXPECT_EQ(Pump([] { return false; }), 0);
  EXPECT_EQ(Count(WM_USER + 2), 1);
  EXPECT_EQ(Count(WM_USER + 3), 0);
  EXPECT_EQ(Count(WM_QUIT), 0);
}

TEST_F(Windows, MovingSendsMessagesOnlyWhenThePlaceChanges) {
  window = Create();
  SetWindowPos(window, nullptr, 5, 6, 100, 80, SWP_NOZORDER);
  EXPECT_EQ(Count(WM_MOVE), 1);
  EXPECT_EQ(Count(WM_SIZE), 1);
  SetWindowPos(window, nullptr, 5, 6, 100, 80, SWP_NOZORDER);
  EXPECT_EQ(Count(WM_MOVE), 1);
  // SWP_NOMOVE makes the call ignore the position 0, 0, so left stays 5 and right becomes 5 + 50 =
  // 55.
  SetWindowPos(window, nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
  RECT place;
  GetWindowRect(window, &place);
  EXPECT_EQ(place.left, 5);
  EXPECT_EQ(place.right, 55);
}

// A second thread with a window of its own waits on its own queue, not on the host.
TEST_F(Windows, WindowsBelongToTheirThreadAndGoWithIt) {
  window = Create();
  HWND other = nullptr;
  std::atomic<bool> ready{false};
  std::thread owner([&] {
    other = Create();
    // Set after other is written; the atomic store and load make the handle visible to the main
    // thread.
    ready = true;
    // Returns 0, the wParam of the posted WM_QUIT, not the 3 that a WM_DESTROY would bring.
    EXPECT_EQ(Pump([] { return false; }), 0);
  });
  while (!ready) Sleep(1);
  EXPECT_TRUE(PostMessageA(other, WM_USER + 4, 0, 0));
  EXPECT_TRUE(PostMessageA(other, WM_QUIT, 0, 0));
  owner.join();
  EXPECT_EQ(Count(WM_USER + 4), 1);
  // Nobody called DestroyWindow for it: the end of its thread took the window away, and posting to
  // it now fails.
  EXPECT_FALSE(IsWindow(other));
  EXPECT_FALSE(PostMessageA(other, WM_USER, 0, 0));
  EXPECT_FALSE(DestroyWindow(nullptr));
}

}  // namespace
