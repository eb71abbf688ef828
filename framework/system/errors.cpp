// ErrorExit, Fatal, AssertFailed and the debug text.
#include "framework/system/errors.h"

#include <atomic>
#include <cstdio>

#include "framework/system/format.h"
#include "framework/system/graphics.h"
#include "framework/system/shell.h"
#include "platform/win32.h"

namespace {

constexpr const char* kCaption = "Varnelle";

char DebugLine[256];

std::atomic<void (*)()> BeforeOutput;

// Set while the hook runs. A failed unlock comes back into DebugOut through Fatal, and that
// visit must not try the unlock again.
thread_local bool InHook;

thread_local char Detail[512];

void WriteDetail() {
  if (!Detail[0]) return;
  std::fprintf(stderr, "%s: %s\n", kCaption, Detail);
  std::fflush(stderr);
  Detail[0] = 0;
}

}  // namespace

void FatalDetail(const char* text) { FormatString(Detail, sizeof Detail, "%s", text); }

// Ends the process at once rather than through the run-time library's exit: the worker threads
// may be running, and static destructors must not run under them.
void ErrorExit(const char* text) {
  ReleaseGraphicsOnFailure();
  MessageBoxA(nullptr, text, kCaption, MB_ICONQUESTION);
  ExitProcess(1);
}

void Fatal(const char* text) {
  WriteDetail();
  ReleaseGraphicsOnFailure();
  PostMessageA(WindowHandle, WM_QUIT, 0, 0);
  FormatString(PendingMessage, sizeof PendingMessage, "Fatal:%s\n", text);
  DebugOut(PendingMessage);
  ExitThread(kFatalExitCode);
}

void AssertFailed(int line, const char* file) {
  char text[256];
  FormatString(text, sizeof text, "Assertion in line %d, file %s", line, file);
  Fatal(text);
}

void DebugPrintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatStringV(DebugLine, sizeof DebugLine, format, arguments);
  va_end(arguments);
  DebugOut(DebugLine);
}

void SetBeforeDebugOutput(void (*hook)()) { BeforeOutput = hook; }

void DebugOut(const char* text) {
  void (*hook)() = BeforeOutput;
  if (!InHook && hook) {
    InHook = true;
    hook();
    InHook = false;
  }
  OutputDebugStringA(text);
}
