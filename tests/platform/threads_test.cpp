/*
 * Starts short threads through CreateThread and checks their exit codes, waits, priorities and
 * failures. The thread functions report through their exit code or through a flag passed as the
 * LPVOID argument. Those flags are locals of the test, so a test must wait for its thread before
 * it returns. Where a thread has to be seen running, it loops in WaitForGo until the test sets the
 * flag.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/machine.h"
#include "platform/win32.h"

namespace {

class Threads : public testing::Test {
 protected:
  void SetUp() override { ResetMachine(); }
  void TearDown() override { ResetMachine(); }
};

DWORD Return42(LPVOID) { return 42; }

DWORD ExitWith7(LPVOID flag) {
  ExitThread(7);
  *static_cast<bool*>(flag) = true;  // never reached
  return 0;
}

// Keeps a thread alive for as long as the test needs it; the flag is atomic because two threads
// use it.
DWORD WaitForGo(LPVOID go) {
  while (!static_cast<std::atomic<bool>*>(go)->load()) Sleep(1);
  return 1;
}

TEST_F(Threads, ExitCodesStayReadableAfterTheThreadEnded) {
  DWORD id = 0;
  HANDLE returning = CreateThread(nullptr, 65536, Return42, nullptr, 0, &id);
  ASSERT_NE(returning, nullptr);
  EXPECT_NE(id, 0u);
  // The new thread's id must differ from the caller's.
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(returning, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(returning, &code));
  EXPECT_EQ(code, 42u);

  // Would turn true if ExitThread came back to its caller.
  bool reached = false;
  HANDLE exiting = CreateThread(nullptr, 0, ExitWith7, &reached, 0, nullptr);
  ASSERT_NE(exiting, nullptr);
  WaitForSingleObject(exiting, INFINITE);
  EXPECT_TRUE(GetExitCodeThread(exiting, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(reached);

  EXPECT_TRUE(CloseHandle(returning));
  EXPECT_TRUE(CloseHandle(exiting));
  EXPECT_FALSE(CloseHandle(exiting));  // closed handles are refused, not followed
  EXPECT_FALSE(GetExitCodeThread(exiting, &code));
}

// ExitThread frees what the frames it leaves own, and it works from inside a destructor too,
// where unwinding cannot pass.
struct sMarksDestruction {
  bool* destroyed;
  ~sMarksDestruction() { *destroyed = true; }
};
// A destructor is noexcept unless declared otherwise, so an exception leaving it would end the
// whole program, not just the thread.
struct sExitsInDestructor {
  ~sExitsInDestructor() { ExitThread(9); }
};

DWORD ExitPastAFrame(LPVOID destroyed) {
  sMarksDestruction marker{static_cast<bool*>(destroyed)};
  // No return follows, because ExitThread does not come back. The marker's destructor must still
  // run, and it sets the caller's flag.
  ExitThread(5);
}

DWORD ExitFromADestructor(LPVOID) {
  { sExitsInDestructor exits; }
  // If ExitThread did return, the exit code would be 1 and not the 9 the test expects.
  return 1;
}

TEST_F(Threads, ExitThreadUnwindsWhereItCanAndEndsTheThreadEverywhere) {
  bool destroyed = false;
  HANDLE thread = CreateThread(nullptr, 0, ExitPastAFrame, &destroyed, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 5u);
  EXPECT_TRUE(destroyed);
  CloseHandle(thread);

  for (int round = 0; round < 2; round++) {  // the thread after it exits the same way
    thread = CreateThread(nullptr, 0, ExitFromADestructor, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 9u);
    CloseHandle(thread);
  }
}

TEST_F(Threads, RunningThreadIsStillActiveAndWaitsTimeOut) {
  std::atomic<bool> go{false};
  HANDLE thread = CreateThread(nullptr, 0, WaitForGo, &go, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  // A running thread has no exit code yet, so the call succeeds and gives this placeholder.
  EXPECT_EQ(code, STILL_ACTIVE);
  // Timing out leaves the thread running; it ends only after go is set below.
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  go = true;
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
}

TEST_F(Threads, CreationFailsWhenTheMachineSaysSo) {
  // Allows one more thread: the first creation succeeds and the second fails.
  Machine().threadsBeforeFailure = 1;
  HANDLE first = CreateThread(nullptr, 0, Return42, nullptr, 0, nullptr);
  // An arbitrary value, to show that a failed creation leaves the id unwritten.
  DWORD id = 99;
  HANDLE second = CreateThread(nullptr, 0, Return42, nullptr, 0, &id);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(id, 99u);
  WaitForSingleObject(first, INFINITE);
  CloseHandle(first);
}

TEST_F(Threads, PrioritiesAreKeptPerThread) {
  std::atomic<bool> go{false};
  // The thread is held in its loop so that its priority is read and set while it runs.
  HANDLE thread = CreateThread(nullptr, 0, WaitForGo, &go, 0, nullptr);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_LOWEST);
  EXPECT_FALSE(SetThreadPriority(thread, 5));  // not a priority
  // Lowering the other thread must not touch the caller's own priority.
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  go = true;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

TEST_F(Threads, InterlockedExchangeReturnsTheOldValue) {
  volatile LONG word = 0x300;
  EXPECT_EQ(InterlockedExchange(&word, 0), 0x300);
  EXPECT_EQ(word, 0);
}

}  // namespace
