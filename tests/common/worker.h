// Runs a call on a worker thread of the stand-in and returns the thread's exit code: the way to
// reach the paths that end a thread (Fatal, AssertFailed) without ending the test. A call that
// returns gives 0; one that ends through Fatal or AssertFailed gives kFatalExitCode.
#pragma once

#include <functional>

#include "platform/win32.h"

inline DWORD RunOnWorker(std::function<void()> call) {
  auto routine = [](LPVOID parameter) -> DWORD {
    (*static_cast<std::function<void()>*>(parameter))();
    return 0;
  };
  HANDLE thread = CreateThread(nullptr, 0, routine, &call, 0, nullptr);
  if (!thread) return 0xFFFFFFFFu;
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  return code;
}
