// The process as a whole: its module handle and its end.
#include <unistd.h>

#include <cstdio>

#include "platform/host/quit_signals.h"
#include "platform/win32.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>
#endif

struct ModuleObject {};

namespace {
ModuleObject ThisModule;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) { return moduleName ? nullptr : &ThisModule; }

void ExitProcess(UINT exitCode) {
  std::fflush(nullptr);
#ifdef __EMSCRIPTEN__
  // In a browser the process ends on the page's thread, which stops every worker, this one
  // included; ending it from here would come back to a worker that the page has stopped.
  if (!emscripten_is_main_browser_thread()) {
    MAIN_THREAD_ASYNC_EM_ASM({ _proc_exit($0); }, exitCode);
    for (;;) emscripten_thread_sleep(1e9);
  }
#endif
  // A program ended by a quit signal ends by it: the status says why, whatever it did on the way.
  if (const int signal = QuitSignal()) EndByQuitSignal(signal);
  _exit(static_cast<int>(exitCode));
}
