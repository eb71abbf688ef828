/*
 * Walks the arguments from left to right, filling in the caller's options, and stops at the first
 * it can't use.
 */
#include "tools/displaycheck/check_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int ParseCheckOptions(int argc, char** argv, const char* tool, const char* usage,
                      sCheckOptions& options) {
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--check") == 0) {
      options.check = true;
    } else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
      options.png = argv[++i];
    } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long frames = std::strtol(argv[++i], &end, 10);
      // The test of *end refuses a tail, as in 12x; empty text gives 0 and falls below 1.
      if (*end || frames < 1 || frames > 100000) {
        std::fprintf(stderr, "%s: --frames wants a number from 1 to 100000\n", tool);
        return 2;
      }
      options.frames = int32_t(frames);
    } else {
      // A --png or --frames with nothing after it lands here too.
      std::fprintf(stderr, "%s: unknown option %s (try --help)\n", tool, argv[i]);
      return 2;
    }
  }
  return -1;
}
