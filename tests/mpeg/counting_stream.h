// A decoder test's input: the library's memory stream over bytes it owns, counting the reads
// that reach the device. Sequential, it is a pipe: it knows no length and cannot peek at the
// device, so nothing read can be put back.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "audio/memory_stream.h"

class sCountingStream : public sMemoryStream {
 public:
  sCountingStream(std::vector<uint8_t> bytes, bool randomAccess)
      : owned(std::move(bytes)), random(randomAccess) {
    Open(owned.data(), int32_t(owned.size()), random ? kRandomRead : kSequentialRead);
    if (!random) InitOpen(kStreamReadable, 0, -1);  // opened again, knowing no length
  }
  size_t deviceReads = 0;

 protected:
  // Built on the device calls alone, so that refusing the peek cannot starve the reads.
  int DoRead(void* buffer, int count) override {
    deviceReads++;
    const int got = sMemoryStream::DoPeek(buffer, count);
    at = sMemoryStream::DoSeek(at + got);
    return got;
  }
  int DoPeek(void* buffer, int count) override {
    return random ? sMemoryStream::DoPeek(buffer, count) : sStream::DoPeek(buffer, count);
  }
  int32_t DoSeek(int32_t target) override { return at = sMemoryStream::DoSeek(target); }

 private:
  std::vector<uint8_t> owned;
  bool random;
  int32_t at = 0;  // where the device stands
};
