// The one way the framework fails: a text for the user and the work stops. There are no error
// codes passed up and no recovery.
//
//   ErrorExit    window thread and graphics start-up: message box now, process ends with 1
//   Fatal        worker threads: posts WM_QUIT, leaves "Fatal:<text>\n" in PendingMessage for
//                the window thread to show, and ends the calling thread with code 666
//   AssertFailed range and state checks: Fatal with "Assertion in line <line>, file <file>"
//
// DebugOut and DebugPrintf write diagnostic text to the debugger only (see OutputDebugStringA).
#pragma once

#include <cstdint>

[[noreturn]] void ErrorExit(const char* text);
[[noreturn]] void Fatal(const char* text);
[[noreturn]] void AssertFailed(int line, const char* file);

// Formats with FormatString's conversions into the shared 256-character debug line, then
// DebugOut of it.
void DebugPrintf(const char* format, ...);
void DebugOut(const char* text);

// The exit code of a thread ended by Fatal.
constexpr uint32_t kFatalExitCode = 666;
