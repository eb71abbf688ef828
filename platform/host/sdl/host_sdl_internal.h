// Between the SDL host's files: the core (host_sdl.cpp) owns SDL's start-up, the window and the
// event pump on the window thread; the other services get their events from it and can run work
// on the window thread, where SDL wants its window and renderer used.
#pragma once

#include <SDL.h>

// Any thread: SDL's event queue runs, so events may be pushed into it from any thread. Before,
// SDL is not started and must not be called from other threads.
bool SdlEventsStarted();

// The host window, or null when there is none (no display, or not created yet).
SDL_Window* SdlWindow();

// Called by the pump on the window thread for every keyboard and mouse event.
void SdlInputEvent(const SDL_Event& event);
// Called by the pump on the window thread for every window event (resize, expose, ...), before
// the core turns it into a window message.
void SdlVideoEvent(const SDL_Event& event);

// Runs work(argument) on the window thread and waits until it has run. Called on the window
// thread, it runs at once. Returns false, without running it, when the window thread no longer
// pumps events (the process is ending).
bool SdlRunOnWindowThread(void (*work)(void*), void* argument);

// On an X display (host_sdl_x11.cpp): a connection that is lost, or a window killed from
// outside, ends the process at once with one line and status 1. Prepare before SDL's video
// starts, catch once it runs on X11.
void SdlPrepareX11();
void SdlCatchX11Loss();
