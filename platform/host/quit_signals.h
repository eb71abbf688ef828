// The signals that ask a program to end: SIGINT (Ctrl-C), SIGTERM (kill, the session ending)
// and SIGHUP (the terminal gone). A program that catches them winds down as it would on any
// other request to end, and ExitProcess then ends it by that same signal. Whoever started it
// so sees one status for a signal whenever it came: a signal that arrives before the program
// catches it (while the libraries are still being loaded) gets the system's own action, which
// ends the process by that signal as well.
//
// Shared by the hosts, the stand-in's ExitProcess and the tools, all in this one header.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

constexpr int kQuitGraceMs = 1500;

namespace quit_signals {

inline constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

inline std::atomic<int> Caught{0};
// The handler's note to the thread that acts on it: a signal handler may do next to nothing.
inline int Note[2] = {-1, -1};
inline std::once_flag Started;

inline void Handler(int signal) {
  int none = 0;
  if (!Caught.compare_exchange_strong(none, signal)) return;
  const int saved = errno;
  const char byte = 1;
  while (write(Note[1], &byte, 1) < 0 && errno == EINTR) {}
  errno = saved;
}

}  // namespace quit_signals

// Any thread: the signal caught, or 0 while none has come.
inline int QuitSignal() { return quit_signals::Caught.load(); }

// Ends the process at once by the signal, as the system's default action for it would. No
// flush of the standard streams here: a thread stuck in a write holds its stream's lock.
[[noreturn]] inline void EndByQuitSignal(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the signal's default action ends the process
}

// From now on the first of the three signals is kept (later ones change nothing) and, on a
// thread of its own rather than in the signal handler, asked(signal) runs: it may lock, wake
// threads and call anything. Should the program still be running kQuitGraceMs after the
// signal, lastly(signal) runs on that thread (null: nothing) and the process ends by the
// signal: a way out that hangs still ends. Once per process; later calls change nothing.
//
// The signals then go to that thread alone: the calling thread, and the threads it starts from
// now on, hold them blocked (call it before starting threads). A handler that runs on a thread
// waiting in a system call runs at once, also under ThreadSanitizer, which holds a signal back
// from a thread that is busy computing. Programs started meanwhile should get an empty mask.
inline void CatchQuitSignals(void (*asked)(int signal), void (*lastly)(int signal) = nullptr) {
  using namespace quit_signals;
  std::call_once(Started, [&] {
    if (pipe2(Note, O_CLOEXEC) != 0) return;  // then the system's own action stays
    sigset_t quits;
    sigemptyset(&quits);
    for (int signal : kSignals) sigaddset(&quits, signal);
    pthread_sigmask(SIG_BLOCK, &quits, nullptr);
    std::thread([asked, lastly, quits] {
      pthread_sigmask(SIG_UNBLOCK, &quits, nullptr);
      char byte;
      while (read(Note[0], &byte, 1) != 1) {}
      const int signal = Caught.load();
      if (asked) asked(signal);
      std::this_thread::sleep_for(std::chrono::milliseconds(kQuitGraceMs));
      if (lastly) lastly(signal);
      EndByQuitSignal(signal);
    }).detach();
    // Without SA_RESTART: the watcher's read returns, so that a handler held back (by
    // ThreadSanitizer) runs before the read is made again.
    struct sigaction action = {};
    action.sa_handler = Handler;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
  });
}
