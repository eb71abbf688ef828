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

// The line and the file an assertion names are its message's numbers, not where the check sits
// in our sources: "Assertion in line 67, file kv/main" means "no display mode fits", and users'
// reports, support notes and the tests know each check by its pair. So every check passes a
// fixed number, declared once beside the code as a kLine* constant (kLineNoFileName = 1654 in
// windriver_images.cpp, kLineWidth = 55 in bitmap.cpp), and the file is the unit's name
// (system, bitmap, display, file, kv/main, kv/moveit, kv/timeline), whatever our source file is
// called. Never set them to the line they stand on, nor let them follow the code when it moves:
// that changes the message.
[[noreturn]] void AssertFailed(int line, const char* file);

// What the next Fatal of this thread adds on standard error, in a line of its own before its
// message: what was being worked on and what is wrong with it ("k19.dat in /home/me: there is
// no such file"), which the fixed text cannot say. The message box keeps the fixed text.
void FatalDetail(const char* text);

// Formats with FormatString's conversions into the shared 256-character debug line, then
// DebugOut of it.
void DebugPrintf(const char* format, ...);
void DebugOut(const char* text);

// Runs before DebugOut writes a line, on the writing thread, but not again inside itself: the
// display driver ends a lock of the back buffer there, so that text written while the screen is
// locked (a fatal error in the middle of drawing) still gets out. Null: nothing runs.
void SetBeforeDebugOutput(void (*hook)());

// The exit code of a thread ended by Fatal.
constexpr uint32_t kFatalExitCode = 666;
