// Inside the stand-in: what the message queues (messages.cpp) need from the windows
// (window_calls.cpp), and back. A window belongs to the thread that created it; the one window that
// the host shows belongs to the host thread, whose GetMessageA waits for host events.
#pragma once

#include "platform/host/host.h"
#include "platform/win32.h"

// ---- window_calls.cpp ----
// The thread that owns the window, or 0 when it is not a live window.
DWORD WindowThread(HWND window);
// A visible window of the thread that needs painting, or null.
HWND WindowToPaint(DWORD thread);
// The thread that owns the host window (0 when there is none); true on that thread.
DWORD HostWindowThread();
bool IsHostThread();
// Calls the window's procedure at once, on the calling thread.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Turns a host event into the messages the host window would be sent.
void DeliverHostEvent(eHostEvent event);
// The thread is ending: its windows go, without messages.
void DestroyThreadWindows(DWORD thread);

// ---- messages.cpp ----
// Makes sure the calling thread has a message queue, so that it can own windows.
void EnsureMessageQueue();
