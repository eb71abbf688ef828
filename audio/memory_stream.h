// sMemoryStream: bytes in memory as a readable sStream, the usual way to hand a decoder a
// buffer (a file mapped or read whole, a resource, a network download).
//
//     sMemoryStream input;
//     input.Open(bytes, size, sMemoryStream::kRandomRead);  // bytes stay the caller's
//     sMpegStream mp3;                                      // audio/mpeg.h
//     if (mp3.Open(&input, &rate, &stereo, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream))
//       { ...not MPEG audio... }
//
// The stream reads the caller's bytes in place: they must stay where they are, unchanged,
// until it is closed. It never writes. kRandomRead seeks within the bytes and knows its length,
// as a disk file opened for random reading does; kSequentialRead reads forwards only, as from a
// pipe (the decoder then decodes without seeking). Sizes are signed 32-bit, as every stream's.
#pragma once

#include <cstdint>

#include "audio/stream.h"

class sMemoryStream : public sStream {
 public:
  // The same values as sFileStream's modes.
  static constexpr int kSequentialRead = 0;
  static constexpr int kRandomRead = 2;

  sMemoryStream() = default;
  ~sMemoryStream() override;

  // 0, or -1 for a negative size, no bytes but a positive size, or another mode.
  int Open(const void* bytes, int32_t size, int mode);

 protected:
  int DoClose() override;
  int DoRead(void* buffer, int count) override;
  int DoPeek(void* buffer, int count) override;
  int32_t DoSeek(int32_t position) override;

 private:
  const uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t at = 0;  // where the device stands
};
