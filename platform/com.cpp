// COM start-up: nothing to start, but the count per thread behaves as callers expect.
#include "platform/win32.h"

namespace {
thread_local int Initialized;
}

HRESULT CoInitialize(LPVOID reserved) { return Initialized++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (Initialized > 0) Initialized--;
}
