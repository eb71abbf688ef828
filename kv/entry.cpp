// The process entry. WinMain runs the window on this thread; the process ends with its status
// right away, without static destructors, since the worker threads may still be running.
#include "framework/system/shell.h"
#include "kv/show.h"

int main() {
  Application = RunShow;
  static char commandLine[] = "";
  ExitProcess(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT));
}
