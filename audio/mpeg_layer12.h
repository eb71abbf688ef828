// mpeg_layer12.h: the Layer I and Layer II decoders. One output block is three Layer I frames
// of 12 slots or one Layer II frame of 36 slots; each turns bit allocation, scale factors and
// quantised samples into subband samples.
#pragma once

#include <cstdint>

#include "audio/mpeg_frame.h"
#include "audio/mpeg_layer3.h"
#include "audio/mpeg_synthesis.h"

// A Layer II quantisation class. The grouped classes 0, 1, 2 (3, 5 and 9 levels) pack three
// samples into one code of `bits` bits; the others (3 to 16 bits) send each sample alone.
struct sQuantClass {
  int32_t levels;  // 3, 5 or 9 for the grouped classes, 0 for the others
  int32_t bits;
  int32_t offset;
  float factor;
  int32_t groupStart;  // grouped classes: where their codes start in groupValues
};

struct sLayer12Tables {
  float scalefactorTable[64];  // 2^(1 - i / 3); entry 63 is 0
  float layer1Factor[16];      // 2 / (2^(i + 1) - 1)
  sQuantClass quantClasses[17];
  // The three values of each code of the grouped classes (3, 5, 9 levels: 32, 128 and 1024
  // codes), the class's offset already subtracted; the fourth of each entry is 0. Floats, so
  // that the samples need no conversion.
  float groupValues[32 + 128 + 1024][4];
};
const sLayer12Tables& InitLayer12Tables();

// The Layer II allocation table (kLayer2TableA .. kLayer2TableLsf) of a stream.
int Layer2TableFor(int version, int rateIndex, int kbps, int channels);

class sLayer12Decoder {
 public:
  void SetupLayer1(const sMpegFrameReader& frames, int32_t bitrate, sMpegSeekPlan* plan);
  void SetupLayer2(const sMpegFrameReader& frames, int32_t bitrate, sMpegSeekPlan* plan);
  void DecodeLayer1(sMpegFrameReader& frames, sMpegSubbands& subbands);
  void DecodeLayer2(sMpegFrameReader& frames, sMpegSubbands& subbands);

  float scaleValues1[2][32] = {};
  int32_t allocation1[2][32] = {};
  float scaleValues2[2][3][32] = {};
  int32_t scfsi2[2][32] = {};
  const sQuantClass* allocation2[2][32] = {};
};
