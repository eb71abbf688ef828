/*
 * Serves reads straight from the caller's bytes. DoRead is a DoPeek that then advances the
 * position, so both share one bounds check. DoSeek keeps the position between 0 and size, and
 * DoClose forgets the bytes without freeing them.
 */
#include "audio/memory_stream.h"

#include <algorithm>
#include <cstring>

sMemoryStream::~sMemoryStream() { CloseAll(); }

int sMemoryStream::Open(const void* bytes, int32_t byteCount, int mode) {
  Close();
  if (byteCount < 0 || (!bytes && byteCount > 0)) return -1;
  if (mode != kSequentialRead && mode != kRandomRead) return -1;
  data = static_cast<const uint8_t*>(bytes);
  size = byteCount;
  at = 0;
  const uint32_t random = mode == kRandomRead ? uint32_t(kStreamRandomAccess) : 0u;
  InitOpen(kStreamReadable | random, 0, size);
  return 0;
}

int sMemoryStream::DoClose() {
  ReleaseBuffers();
  data = nullptr;
  size = 0;
  at = 0;
  return 0;
}

int sMemoryStream::DoRead(void* buffer, int count) {
  const int got = DoPeek(buffer, count);
  at += got;
  return got;
}

int sMemoryStream::DoPeek(void* buffer, int count) {
  // With 10 bytes, position 8 and a count of 5, this gives 2.
  const int got = std::clamp(size - at, 0, std::max(count, 0));
  if (got > 0 && buffer) std::memcpy(buffer, data + at, size_t(got));
  return got;
}

int32_t sMemoryStream::DoSeek(int32_t target) {
  at = std::clamp(target, 0, size);
  return at;
}
