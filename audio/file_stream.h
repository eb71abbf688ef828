// sFileStream: a disk file as an sStream, over the C runtime's descriptor calls.
//
//     sFileStream file;
//     if (file.Open("kv.mp3", sFileStream::kRandomRead) != 0) { ...missing... }
//
// The low two bits of the mode choose the access, the next two the creation rule; add one of
// each. A created file gets read and write permission (less the process's umask). Files are
// binary; positions are 32-bit, so only the first 2 GiB of a larger file can be reached. A pipe,
// FIFO, terminal or socket opens sequential (no random access, length 0) whatever the mode.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/stream.h"

enum : uint32_t {
  kControlSetUpdate = 36,  // value != 0 sets the update flag (read-write files only)
  kControlUpdate = 37,
};

class sFileStream : public sStream {
 public:
  // Access.
  static constexpr int kSequentialRead = 0;
  static constexpr int kAppend = 1;  // sequential write behind the old end; length 0
  static constexpr int kRandomRead = 2;
  static constexpr int kRandomReadWrite = 3;
  // Creation.
  static constexpr int kMustExist = 0;
  static constexpr int kCreate = 4;  // if missing
  static constexpr int kCreateOrTruncate = 8;
  static constexpr int kCreateNew = 12;  // fails if the file exists

  sFileStream() = default;
  ~sFileStream() override;

  // 0, or -1 when the file cannot be opened (missing, refused, or a directory).
  int Open(const char* name, int mode);

  using sStream::Control;
  int Control(uint32_t code, void* pointer, int value) override;

 protected:
  int DoClose() override;
  int DoRead(void* buffer, int count) override;
  int DoPeek(void* buffer, int count) override;
  int DoWrite(const void* buffer, int count) override;
  int32_t DoSeek(int32_t position) override;

 private:
  int descriptor = -1;
  int update = 0;  // no effect of its own; kept for those who ask
  bool seekable = false;
  // A pipe cannot move back: what a peek read from one waits here for the next read.
  std::vector<uint8_t> peeked;
};
