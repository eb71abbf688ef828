// The fuzz input as a stream for the stream and decoder targets: random-access over the bytes,
// or a pipe that knows no length and cannot peek, so that the stream's own put-back is what a
// peek goes through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "audio/stream.h"

class sBytesStream : public sStream {
 public:
  sBytesStream(const uint8_t* bytes, size_t count, bool random) : data(bytes), size(count) {
    InitOpen(kStreamReadable | (random ? uint32_t(kStreamRandomAccess) : 0u), 0,
             random ? int32_t(size) : -1);
  }
  ~sBytesStream() override { CloseAll(); }

 protected:
  int DoRead(void* buffer, int count) override {
    const size_t n = std::min(size_t(count), size - at);
    if (n) std::memcpy(buffer, data + at, n);
    at += n;
    return int(n);
  }
  int32_t DoSeek(int32_t target) override {
    at = std::min(size_t(target < 0 ? 0 : target), size);
    return int32_t(at);
  }

 private:
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};
