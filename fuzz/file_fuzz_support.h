// What the picture and pack file targets share: the input as a file on the disk (the readers
// open files by name), and a worker thread per input, so that a Fatal or an assertion of the
// reader ends the worker and not the fuzzer.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/system.h"

namespace fuzz {

// A file of this process in memory-backed storage where there is one.
inline const std::string& InputPath() {
  static const std::string path = [] {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/varnelle-fuzz-" + std::to_string(getpid());
  }();
  return path;
}

inline void WriteInput(const uint8_t* data, size_t size) {
  const int out = open(InputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0) return;
  for (size_t done = 0; done < size;) {
    const ssize_t wrote = write(out, data + done, size - done);
    if (wrote <= 0) break;
    done += size_t(wrote);
  }
  close(out);
}

// Pictures the reader would make larger than this are left out: their size is whatever the
// file says, up to 65535 x 65535 pixels, and allocating that proves nothing about the reader.
constexpr uint64_t kLargestPicture = uint64_t(4) << 20;  // bytes of pixels, all levels

inline uint32_t Word16(const uint8_t* at) { return at[0] | uint32_t(at[1]) << 8; }

inline bool SmallEnoughPicture(const uint8_t* data, size_t size) {
  if (size < 6) return true;
  const uint8_t depth = data[4], flags = data[5];
  size_t at = 6;
  if (flags & 1) {
    if (at + 2 > size) return true;
    at += 2 + 4 * Word16(data + at);
  }
  if (!(flags & 2) || at + 6 > size) return true;
  // Every level halves exactly: the sizes are rounded up to a multiple of 2^(levels - 1), so
  // that a picture 2 pixels high with 14 levels takes 8192 rows.
  const uint64_t levels = (flags & 4) && at + 7 <= size ? std::min<uint64_t>(data[at + 6], 16) : 1;
  const uint64_t unit = uint64_t(1) << (levels > 0 ? levels - 1 : 0);
  const uint64_t width = (Word16(data + at) + unit - 1) / unit * unit;
  const uint64_t height = (Word16(data + at + 2) + unit - 1) / unit * unit;
  const uint64_t bytesPerPixel = depth == 24 ? 4 : depth == 16 ? 2 : 1;
  // The halving levels add at most a third to the first level.
  return width * height * bytesPerPixel * 4 / 3 <= kLargestPicture;
}

// Runs work(argument) on a worker thread of the stand-in and waits for its end; returns the
// thread's exit code (kFatalExitCode when it ended through Fatal).
inline DWORD RunOnWorker(LPTHREAD_START_ROUTINE work, void* argument) {
  HANDLE thread = CreateThread(nullptr, 0, work, argument, 0, nullptr);
  if (!thread) return 0xFFFFFFFFu;
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  return code;
}

}  // namespace fuzz
