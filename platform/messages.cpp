// A message queue per thread. Messages posted from any thread wait in the owner's queue; the
// host thread, which has the host window, waits for host events at the same time. Sent messages
// (the window's own calls) go straight to the window procedure and never pass through here.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/host/host.h"
#include "platform/window_manager.h"

namespace {

struct sMessageQueue {
  std::mutex lock;
  std::condition_variable posted;
  std::deque<MSG> messages;
  bool quit = false;
  int quitCode = 0;
};

std::mutex& QueuesLock = *new std::mutex;
std::unordered_map<DWORD, std::shared_ptr<sMessageQueue>>& Queues() {
  static auto* queues = new std::unordered_map<DWORD, std::shared_ptr<sMessageQueue>>;
  return *queues;
}

// Lives as long as its thread: when the thread ends, its queue and its windows go too.
struct sQueueOwner {
  DWORD thread;
  std::shared_ptr<sMessageQueue> queue;

  sQueueOwner() : thread(GetCurrentThreadId()), queue(std::make_shared<sMessageQueue>()) {
    std::lock_guard guard(QueuesLock);
    Queues()[thread] = queue;
  }
  ~sQueueOwner() {
    DestroyThreadWindows(thread);
    std::lock_guard guard(QueuesLock);
    Queues().erase(thread);
  }
};

sMessageQueue& CurrentQueue() {
  thread_local sQueueOwner owner;
  return *owner.queue;
}

std::shared_ptr<sMessageQueue> QueueOf(DWORD thread) {
  std::lock_guard guard(QueuesLock);
  auto found = Queues().find(thread);
  return found == Queues().end() ? nullptr : found->second;
}

bool Matches(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
  if (message.message == WM_QUIT) return true;
  if (window && message.hwnd != window) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return message.message >= filterMin && message.message <= filterMax;
}

MSG Make(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG made = {};
  made.hwnd = window;
  made.message = message;
  made.wParam = wParam;
  made.lParam = lParam;
  made.time = timeGetTime();
  return made;
}

// Posted messages first, then the quit request, then painting, as on the old system.
bool Take(sMessageQueue& queue, LPMSG msg, HWND window, UINT filterMin, UINT filterMax,
          bool remove) {
  {
    std::lock_guard guard(queue.lock);
    for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
      if (!Matches(*it, window, filterMin, filterMax)) continue;
      *msg = *it;
      if (remove) queue.messages.erase(it);
      return true;
    }
    if (queue.quit) {
      *msg = Make(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
      if (remove) queue.quit = false;
      return true;
    }
  }
  if (HWND paint = WindowToPaint(GetCurrentThreadId())) {
    if (!window || window == paint) {
      *msg = Make(paint, WM_PAINT, 0, 0);
      return true;
    }
  }
  return false;
}

}  // namespace

void EnsureMessageQueue() { CurrentQueue(); }

BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) return FALSE;
  sMessageQueue& queue = CurrentQueue();
  for (;;) {
    if (Take(queue, msg, window, filterMin, filterMax, true)) {
      if (msg->message != WM_QUIT) return TRUE;
      // Also after the host window is gone: work queued for this thread must not wait on.
      HostEventsEnded();
      return FALSE;
    }
    if (IsHostThread()) {
      DeliverHostEvent(HostWaitEvent(-1));
    } else {
      std::unique_lock guard(queue.lock);
      queue.posted.wait(guard, [&] { return !queue.messages.empty() || queue.quit; });
    }
  }
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  sMessageQueue& queue = CurrentQueue();
  if (IsHostThread()) {
    for (eHostEvent event; (event = HostWaitEvent(0)) != eHostEvent::kNone;)
      DeliverHostEvent(event);
  }
  return Take(queue, msg, window, filterMin, filterMax, removeFlags & PM_REMOVE) ? TRUE : FALSE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD thread = window ? WindowThread(window) : GetCurrentThreadId();
  if (!thread) return FALSE;
  std::shared_ptr<sMessageQueue> queue = QueueOf(thread);
  if (!queue && thread == GetCurrentThreadId()) {
    EnsureMessageQueue();
    queue = QueueOf(thread);
  }
  if (!queue) return FALSE;
  {
    std::lock_guard guard(queue->lock);
    queue->messages.push_back(Make(window, message, wParam, lParam));
    queue->posted.notify_all();
  }
  if (thread == HostWindowThread()) HostWakeEvents();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  sMessageQueue& queue = CurrentQueue();
  std::lock_guard guard(queue.lock);
  queue.quit = true;
  queue.quitCode = exitCode;
  queue.posted.notify_all();
}

BOOL TranslateMessage(const MSG* msg) {
  // Keys reach the program through DirectInput; no key message is ever posted to translate.
  return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd || msg->message == WM_QUIT || !IsWindow(msg->hwnd)) return 0;
  return SendToWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
