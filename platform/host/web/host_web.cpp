// The web host's core: the window is the page's canvas, window events and input come from the
// page through a queue that the window thread empties while it waits, the message box is a box
// on the page, and the clock is the page's performance.now().
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/host/host.h"
#include "platform/host/web/host_web_internal.h"

namespace {

constexpr int64_t kFrequency = 1000000000;  // nanoseconds

// What the page sent, in the order it sent it.
struct sPageEvent {
  bool isInput;
  eHostEvent event;
  sHostInput input;
};

// Never destroyed: the page may still send events while the process ends.
std::mutex& EventLock = *new std::mutex;
std::condition_variable& EventPosted = *new std::condition_variable;
std::deque<sPageEvent>& Events = *new std::deque<sPageEvent>;
bool Woken;

void Post(const sPageEvent& event) {
  std::lock_guard guard(EventLock);
  Events.push_back(event);
  EventPosted.notify_all();
}

}  // namespace

void WebQueueInput(const sHostInput& input) { Post({true, eHostEvent::kNone, input}); }
void WebQueueEvent(eHostEvent event) { Post({false, event, {}}); }

bool HostCreateWindow(const char* title, int width, int height) {
  MAIN_THREAD_EM_ASM({ document.title = UTF8ToString($0); }, title);
  return true;
}

void HostShowWindow(bool show) {
  MAIN_THREAD_ASYNC_EM_ASM(
      {
        if (Module.hostShowWindow) Module.hostShowWindow(!!$0);
      },
      show);
}

// The canvas goes; the page says how the show ended once the process has.
void HostDestroyWindow() { HostShowWindow(false); }

void HostShowCursor(bool show) {
  MAIN_THREAD_ASYNC_EM_ASM(
      {
        if (Module.hostShowCursor) Module.hostShowCursor(!!$0);
      },
      show);
}

// Inputs go to the input service on the way; a mouse move ends the wait as the pointer event it
// is for the window, and so does any window event.
eHostEvent HostWaitEvent(int timeoutMs) {
  std::unique_lock guard(EventLock);
  auto ready = [] { return !Events.empty() || Woken; };
  if (timeoutMs < 0)
    EventPosted.wait(guard, ready);
  else
    EventPosted.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready);
  Woken = false;
  while (!Events.empty()) {
    const sPageEvent event = Events.front();
    Events.pop_front();
    if (!event.isInput) return event.event;
    guard.unlock();
    WebInputEvent(event.input);
    if (event.input.kind == eHostInput::kMouseMove) return eHostEvent::kPointerMoved;
    guard.lock();
  }
  return eHostEvent::kNone;
}

void HostWakeEvents() {
  std::lock_guard guard(EventLock);
  Woken = true;
  EventPosted.notify_all();
}

void HostEventsEnded() {}

// The box stays on the page, which outlives the process: there is nobody to wait for.
void HostMessageBox(const char* text, const char* caption) {
  MAIN_THREAD_EM_ASM(
      {
        var text = UTF8ToString($0).trimEnd();
        var caption = UTF8ToString($1);
        console.error(caption + ": " + text);
        if (Module.hostMessageBox) Module.hostMessageBox(text, caption);
      },
      text, caption);
}

// Frames per second of the frame clock; 0: the page's clock.
std::atomic<int32_t> FrameClockRate{0};
std::atomic<int64_t> FrameClockBase{0};    // the page's clock when the frame clock started
std::atomic<int64_t> FrameClockFrames{0};  // frames shown since

int64_t PageCount() { return std::llround(emscripten_get_now() * 1e6); }

// A program started ahead of its showing waits at its first frame for the page's start; the
// wait is taken off the clock, so that the show goes on from where it stood.
std::atomic<int32_t> Started{1};
std::atomic<bool> Holding{false};
std::atomic<int64_t> HeldCount{0};

// Workers see the page's clock: the runtime corrects each worker's time origin to the page's.
int64_t HostClockCount() {
  const int32_t rate = FrameClockRate;
  if (!rate) return PageCount() - HeldCount;
  // Rounded from the frame count each time, so that the steps never drift.
  return FrameClockBase + std::llround(double(FrameClockFrames) * 1e9 / rate);
}
int64_t HostClockFrequency() { return kFrequency; }

bool WebFrameClockStep() { return FrameClockRate != 0; }
void WebFrameClockAdvance() { FrameClockFrames++; }

bool WebWaitingForStart() { return !Started; }

void WebWaitForStart() {
  if (Started) return;
  const int64_t from = PageCount();
  Holding = true;
  while (!Started) emscripten_futex_wait(&Started, 0, 1000);
  Holding = false;
  HeldCount += PageCount() - from;
}

// ---- called by the page, on its thread ----

extern "C" {

// The program, started next, is to wait at its first frame until WebHostStart: it does all it
// has to do before its show begins (the music is decoded then) ahead of the click.
EMSCRIPTEN_KEEPALIVE void WebHostHoldStart() { Started = 0; }
// Whether it waits there now.
EMSCRIPTEN_KEEPALIVE int WebHostHolding() { return Holding ? 1 : 0; }
// The show begins (or will, as soon as the program gets there).
EMSCRIPTEN_KEEPALIVE void WebHostStart() {
  Started = 1;
  emscripten_futex_wake(&Started, 1 << 30);
}

// From now on the clock moves 1/rate s on for every frame shown (a rate of 1 to 1000).
EMSCRIPTEN_KEEPALIVE void WebHostFrameClock(int rate) {
  if (rate < 1 || rate > 1000 || FrameClockRate) return;
  FrameClockBase = PageCount();
  FrameClockRate = rate;
}

// The page became visible (1) or hidden (0), as a window is restored or minimised.
EMSCRIPTEN_KEEPALIVE void WebHostVisible(int visible) {
  WebQueueEvent(visible ? eHostEvent::kRestore : eHostEvent::kMinimize);
  if (visible) WebQueueEvent(eHostEvent::kExpose);
}

}  // extern "C"
