// libFuzzer target of the MPEG decoder: opens the input as a stream (random-access or a pipe,
// in either sample format, at any rate and channel setting chosen by its last byte), reads it
// to the end (up to a budget of blocks), seeks to positions taken from its first bytes and reads
// there, and reads the start again.
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/mpeg.h"
#include "fuzz/bytes_stream.h"

namespace {

// Reads on until the stream ends or the block budget is spent; the budget keeps a run short
// whatever the input (a few frames of real audio can stand for many blocks of silence tail).
int ReadToEnd(sMpegStream& mpeg, uint8_t* buffer, int piece, int budget) {
  int total = 0, got;
  while ((got = mpeg.Read(buffer, piece)) == piece && (total += got) < budget) {}
  return total + got;
}

// One buffer for every run: clearing 18 KB per input is work that finds nothing.
uint8_t Buffer[kMpegLargestBlockBytes * 2];

constexpr int kBudget = 64 * kMpegLargestBlockBytes;  // decoded bytes per pass: 64 float blocks

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t settings = data[size - 1];
  static const int kChannels[4] = {kMpegChannelsAsStream, kMpegChannelsMono, kMpegChannelsStereo,
                                   kMpegChannelsMonoInBoth};
  sBytesStream input(data, size - 1, (settings & 1) == 0);
  sMpegStream mpeg;
  // Half of the runs make the decoder's choices, each as a bit of the first byte says.
  if (data[0] & 0x80) {
    const uint32_t choices[7] = {kMpegSetResync,  kMpegSetXingTag,    kMpegSetGapless,
                                 kMpegSetNoTail,  kMpegSetFreeFormat, kMpegSetModeChanges,
                                 kMpegSetCheckCrc};
    for (int i = 0; i < 7; i++) mpeg.Control(choices[i], nullptr, (data[0] >> i) & 1);
    mpeg.Control(kMpegSetDropBadFrames, nullptr, (data[0] >> 6) & 1);
  }
  int rate, stereo;
  if (mpeg.Open(&input, &rate, &stereo, settings & 2, (settings >> 2) % 3,
                kChannels[(settings >> 4) & 3]) != 0)
    return 0;

  const int piece = (settings & 0x40) ? int(sizeof Buffer) : 1000;
  ReadToEnd(mpeg, Buffer, piece, kBudget);
  const int32_t length = mpeg.Control(kControlLength);
  for (size_t i = 0; i < 3 && i + 1 < size; i++) {
    const int32_t target = length ? int32_t((uint64_t(data[i]) * length) / 255) : 0;
    mpeg.Seek(target);
    mpeg.Peek(Buffer, 300);
    mpeg.Read(Buffer, 5000);
  }
  // Back to the start: the same samples again, as far as one block reaches.
  mpeg.Seek(0);
  mpeg.Read(Buffer, piece);
  return 0;
}
