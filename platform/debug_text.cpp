// OutputDebugStringA has no debugger to talk to: with VARNELLE_DEBUG set (and not "0") the text
// goes to standard error, otherwise nowhere.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32.h"

void OutputDebugStringA(LPCSTR text) {
  const char* wanted = std::getenv("VARNELLE_DEBUG");
  if (!text || !wanted || !*wanted || std::strcmp(wanted, "0") == 0) return;
  std::fputs(text, stderr);
}
