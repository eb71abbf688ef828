// The SDL host on an X display that goes away: the X server ends, or the window is killed from
// outside (which closes our connection). Xlib's own handlers end the process through exit(),
// whose clean-up then waits for replies on the dead connection for ever; ours say so in one
// line and end the process at once, without any clean-up. Xlib is the one SDL loads.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>  // program_invocation_short_name
#include <cstdio>

#include "platform/host/sdl/host_sdl_internal.h"

namespace {

using IOErrorHandler = int (*)(Display*);
using ErrorHandler = int (*)(Display*, XErrorEvent*);

std::atomic<bool> Ending{false};

// SDL holds two connections, and both may hear of the loss at once: the line is said once, and
// the first thread that hears ends the process.
[[noreturn]] void EndWith(const char* reason) {
  if (Ending.exchange(true))
    for (;;) pause();
  char line[256];
  const int length =
      std::snprintf(line, sizeof line, "%s: %s.\n", program_invocation_short_name, reason);
  if (length > 0) (void)!write(STDERR_FILENO, line, size_t(length < 256 ? length : 255));
  _exit(1);
}

int ConnectionLost(Display*) { EndWith("the display connection was lost"); }

// Errors that SDL does not handle itself come here (through its own handler). A window or
// drawing area that is gone means the window was killed from outside: the connection that made
// it is lost, and SDL's other connection hears of it first.
int RequestRefused(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable)
    EndWith("the display connection was lost");
  char reason[96];
  std::snprintf(reason, sizeof reason, "the display refused a request (X error %d, request %d)",
                error->error_code, error->request_code);
  EndWith(reason);
}

void* Xlib() {
  static void* xlib = dlopen("libX11.so.6", RTLD_NOW);  // kept for the life of the process
  return xlib;
}

template <typename Setter, typename Handler>
void Set(const char* name, Handler handler) {
  if (!Xlib()) return;
  if (auto set = reinterpret_cast<Setter>(dlsym(Xlib(), name))) set(handler);
}

}  // namespace

void SdlPrepareX11() {
  // Before SDL's video starts: SDL's own error handler then passes on to ours.
  Set<ErrorHandler (*)(ErrorHandler)>("XSetErrorHandler", RequestRefused);
  Set<IOErrorHandler (*)(IOErrorHandler)>("XSetIOErrorHandler", ConnectionLost);
}

void SdlCatchX11Loss() {
  Set<IOErrorHandler (*)(IOErrorHandler)>("XSetIOErrorHandler", ConnectionLost);
}
