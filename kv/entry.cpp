// The process entry. WinMain runs the window on this thread; the process ends with its status
// right away, without static destructors, since the worker threads may still be running.
#include <cstdio>
#include <cstring>

#include "framework/system/shell.h"
#include "kv/show.h"

namespace {

// The show itself takes no command line; this is for the people who try one.
constexpr const char* kUsage =
    "usage: varnelle [--help]\n"
    "Plays the show (about 36 s) full screen, from k19.dat and kv.mp3 in the current folder.\n"
    "Keys: Escape or space end it (so do both main mouse buttons held together), m shows the\n"
    "profiler bars, r restarts; after 36 s the last picture stays until you end it.\n"
    "Settings: VARNELLE_WINDOWED=1 (a 640 x 480 window), VARNELLE_SCALE=sharp|integer|nearest\n"
    "(how full screen scales the picture), VARNELLE_DEBUG=1, VARNELLE_NO_MESSAGEBOX=1,\n"
    "VARNELLE_SIMD=sse2 (see the README).\n"
    "Without a display, run it on a virtual one (xvfb-run ./scripts/demo) or record the show\n"
    "to files with varnelle-capture (varnelle-capture --help).\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) continue;
    std::fprintf(stderr, "varnelle: '%s' is no option of the show (it takes none but --help)\n%s",
                 argv[i], kUsage);
    return 2;
  }
  if (argc > 1) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Application = RunShow;
  static char commandLine[] = "";
  ExitProcess(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT));
}
