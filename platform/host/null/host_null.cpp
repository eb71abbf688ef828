// The null host's core: no window and no message box (the stand-in has already written the
// text to standard error), host events only when a test pushes them, and a clock that can stand
// still until the caller advances it.
#include "platform/host/null/host_null.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "platform/host/host.h"

namespace {

constexpr int64_t kFrequency = 1000000000;  // nanoseconds

std::atomic<bool> ClockIsVirtual{false};
std::atomic<int64_t> VirtualCount{0};

int64_t RealCount() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Never destroyed: worker threads may still wake the host while the process ends.
std::mutex& EventLock = *new std::mutex;
std::condition_variable& EventPosted = *new std::condition_variable;
std::deque<eHostEvent>& Events = *new std::deque<eHostEvent>;
bool Woken;

std::mutex& BoxLock = *new std::mutex;
int BoxCount;
std::string& BoxText = *new std::string;
std::string& BoxCaption = *new std::string;

}  // namespace

// ---- core, as the stand-in sees it ----

bool HostCreateWindow(const char* title, int width, int height) { return false; }
void HostShowWindow(bool show) {}
void HostDestroyWindow() {}
void HostShowCursor(bool show) {}

eHostEvent HostWaitEvent(int timeoutMs) {
  std::unique_lock guard(EventLock);
  auto ready = [] { return !Events.empty() || Woken; };
  if (timeoutMs < 0)
    EventPosted.wait(guard, ready);
  else
    EventPosted.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready);
  Woken = false;
  if (Events.empty()) return eHostEvent::kNone;
  eHostEvent event = Events.front();
  Events.pop_front();
  return event;
}

void HostWakeEvents() {
  std::lock_guard guard(EventLock);
  Woken = true;
  EventPosted.notify_all();
}

void HostEventsEnded() {}

void HostMessageBox(const char* text, const char* caption) {
  std::lock_guard guard(BoxLock);
  BoxCount++;
  BoxText = text;
  BoxCaption = caption;
}

int64_t HostClockCount() { return ClockIsVirtual ? VirtualCount.load() : RealCount(); }
int64_t HostClockFrequency() { return kFrequency; }

// ---- for tests and tools ----

void NullClockUseVirtual(bool useVirtual) {
  if (useVirtual && !ClockIsVirtual) VirtualCount = RealCount();
  ClockIsVirtual = useVirtual;
}

void NullClockAdvance(int64_t microseconds) { VirtualCount += microseconds * 1000; }

int NullMessageBoxCount() {
  std::lock_guard guard(BoxLock);
  return BoxCount;
}

const char* NullLastMessageBoxText() {
  std::lock_guard guard(BoxLock);
  return BoxText.c_str();
}

const char* NullLastMessageBoxCaption() {
  std::lock_guard guard(BoxLock);
  return BoxCaption.c_str();
}

void NullPushEvent(eHostEvent event) {
  std::lock_guard guard(EventLock);
  Events.push_back(event);
  EventPosted.notify_all();
}

void NullResetCore() {
  ClockIsVirtual = false;
  {
    std::lock_guard guard(EventLock);
    Events.clear();
    Woken = false;
  }
  std::lock_guard guard(BoxLock);
  BoxCount = 0;
  BoxText.clear();
  BoxCaption.clear();
}
