// How a call run on a worker thread ended: its exit code and the text it left for the user. The
// paths that end a thread (Fatal, AssertFailed) leave their text in PendingMessage and the exit
// code 666; a call that returns gives exit code 0 and, as a rule, no text.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "framework/system.h"
#include "tests/common/worker.h"

struct sThreadEnd {
  DWORD exitCode;
  std::string pending;
};

// The pending message is empty before the call and again after it.
inline sThreadEnd ThreadEndOf(std::function<void()> call) {
  PendingMessage[0] = 0;
  const DWORD code = RunOnWorker(std::move(call));
  sThreadEnd end{code, PendingMessage};
  PendingMessage[0] = 0;
  return end;
}

// The text a user sees for an assertion of the given line and file.
inline std::string AssertionText(int line, const char* file) {
  return "Fatal:Assertion in line " + std::to_string(line) + ", file " + file + "\n";
}

inline std::string FatalText(const char* text) { return std::string("Fatal:") + text + "\n"; }
