// SDL's disk audio driver in place of a sound card: it writes what it plays to a file, which a
// test reads back as 16-bit samples. Made before the sounds it is to hear: the next one opens
// SDL's audio device afresh, in its own format, writing to this file.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/sdl/host_sdl.h"

class sSdlDiskAudio {
 public:
  explicit sSdlDiskAudio(const char* name)
      : file(::testing::TempDir() + name + "-" + std::to_string(getpid())) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    SdlResetAudio();
  }

  // Everything played so far; the file goes. The device stays open for the whole run and
  // writes through a buffer: what it has played reaches the file once it has played on a
  // while (silence, when nothing else), so this waits for that.
  std::vector<int16_t> TakePlayed() {
    struct stat at {};
    if (stat(file.c_str(), &at) == 0) {
      const off_t enough = at.st_size + 3 * at.st_blksize + 16384;
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      struct stat now {};
      while (stat(file.c_str(), &now) == 0 && now.st_size < enough &&
             std::chrono::steady_clock::now() < limit)
        usleep(10000);
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<char> raw{std::istreambuf_iterator<char>(in), {}};
    std::remove(file.c_str());
    std::vector<int16_t> played(raw.size() / 2);
    std::memcpy(played.data(), raw.data(), played.size() * 2);
    return played;
  }

 private:
  std::string file;
};
