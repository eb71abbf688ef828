// Threads are real POSIX threads. A handle keeps the thread's record alive, so that the exit code
// stays readable after the thread has ended, ExitThread included.
//
// ExitThread unwinds the thread's stack back to where the thread started, so that the frames on
// the way free what they own. Where unwinding cannot pass (a destructor or another frame that
// lets no exception out), it would stop the whole process instead; there the thread jumps
// straight back to its start and leaves those frames as they are, as threads always ended.
#include <cxxabi.h>
#include <pthread.h>
#include <setjmp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/handle_object.h"
#include "platform/machine.h"

namespace {

struct ThreadRecord {
  DWORD id = 0;
  std::atomic<pid_t> systemId{0};  // 0 until the thread runs
  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
  LPTHREAD_START_ROUTINE routine = nullptr;
  LPVOID parameter = nullptr;

  std::mutex lock;
  std::condition_variable ended;
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
};

struct ThreadHandle : HandleObject {
  std::shared_ptr<ThreadRecord> record;
};

// The pseudo handle of GetCurrentThread: it means "the calling thread" wherever it is used.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

std::atomic<DWORD> NextThreadId{1};
thread_local std::shared_ptr<ThreadRecord> CurrentThread;
thread_local jmp_buf* ExitPoint;  // where ExitThread leaves a thread the stand-in started
thread_local bool Exiting;
thread_local DWORD ExitCode;  // ExitThread's code, published once the stack is unwound

// What ExitThread throws; only StartThread catches it.
struct sThreadExit {};

std::terminate_handler PreviousTerminate;

// Unwinding met a frame it cannot pass. The exit is ours: the caught sThreadExit is let go
// and the thread jumps to its start.
[[noreturn]] void TerminateExitingThread() {
  if (Exiting && ExitPoint) {
    __cxxabiv1::__cxa_end_catch();
    longjmp(*ExitPoint, 1);
  }
  (PreviousTerminate ? PreviousTerminate : std::abort)();
  std::abort();
}

ThreadRecord& Current() {
  if (!CurrentThread) {  // a thread the stand-in did not start, e.g. the process's first
    CurrentThread = std::make_shared<ThreadRecord>();
    CurrentThread->id = NextThreadId++;
    CurrentThread->systemId = gettid();
  }
  return *CurrentThread;
}

std::shared_ptr<ThreadRecord> RecordOf(HANDLE thread) {
  if (thread == kCurrentThread) {
    Current();
    return CurrentThread;
  }
  auto* handle = LookUpHandle<ThreadHandle>(thread);
  return handle ? handle->record : nullptr;
}

void Finish(ThreadRecord& record, DWORD exitCode) {
  std::lock_guard guard(record.lock);
  if (record.finished) return;
  record.exitCode = exitCode;
  record.finished = true;
  record.ended.notify_all();
}

// Best effort: raising a thread above normal needs a privilege that users rarely have, and the
// scheduler policy stays the default one either way.
void ApplyPriority(ThreadRecord& record) {
  pid_t systemId = record.systemId;
  if (!systemId) return;
  int nice = 0;
  switch (record.priority) {
    case THREAD_PRIORITY_IDLE: nice = 19; break;
    case THREAD_PRIORITY_LOWEST: nice = 10; break;
    case THREAD_PRIORITY_BELOW_NORMAL: nice = 5; break;
    case THREAD_PRIORITY_NORMAL: nice = 0; break;
    case THREAD_PRIORITY_ABOVE_NORMAL: nice = -2; break;
    case THREAD_PRIORITY_HIGHEST: nice = -5; break;
    case THREAD_PRIORITY_TIME_CRITICAL: nice = -10; break;
  }
  setpriority(PRIO_PROCESS, static_cast<id_t>(systemId), nice);
}

bool IsPriority(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL: return true;
  }
  return false;
}

void* StartThread(void* argument) {
  auto* holder = static_cast<std::shared_ptr<ThreadRecord>*>(argument);
  CurrentThread = std::move(*holder);
  delete holder;
  ThreadRecord& record = *CurrentThread;
  record.systemId = gettid();
  if (record.priority != THREAD_PRIORITY_NORMAL) ApplyPriority(record);
  jmp_buf exitPoint;
  if (setjmp(exitPoint) == 0) {
    ExitPoint = &exitPoint;
    try {
      Finish(record, record.routine(record.parameter));
    } catch (const sThreadExit&) {}
  }
  // Only now, with the frames gone, may a waiter see the thread as ended.
  if (Exiting) Finish(record, ExitCode);
  ExitPoint = nullptr;
  Exiting = false;
  return nullptr;
}

bool TakeThreadCreation() {
  int32_t& left = Machine().threadsBeforeFailure;
  if (left < 0) return true;
  if (left == 0) return false;
  left--;
  return true;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, size_t stackSize,
                    LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId) {
  if (!routine || !TakeThreadCreation()) return nullptr;
  static std::once_flag terminateHandler;
  std::call_once(terminateHandler,
                 [] { PreviousTerminate = std::set_terminate(TerminateExitingThread); });

  auto record = std::make_shared<ThreadRecord>();
  record->id = NextThreadId++;
  record->routine = routine;
  record->parameter = parameter;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  size_t defaultSize = 0;
  pthread_attr_getstacksize(&attributes, &defaultSize);
  if (stackSize > defaultSize) pthread_attr_setstacksize(&attributes, stackSize);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);

  // The id is out before the thread runs, so that the new thread can already compare with it.
  if (threadId) *threadId = record->id;
  auto* holder = new std::shared_ptr<ThreadRecord>(record);
  pthread_t thread;
  int failed = pthread_create(&thread, &attributes, StartThread, holder);
  pthread_attr_destroy(&attributes);
  if (failed) {
    delete holder;
    if (threadId) *threadId = 0;
    return nullptr;
  }
  auto* handle = new ThreadHandle;
  handle->record = std::move(record);
  return AddHandle(handle);
}

void ExitThread(DWORD exitCode) {
  if (!ExitPoint) {  // a thread started elsewhere
    Finish(Current(), exitCode);
    pthread_exit(nullptr);
  }
  ExitCode = exitCode;
  Exiting = true;
  throw sThreadExit{};
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto record = RecordOf(thread);
  if (!record || !exitCode) return FALSE;
  std::lock_guard guard(record->lock);
  *exitCode = record->exitCode;
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  auto record = RecordOf(thread);
  if (!record || !IsPriority(priority)) return FALSE;
  record->priority = priority;
  ApplyPriority(*record);
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  auto record = RecordOf(thread);
  return record ? record->priority.load() : THREAD_PRIORITY_ERROR_RETURN;
}

HANDLE GetCurrentThread() { return kCurrentThread; }

DWORD GetCurrentThreadId() { return Current().id; }

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  auto record = RecordOf(object);
  if (!record) return WAIT_FAILED;
  std::unique_lock guard(record->lock);
  auto finished = [&] { return record->finished; };
  if (milliseconds == INFINITE) {
    record->ended.wait(guard, finished);
    return WAIT_OBJECT_0;
  }
  return record->ended.wait_for(guard, std::chrono::milliseconds(milliseconds), finished)
             ? WAIT_OBJECT_0
             : WAIT_TIMEOUT;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

LONG InterlockedExchange(volatile LONG* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchange(std::atomic<LONG>* target, LONG value) { return target->exchange(value); }
