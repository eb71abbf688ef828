// The command line of the display's check programs, displaycheck and d3dcheck: how many frames
// to show, and on the null host whether to compare the last one and where to write it.
#pragma once

#include <cstdint>

struct sCheckOptions {
  int32_t frames = 3;
  bool check = false;
  const char* png = nullptr;
};

// -1 when the program should run; otherwise the status to exit with at once: 0 after the usage
// for --help, 2 after one line, begun with the tool's name, saying what is wrong.
int ParseCheckOptions(int argc, char** argv, const char* tool, const char* usage,
                      sCheckOptions& options);
