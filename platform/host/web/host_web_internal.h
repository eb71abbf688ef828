// Between the web host's files. The program runs in workers (its first thread is a worker too),
// the page runs on the browser's own thread: it owns the canvas, the sound output and the DOM
// events. The page reaches the host only through the exported WebHost* functions, which queue
// and wake and never wait for the program, and through structures in shared memory.
//
// The page is web/varnelle-page.js; the input numbers it sends are pinned here (window events
// it asks for by function: WebHostFocus, WebHostVisible).
#pragma once

#include <cstdint>

#include "platform/host/host.h"

// The page sends eHostInput values as plain numbers, through WebHostInput.
static_assert(int(eHostInput::kKeyDown) == 0 && int(eHostInput::kKeyUp) == 1 &&
              int(eHostInput::kMouseMove) == 2 && int(eHostInput::kMouseWheel) == 3 &&
              int(eHostInput::kButtonDown) == 4 && int(eHostInput::kButtonUp) == 5);

// Queues an input from the page for the window thread (core). The window thread hands it to the
// input service with WebInputEvent while it waits for events, as the desktop hosts do.
void WebQueueInput(const sHostInput& input);
// Queues a window event from the page (core).
void WebQueueEvent(eHostEvent event);
// Called on the window thread for every input the page sent (input service).
void WebInputEvent(const sHostInput& input);

// The frame clock (core): with it the host clock moves on by one frame period for every frame
// shown, as varnelle-capture's virtual clock does, so that a page shows the frames a recording
// at that rate holds; the page asks for it with WebHostFrameClock before the program starts.
// True when it runs.
bool WebFrameClockStep();
// Moves the frame clock on by one frame (video service, after the page took the frame).
void WebFrameClockAdvance();

// A sound began (audio service): the page hears of it with the next frame.

// Whether the program waits for the page's start (it was started ahead of its showing), and
// the wait itself, at the first frame (video service); the sound waits with it.
bool WebWaitingForStart();
void WebWaitForStart();
void WebNoteSoundStart();
