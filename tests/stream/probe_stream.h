// A probe device for the stream tests: bytes in memory, how much each device call may move (to
// make short reads and short writes), whether it can seek, and a log of the device calls made.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/stream.h"

inline std::vector<uint8_t> Bytes(const char* text) { return {text, text + std::strlen(text)}; }

class sProbeStream : public sStream {
 public:
  std::vector<uint8_t> bytes;
  int offset = 0;          // where the device stands
  int maxRead = 1 << 30;   // per DoRead / DoPeek call; negative: the call fails with it
  int maxWrite = 1 << 30;  // per DoWrite call; negative: the call fails with it
  int closeResult = 0;
  int closes = 0;
  std::string* contentAtClose = nullptr;  // receives the device's bytes when it closes
  std::vector<std::string> calls;         // "read 256", "write 4", "seek 10", "peek 3", "close"

  ~sProbeStream() override { CloseAll(); }

  // flags: kStreamReadable, kStreamWritable, kStreamRandomAccess as the test needs them.
  void Open(uint32_t openFlags, std::vector<uint8_t> content = {}) {
    Close();
    bytes = std::move(content);
    offset = 0;
    InitOpen(openFlags, 0, static_cast<int32_t>(bytes.size()));
    calls.clear();
  }

  // A device that counts 0, 1, 2, ... from offset 0.
  static std::vector<uint8_t> Counting(int n) {
    std::vector<uint8_t> v(n);
    for (int i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i);
    return v;
  }

  // Where the buffers lie: sStream keeps its engine private and lets this probe read it.
  bool MainBufferInline() const { return mainBuffer == mainInline; }
  bool WriteBufferInline() const { return writeBuffer == writeInline; }
  bool HasMainBuffer() const { return mainBuffer != nullptr; }
  bool HasWriteBuffer() const { return writeBuffer != nullptr; }
  int32_t WindowStart() const { return windowStart; }
  int32_t Dirty() const { return dirty; }
  void ClearCalls() { calls.clear(); }

 protected:
  int DoClose() override {
    calls.push_back("close");
    closes++;
    if (closeResult < 0) return closeResult;
    ReleaseBuffers();
    if (contentAtClose) contentAtClose->assign(bytes.begin(), bytes.end());
    return 0;
  }

  int DoRead(void* buffer, int count) override {
    calls.push_back("read " + std::to_string(count));
    if (maxRead < 0) return maxRead;
    int n = Available(count, maxRead);
    if (n > 0) std::memcpy(buffer, bytes.data() + offset, n);
    offset += n;
    return n;
  }

  int DoPeek(void* buffer, int count) override {
    calls.push_back("peek " + std::to_string(count));
    if (maxRead < 0) return maxRead;
    int n = Available(count, maxRead);
    if (n > 0) std::memcpy(buffer, bytes.data() + offset, n);
    return n;
  }

  int DoWrite(const void* buffer, int count) override {
    calls.push_back("write " + std::to_string(count));
    int n = std::min(count, maxWrite);
    if (n <= 0) return n;
    if (offset + n > static_cast<int>(bytes.size())) bytes.resize(offset + n);
    std::memcpy(bytes.data() + offset, buffer, n);
    offset += n;
    return n;
  }

  int32_t DoSeek(int32_t target) override {
    calls.push_back("seek " + std::to_string(target));
    offset = std::min<int>(target, static_cast<int>(bytes.size()));
    return offset;
  }

 private:
  int Available(int count, int cap) const {
    int left = static_cast<int>(bytes.size()) - offset;
    return std::max(0, std::min({count, cap, left}));
  }
};
