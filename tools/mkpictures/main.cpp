// mkpictures: draws the show's eleven pictures and writes them as bitmap files, ready for
// mkpack; optionally writes a preview of each as the show will colour it.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tools/assetkit/assetkit.h"
#include "tools/mkpictures/pictures.h"
#include "tools/mkpictures/preview.h"

namespace {

const char kUsage[] =
    "usage: mkpictures [--out DIR] [--preview DIR]\n"
    "Draws the show's pictures.\n"
    "  --out DIR      write each picture as a bitmap file under its member name, e.g.\n"
    "                 DIR/kv/k19_env.scl\n"
    "  --preview DIR  write NAME.png for each picture as the show colours it, and page-white.png,\n"
    "                 page.png and page2.png with the pages put together\n"
    "The output is the same on every run.\n";

int UsageError(const std::string& line) {
  std::fprintf(stderr, "mkpictures: %s (try --help)\n", line.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, preview;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--out" || arg == "--preview") {
      if (i + 1 >= argc) return UsageError(arg + " needs a folder");
      (arg == "--out" ? out : preview) = argv[++i];
      continue;
    }
    return UsageError("unknown option " + arg);
  }
  if (out.empty() && preview.empty()) return UsageError("nothing to do: give --out or --preview");

  // The pictures are one set: a run that fails half way takes back the ones it wrote.
  std::vector<std::filesystem::path> written;
  try {
    std::vector<sPicture> pictures = DrawPictures();
    if (!out.empty())
      for (const sPicture& p : pictures) {
        std::filesystem::path path = std::filesystem::path(out) / p.member;
        std::filesystem::create_directories(path.parent_path());
        assetkit::WriteBitmapFile(path.string(), p.bitmap);
        written.push_back(path);
      }
    if (!preview.empty()) {
      std::filesystem::create_directories(preview);
      WritePreview(pictures, preview);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkpictures: %s\n", e.what());
    std::error_code ignored;
    for (const std::filesystem::path& path : written) std::filesystem::remove(path, ignored);
    return 1;
  }
  return 0;
}
