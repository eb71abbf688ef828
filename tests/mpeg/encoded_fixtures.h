// MPEG files made at test time from tiny sox signals by the peers' encoders (lame, twolame,
// ffmpeg), once per test program in a folder of its own, for the tests of files as people
// have them: joined, of several rates, switching channel modes. A test that needs a tool the
// machine lacks is skipped (scripts/setup installs them).
//
//     const std::string a = EncodedFixtures().Make("a.mp3", {"synth", "1", "sine", "440"},
//                                                  {"lame", "-b", "128"});
#pragma once

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/common/file_bytes.h"
#include "tests/common/run_program.h"

class sEncodedFixtures {
 public:
  sEncodedFixtures()
      : folder(std::filesystem::temp_directory_path() /
               ("varnelle-encoded-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder);
  }
  ~sEncodedFixtures() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Whether every tool named is on PATH.
  static bool Have(std::initializer_list<const char*> tools) {
    for (const char* tool : tools)
      if (!OnPath(tool)) return false;
    return true;
  }

  std::string Path(const std::string& name) const { return (folder / name).string(); }

  // The file `name`, encoded from the sox signal `signal` (the arguments after the output
  // file: "synth 1 sine 440 ..."; rate and channels as -r and -c in `format`) with `encoder`
  // (its program and options; the input and output names are added in the order the program
  // takes them). Empty when a tool failed.
  std::string Make(const std::string& name, const std::vector<std::string>& format,
                   const std::vector<std::string>& signal,
                   const std::vector<std::string>& encoder) {
    const auto made = files.find(name);
    if (made != files.end()) return made->second;
    const std::string wav = Path(name + ".wav"), out = Path(name);
    // Without dither, so that every run makes the same files.
    std::vector<std::string> sox = {"sox", "-D", "-n"};
    sox.insert(sox.end(), format.begin(), format.end());
    sox.insert(sox.end(), {"-b", "16", wav});
    sox.insert(sox.end(), signal.begin(), signal.end());
    std::vector<std::string> encode = encoder;
    if (encoder[0] == "ffmpeg") {
      encode.insert(encode.begin() + 1, {"-v", "error", "-y", "-i", wav});
      encode.push_back(out);
    } else {
      encode.insert(encode.begin() + 1, "--quiet");
      encode.insert(encode.end(), {wav, out});
    }
    const bool ok = RunProgram(sox) == 0 && RunProgram(encode) == 0;
    std::filesystem::remove(wav);
    return files[name] = ok ? out : std::string();
  }

 private:
  std::filesystem::path folder;
  std::map<std::string, std::string> files;
};

// One set per test program, removed at its end.
inline sEncodedFixtures& EncodedFixtures() {
  static sEncodedFixtures fixtures;
  return fixtures;
}

inline std::vector<uint8_t> Joined(const std::vector<std::string>& paths) {
  std::vector<uint8_t> all;
  for (const std::string& p : paths) {
    const std::vector<uint8_t> bytes = ReadFileBytes(p);
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  return all;
}
