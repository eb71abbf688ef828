// Runs a call on a worker thread of the stand-in and reports how that thread ended: the paths
// that end a thread (Fatal, AssertFailed) leave their text in PendingMessage and the exit code
// 666, and a call that returns gives exit code 0. An ending thread does not unwind its stack:
// whatever the call owns on the heap must be made before, on the test's thread.
#pragma once

#include <functional>
#include <string>

#include "framework/system.h"

struct sThreadEnd {
  DWORD exitCode;
  std::string pending;
};

inline sThreadEnd RunOnWorker(std::function<void()> call) {
  PendingMessage[0] = 0;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        (*static_cast<std::function<void()>*>(p))();
        return 0;
      },
      &call, 0, nullptr);
  if (!thread) return {0xFFFFFFFFu, "CreateThread failed"};
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  sThreadEnd end{code, PendingMessage};
  PendingMessage[0] = 0;
  return end;
}

// The text a user sees for an assertion of the given line and file.
inline std::string AssertionText(int line, const char* file) {
  return "Fatal:Assertion in line " + std::to_string(line) + ", file " + file + "\n";
}

inline std::string FatalText(const char* text) { return std::string("Fatal:") + text + "\n"; }
