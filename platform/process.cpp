// The process as a whole: its module handle and its end.
#include <unistd.h>

#include <cstdio>

#include "platform/win32.h"

struct ModuleObject {};

namespace {
ModuleObject ThisModule;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) { return moduleName ? nullptr : &ThisModule; }

void ExitProcess(UINT exitCode) {
  std::fflush(nullptr);
  _exit(static_cast<int>(exitCode));
}
