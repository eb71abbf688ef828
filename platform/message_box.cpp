// A message box is shown by the host when it has a display, and its text always goes to standard
// error as well, so that no message is lost on a machine without one.
#include <cstdio>
#include <cstring>

#include "platform/host/host.h"
#include "platform/win32.h"

int MessageBoxA(HWND window, LPCSTR text, LPCSTR caption, UINT type) {
  if (!text) text = "";
  if (!caption) caption = "Error";
  size_t length = std::strlen(text);
  bool endsLine = length > 0 && text[length - 1] == '\n';
  std::fprintf(stderr, "%s: %s%s", caption, text, endsLine ? "" : "\n");
  std::fflush(stderr);
  HostMessageBox(text, caption);
  return IDOK;
}
