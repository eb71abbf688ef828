// The SDL host's core: SDL's start-up, the window, and the event pump on the window thread,
// which hands keyboard and mouse events to the input service and window events to the video
// service before turning them into window events for the stand-in.
#include <atomic>
#include <cerrno>  // program_invocation_short_name
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/host/host.h"
#include "platform/host/quit_signals.h"
#include "platform/host/sdl/host_sdl_internal.h"

namespace {

constexpr int64_t kFrequency = 1000000000;  // nanoseconds
constexpr int kWaitSliceMs = 100;

std::once_flag EventsStart;
// Set once the window thread has started SDL's events and video: other threads may push
// events from then on, not while SDL is still being set up.
std::atomic<bool> EventsStarted{false};
Uint32 WakeEventType = static_cast<Uint32>(-1);
std::atomic<bool> WakePending{false};
std::atomic<bool> QuitDelivered{false};  // a quit signal turned into the window's close

SDL_Window* Window;
bool VideoTried, HasVideo;
std::atomic<std::thread::id> WindowThread;

// Work that other threads want done on the window thread.
struct sJob {
  void (*work)(void*);
  void* argument;
  bool done = false;
};
// Never destroyed: a worker thread may still be waiting for its job while the process ends.
std::mutex& JobLock = *new std::mutex;
std::condition_variable& JobDone = *new std::condition_variable;
std::deque<sJob*>& Jobs = *new std::deque<sJob*>;
bool Serving;  // the window thread pumps events and runs jobs

// SIGINT, SIGTERM and SIGHUP close the window, as the window manager's close does; SDL's own
// handlers would know only the first two, and would end the program with the status of a close.
void StartEvents() {
  std::call_once(EventsStart, [] {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_EVENTS) == 0) WakeEventType = SDL_RegisterEvents(1);
    CatchQuitSignals([](int) { HostWakeEvents(); });
  });
}

// A quit signal, once: the window is asked to close.
bool QuitAsked() { return QuitSignal() && !QuitDelivered.exchange(true); }

void RunJobs() {
  std::unique_lock guard(JobLock);
  while (!Jobs.empty()) {
    sJob* job = Jobs.front();
    Jobs.pop_front();
    guard.unlock();
    job->work(job->argument);
    guard.lock();
    job->done = true;
    JobDone.notify_all();
  }
}

// A thread that waits for work on the window thread must not wait for a window that is gone:
// from now on the work is not done.
void StopServing() {
  std::lock_guard guard(JobLock);
  Serving = false;
  JobDone.notify_all();
}

// What a window event means to the stand-in; kNone for what it need not hear about.
eHostEvent WindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: return eHostEvent::kClose;
    case SDL_WINDOWEVENT_EXPOSED: return eHostEvent::kExpose;
    case SDL_WINDOWEVENT_FOCUS_GAINED: return eHostEvent::kActivate;
    case SDL_WINDOWEVENT_FOCUS_LOST: return eHostEvent::kDeactivate;
    case SDL_WINDOWEVENT_MINIMIZED: return eHostEvent::kMinimize;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: return eHostEvent::kRestore;
  }
  return eHostEvent::kNone;
}

// Hands the event on; returns true with the window event, if it is one.
bool Handle(const SDL_Event& event, eHostEvent& result) {
  result = eHostEvent::kNone;
  switch (event.type) {
    case SDL_QUIT:  // the last window closed
      result = eHostEvent::kClose;
      return true;
    case SDL_WINDOWEVENT:
      SdlVideoEvent(event);
      result = WindowEvent(event.window);
      return result != eHostEvent::kNone;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: SdlVideoEvent(event); return false;
    case SDL_MOUSEMOTION:
      SdlInputEvent(event);
      result = eHostEvent::kPointerMoved;
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: SdlInputEvent(event); return false;
  }
  return false;
}

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// A program of this host without a display would run unseen until killed: it ends at once, and
// says what to run instead.
[[noreturn]] void EndWithoutDisplay(const char* reason) {
  std::fprintf(stderr, "%s: %s.\n", program_invocation_short_name, reason);
  std::fputs(
      "Run it on a virtual display with `xvfb-run ./scripts/demo`, or record the show to "
      "files with varnelle-capture (build/run/varnelle-capture --help).\n",
      stderr);
  std::fflush(nullptr);
  std::_Exit(1);
}

// Without a display server SDL would fall back to its offscreen driver, which shows nothing;
// that driver, or its dummy, only when asked for by name (tests, benchmarks).
void StartVideo() {
  const bool asked = Set("SDL_VIDEODRIVER");
  const bool named = Set("DISPLAY") || Set("WAYLAND_DISPLAY");
  constexpr const char* kNoDisplay =
      "there is no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)";
  if (!asked && !named) EndWithoutDisplay(kNoDisplay);
  if (Set("DISPLAY")) SdlPrepareX11();
  HasVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  const char* driver = HasVideo ? SDL_GetCurrentVideoDriver() : nullptr;
  const bool unseen =
      driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
  if (HasVideo && !(unseen && !asked)) {
    if (driver && SDL_strcmp(driver, "x11") == 0) SdlCatchX11Loss();
    return;
  }
  if (!named) EndWithoutDisplay(kNoDisplay);
  char reason[512];
  const char* display = Set("DISPLAY") ? std::getenv("DISPLAY") : std::getenv("WAYLAND_DISPLAY");
  SDL_snprintf(reason, sizeof reason, "the display \"%s\" could not be opened%s%s%s", display,
               HasVideo ? "" : " (", HasVideo ? "" : SDL_GetError(), HasVideo ? "" : ")");
  EndWithoutDisplay(reason);
}

}  // namespace

SDL_Window* SdlWindow() { return Window; }

bool SdlEventsStarted() { return EventsStarted; }

bool HostCreateWindow(const char* title, int width, int height) {
  StartEvents();
  WindowThread = std::this_thread::get_id();
  if (!VideoTried) {
    VideoTried = true;
    StartVideo();
    EventsStarted = true;
  }
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (!Window) {
    Window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  } else {
    SDL_SetWindowTitle(Window, title);
    SDL_SetWindowSize(Window, width, height);
  }
  std::lock_guard guard(JobLock);
  Serving = Window != nullptr;
  return Window != nullptr;
}

void HostShowWindow(bool show) {
  if (!Window) return;
  if (show) {
    SDL_ShowWindow(Window);
    SDL_RaiseWindow(Window);
  } else {
    SDL_HideWindow(Window);
  }
}

void HostDestroyWindow() {
  StopServing();
  if (Window) SDL_HideWindow(Window);
}

void HostShowCursor(bool show) {
  if (HasVideo) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

eHostEvent HostWaitEvent(int timeoutMs) {
  StartEvents();
  RunJobs();
  if (QuitAsked()) return eHostEvent::kClose;
  if (WakePending.exchange(false)) return eHostEvent::kNone;
  if (WakeEventType == static_cast<Uint32>(-1)) {
    // Without SDL's event queue there is nothing to wait on but the wake flag.
    for (int waited = 0; timeoutMs < 0 || waited < timeoutMs; waited++) {
      if (WakePending.exchange(false)) break;
      SDL_Delay(1);
    }
    RunJobs();
    return QuitAsked() ? eHostEvent::kClose : eHostEvent::kNone;
  }
  SDL_Event event;
  int got;
  if (timeoutMs >= 0) {
    got = SDL_WaitEventTimeout(&event, timeoutMs);
  } else {
    // A wait without limit goes in slices, so that a missed wake costs one slice, not the rest
    // of the run.
    while (!(got = SDL_WaitEventTimeout(&event, kWaitSliceMs))) {
      RunJobs();
      if (QuitAsked()) return eHostEvent::kClose;
      if (WakePending.exchange(false)) return eHostEvent::kNone;
    }
  }
  eHostEvent result;
  while (got) {
    if (event.type == WakeEventType) {
      WakePending = false;
      RunJobs();
      return QuitAsked() ? eHostEvent::kClose : eHostEvent::kNone;
    }
    if (Handle(event, result)) return result;
    got = SDL_PollEvent(&event);
  }
  return eHostEvent::kNone;
}

// The flag covers a wake that comes before SDL's queue exists; the pushed event ends a wait
// that is already in SDL.
void HostWakeEvents() {
  WakePending = true;
  if (!EventsStarted || WakeEventType == static_cast<Uint32>(-1)) return;
  SDL_Event event = {};
  event.type = WakeEventType;
  SDL_PushEvent(&event);
}

void HostEventsEnded() {
  if (std::this_thread::get_id() == WindowThread.load()) StopServing();
}

bool SdlRunOnWindowThread(void (*work)(void*), void* argument) {
  if (std::this_thread::get_id() == WindowThread.load()) {
    work(argument);
    return true;
  }
  sJob job{work, argument};
  std::unique_lock guard(JobLock);
  if (!Serving) return false;
  Jobs.push_back(&job);
  guard.unlock();
  HostWakeEvents();
  guard.lock();
  JobDone.wait(guard, [&] { return job.done || !Serving; });
  if (job.done) return true;
  for (auto it = Jobs.begin(); it != Jobs.end(); ++it)
    if (*it == &job) {
      Jobs.erase(it);
      break;
    }
  return false;
}

// An unattended run (tests, recordings) sets VARNELLE_NO_MESSAGEBOX, since a message box would
// wait for a click that never comes; the text is on standard error either way.
void HostMessageBox(const char* text, const char* caption) {
  const char* quiet = std::getenv("VARNELLE_NO_MESSAGEBOX");
  if (quiet && *quiet && *quiet != '0') return;
  if (VideoTried && !HasVideo) return;
  if (QuitSignal()) return;  // asked to end: nobody is waiting to read it
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

int64_t HostClockCount() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t HostClockFrequency() { return kFrequency; }
