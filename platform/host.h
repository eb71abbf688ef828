// What the stand-in needs from a host. Two hosts implement it: the SDL host (a real window,
// keyboard, mouse and sound) and the null host (no window; frames, input and sound are handed
// to tests and tools). The program picks one at link time.
//
// Each service has its own section and its own pair of files:
//   core   host_sdl.cpp        host_null.cpp         window, events, message box, clock
//   video  host_sdl_video.cpp  host_null_video.cpp   showing the front surface
//   input  host_sdl_input.cpp  host_null_input.cpp   keyboard scan codes and mouse state
//   audio  host_sdl_audio.cpp  host_null_audio.cpp   PCM playback (waveOut, PlaySoundA)
// Everything a host offers only to tests and tools (scripted input, taken frames, the virtual
// clock) is declared in host_null.h.
#pragma once

#include <cstdint>

// ---- core ---------------------------------------------------------------------------------
// Only the window thread (the one that creates the window) calls the core, except where a call
// says otherwise.

// What happened to the host window, turned by the stand-in into window messages.
enum class eHostEvent {
  kNone,       // nothing (timeout, or woken by HostWakeEvents)
  kClose,      // the window manager asks the window to close
  kExpose,     // the window needs painting
  kActivate,   // the application became the active one
  kDeactivate, // it lost the focus
  kMinimize,
  kRestore,
};

// Opens the host window (hidden) with the given title and client size. Returns false when the
// host has no display; the stand-in then runs without one.
bool HostCreateWindow(const char* title, int width, int height);
void HostShowWindow(bool show);
void HostDestroyWindow();
// Waits up to timeoutMs (negative: without limit) for host events. Events of the other
// services are handed to them here; the first window event is returned.
eHostEvent HostWaitEvent(int timeoutMs);
// Any thread: ends a HostWaitEvent that is waiting, or the next one if none is.
void HostWakeEvents();
// The window thread has left its message loop for good; work queued for it is dropped.
void HostEventsEnded();
// Shows a message box when the host has a display; returns when it was closed.
void HostMessageBox(const char* text, const char* caption);

// Any thread: the host clock, in counts of HostClockFrequency() per second, from an arbitrary
// origin. The null host can run it virtually (host_null.h).
int64_t HostClockCount();
int64_t HostClockFrequency();

// ---- video --------------------------------------------------------------------------------

// ---- input --------------------------------------------------------------------------------

// ---- audio --------------------------------------------------------------------------------
