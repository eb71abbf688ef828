// varnelle_audio_input.h: the inputs of the C interface as streams the decoder reads: read/seek
// callbacks (a path is read through callbacks over stdio too), and the bytes that push mode is
// fed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/stream.h"
#include "audio/varnelle_audio.h"

// Streams hold at most this many bytes: their positions are signed 32-bit.
constexpr int64_t kVaLargestInput = INT32_MAX;

// Callbacks as a readable stream: random-access when there is a seek callback and a size,
// else sequential. Bytes put back with Replay (a tag read ahead of the decoder on an input that
// cannot seek) are read again first.
class sVaCallbackStream : public sStream {
 public:
  ~sVaCallbackStream() override;
  // size is known here (the caller asked seek for it); -1 when not.
  void Open(va_read_fn read, va_seek_fn seek, int64_t size, void* user);
  void Replay(const uint8_t* bytes, size_t count);
  bool Failed() const { return failed; }

 protected:
  int DoClose() override;
  int DoRead(void* buffer, int count) override;
  int32_t DoSeek(int32_t position) override;

 private:
  va_read_fn readFn = nullptr;
  va_seek_fn seekFn = nullptr;
  void* user = nullptr;
  int64_t size = -1;
  bool failed = false;  // a read callback returned -1
  std::vector<uint8_t> replay;
  size_t replayAt = 0;
};

// The bytes fed in push mode as a sequential stream. The decoder takes what is there; when the
// queue runs dry before the input's end the read is short and the stream notes that it was
// starved, so that the caller knows the decoder may have taken that for the end.
class sVaPushStream : public sStream {
 public:
  ~sVaPushStream() override;
  void Open();
  void Feed(const uint8_t* bytes, size_t count);
  void End() { ended = true; }
  bool Ended() const { return ended; }
  size_t Queued() const { return queue.size() - head; }
  const uint8_t* QueuedBytes() const { return queue.data() + head; }
  // A mark keeps what is read from then on, to go back to it (an open tried too early).
  void Mark();
  void Rewind();  // back to the mark, which ends
  void Unmark() { marked = false; }
  bool Starved() const { return starved; }
  void ClearStarved() { starved = false; }
  // The last bytes fed, where an ID3v1 tag would be.
  const std::vector<uint8_t>& Tail() const { return tail; }
  using sStream::Control;
  int Control(uint32_t code, void* pointer, int value) override;

 protected:
  int DoClose() override;
  int DoRead(void* buffer, int count) override;

 private:
  std::vector<uint8_t> queue;
  size_t head = 0;
  size_t mark = 0;
  bool marked = false;
  bool ended = false;
  bool starved = false;
  std::vector<uint8_t> tail;
};

// What the stdio callbacks over a path read from.
struct sVaFile;
sVaFile* VaOpenFile(const char* path);  // null with errno set
void VaCloseFile(sVaFile* file);
int64_t VaFileRead(void* file, void* buffer, size_t size);
int64_t VaFileSeek(void* file, int64_t offset, int whence);
