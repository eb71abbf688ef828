// The process shell: the entry, the one application window and its procedure, the two worker
// threads (the main thread, which runs the whole application, and the audio service thread),
// the order in which the services come up and go down, and the handshake that ends the process.
//
//   window thread   WinMain, WindowProc: pumps messages and nothing else
//   main thread     MainThread: services up, Application(), services down, WM_QUIT
//   audio thread    AudioThread (sound.h): one CD command every 100 ms
//
// Both workers start at the window's first WM_PAINT. At the end the window thread stops the
// audio thread with command 0x500, waits for AudioRunning to clear and shows PendingMessage.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32.h"

// The application routine run by MainThread once the services are up; null runs nothing.
// A program's main() sets it before calling WinMain.
using ApplicationRoutine = void (*)();
extern ApplicationRoutine Application;

// Shared between the threads without locks. AudioCommand is written with plain stores and taken
// by the audio thread with one InterlockedExchange against 0; AudioRunning is set before the
// audio thread starts and cleared by it as its last act. Atomics, so that each of those is one
// whole load or store that the other threads see in the order it was made.
extern HINSTANCE InstanceHandle;
extern HWND WindowHandle;  // written once, before any worker thread exists
extern std::atomic<BYTE> AudioRunning;
extern std::atomic<LONG> AudioCommand;
extern char PendingMessage[256];  // left by Fatal, shown by the window thread at the end

// Window thread only: 1 while the application is the active one; 1 inside a menu loop.
extern int AppActive;
extern int InMenu;

extern HANDLE MainThreadHandle;
extern DWORD MainThreadId;
extern HANDLE AudioThreadHandle;
extern DWORD AudioThreadId;

// Returns the process's exit status: 0, or 1 when a fatal or assertion message was shown.
// A program ends with ExitProcess(WinMain(...)), so that no static destructor runs under a
// worker thread that is still drawing or decoding.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand);
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD WINAPI MainThread(LPVOID parameter);

// Writes the end command and waits for the audio thread, as WinMain does after its loop.
// The wait also ends when the audio thread has ended without clearing AudioRunning.
void StopAudioThread();

// Puts the shell's globals back as at program start; for tests.
void ResetShell();
