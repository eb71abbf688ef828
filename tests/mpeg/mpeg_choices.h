// The decoder's choices as mp3dec makes them by default, for the tests that compare with it.
#pragma once

#include "mpeg_test_support.h"

// Every choice on but dropping frames whose CRC fails.
inline void ChooseEverything(sMpegStream& mpeg) {
  for (uint32_t code :
       {kMpegSetResync, kMpegSetXingTag, kMpegSetGapless, kMpegSetNoTail, kMpegSetFreeFormat,
        kMpegSetModeChanges, kMpegSetCheckCrc, kMpegSetRounding})
    mpeg.Control(code, nullptr, 1);
}

// DecodeFloats with those choices, from a random-access or a sequential input.
inline sDecoded DecodeEverything(std::vector<uint8_t> bytes, int channels = kMpegChannelsAsStream,
                                 bool random = true) {
  sCountingStream input(std::move(bytes), random);
  sMpegStream mpeg;
  ChooseEverything(mpeg);
  sDecoded d;
  int stereo = 0;
  d.opened = mpeg.Open(&input, &d.rate, &stereo, kMpegFloat32, kMpegFullRate, channels);
  if (d.opened != 0) return d;
  d.channels = stereo ? 2 : 1;
  d.samples = AsFloats(ReadToEnd(mpeg, kMpegLargestBlockBytes * 4));
  return d;
}

// The 16-bit samples of a whole stream with those choices.
struct sDecodedShorts {
  int opened = -1;
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
};

inline sDecodedShorts DecodeShortsWithEverything(std::vector<uint8_t> bytes,
                                                 int channels = kMpegChannelsAsStream) {
  sCountingStream input(std::move(bytes), true);
  sMpegStream mpeg;
  ChooseEverything(mpeg);
  sDecodedShorts d;
  int stereo = 0;
  d.opened = mpeg.Open(&input, &d.rate, &stereo, kMpegPcm16, kMpegFullRate, channels);
  if (d.opened != 0) return d;
  d.channels = stereo ? 2 : 1;
  d.samples = AsShorts(ReadToEnd(mpeg, kMpegLargestBlockBytes * 4));
  return d;
}
