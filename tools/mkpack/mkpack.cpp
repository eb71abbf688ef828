// mkpack: builds a pack file from named files, e.g.
//   mkpack k19.dat kv/k19_back.scl=build/k19_back.scl kv/k19_env.scl=build/env.scl
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/assetkit/assetkit.h"

namespace {

const char kUsage[] =
    "usage: mkpack OUT NAME=FILE...\n"
    "Writes the pack file OUT holding each FILE under the member name NAME, in the order given.\n"
    "Names are what the program opens (\"kv/k19_env.scl\"), 1 to 63 bytes, compared without\n"
    "regard to the case of their letters; a name may not appear twice. Each FILE must be a\n"
    "regular file, and the pack can hold at most 2 GiB in all.\n";

// Returns the status as well as printing, so that main can leave with it in one statement; 2 marks
// a bad command line, 1 a failure reported by assetkit.
int UsageError(const std::string& line) {
  std::fprintf(stderr, "mkpack: %s (try --help)\n", line.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> operands;
  bool optionsEnd = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (!optionsEnd && arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!optionsEnd && arg == "--") {
      optionsEnd = true;
      continue;
    }
    // A lone "-" is taken as an operand, and after "--" so is anything that begins with a dash.
    if (!optionsEnd && arg.size() > 1 && arg[0] == '-') return UsageError("unknown option " + arg);
    operands.push_back(arg);
  }
  if (operands.size() < 2) return UsageError("needs an output file and at least one NAME=FILE");

  try {
    std::vector<assetkit::sPackSource> members;
    for (size_t i = 1; i < operands.size(); i++) {
      // The first '=' divides the operand, so a=b=c names the member a and the file b=c; a member
      // name can't contain '='.
      size_t eq = operands[i].find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == operands[i].size())
        return UsageError("\"" + operands[i] + "\" is not NAME=FILE");
      members.push_back({operands[i].substr(0, eq), operands[i].substr(eq + 1)});
    }
    // Reached only when every operand has been split, so a malformed one ends the run before the
    // pack is begun.
    assetkit::WritePackFromFiles(operands[0], members);
  } catch (const assetkit::sError& e) {
    std::fprintf(stderr, "mkpack: %s\n", e.what());
    return 1;
  }
  return 0;
}
