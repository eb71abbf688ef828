// The queue of one PCM voice, shared by the audio of every host (SDL, null and web): chunks of
// bytes that play in the order queued, each with the call that tells its owner it has played.
// The host guards it with its own lock.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/host/host.h"

class sHostVoiceQueue {
 public:
  void Push(const void* bytes, int32_t count, HostChunkDone done, void* context) {
    const auto* begin = static_cast<const uint8_t*>(bytes);
    chunks.push_back(
        {std::vector<uint8_t>(begin, begin + (count > 0 ? count : 0)), 0, done, context});
    pending += count > 0 ? count : 0;
  }

  // Consumes up to count bytes, handing each piece to visit(bytes, n), and makes the done
  // calls of the chunks that end. Returns the bytes consumed.
  template <typename Visit>
  int64_t Take(int64_t count, Visit&& visit) {
    int64_t taken = 0;
    while (!chunks.empty()) {
      sChunk& chunk = chunks.front();
      const int64_t left = static_cast<int64_t>(chunk.bytes.size() - chunk.offset);
      const int64_t n = left < count - taken ? left : count - taken;
      if (n > 0) {
        visit(chunk.bytes.data() + chunk.offset, static_cast<int32_t>(n));
        chunk.offset += static_cast<size_t>(n);
        taken += n;
      }
      if (chunk.offset < chunk.bytes.size()) break;
      HostChunkDone done = chunk.done;
      void* context = chunk.context;
      chunks.pop_front();
      if (done) done(context);
    }
    pending -= taken;
    played += taken;
    return taken;
  }

  void Clear() {
    chunks.clear();
    pending = 0;
  }

  int64_t Pending() const { return pending; }
  int64_t Played() const { return played; }

 private:
  struct sChunk {
    std::vector<uint8_t> bytes;
    size_t offset;
    HostChunkDone done;
    void* context;
  };
  std::deque<sChunk> chunks;
  int64_t pending = 0;
  int64_t played = 0;
};
