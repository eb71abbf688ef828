// mpeg_tables.h: the constant tables of MPEG audio (bitrates, rates, Layer III scale factor
// bands and Huffman trees, Layer II allocation). The data lives in mpeg_tables.cpp, which
// tools/mpegtables/mpegtables.py writes from the standard's tables; edit the generator, not it.
//
// Tables that are computed rather than listed (windows, cosines, the other powers) are built by
// the units that use them: mpeg_layer3_tables.cpp, mpeg_synthesis.cpp and mpeg_layer12.cpp; the
// power table of Layer III, too large to build at every start, is computed by the generator.
#pragma once

#include <cstdint>

// Kilobits per second by [0 MPEG-1, 1 MPEG-2 and 2.5][layer 0..2 = I..III][bitrate index];
// 0 for free format (index 0) and the forbidden index 15.
extern const int16_t kMpegBitrates[2][3][16];

// Sampling rate in Hz by rate index for MPEG-1; MPEG-2 halves it and MPEG-2.5 quarters it
// (the rate is kMpegBaseRates[index] >> version). Index 3 is reserved: 0.
extern const int32_t kMpegBaseRates[4];

// Layer III scale factor band boundaries by [3 * version + rate index]: 23 for long blocks
// (lines 0..576) and 14 for short blocks, multiplied by 3 so that they count the lines of the
// three interleaved windows (0..576).
extern const int16_t kMpegLongBands[9][23];
extern const int16_t kMpegShortBands[9][14];

// The synthesis window's prototype low-pass p(n), n = 0..256, in units of 2^-16: tap n of the
// 512-tap window is (-1)^floor(n / 64) * p(min(n, 512 - n)) / 65536.
extern const int32_t kMpegSynthesisWindow[257];

// i^(4/3) for i = 0..8206, the largest Layer III value (15 plus 13 linbits), each the double
// precision power rounded to float: requantisation's first step.
extern const float kMpegPowerTable[8207];

// A Layer III Huffman code as a binary tree of signed entries. Decoding starts at entry 0: an
// entry v >= 0 is a leaf with the value v; an entry -n is a branch: read one bit, on 0 go on
// with the next entry, on 1 skip n entries further. Pair tables yield x * 16 + y, the two
// quadruple tables v * 8 + w * 4 + x * 2 + y.
struct sMpegHuffmanTree {
  const int32_t* entries;
  int32_t size;     // entries in the tree, one spare included; 1 for the empty tables 0, 4 and 14
  int32_t linbits;  // bits added to a value of 15 (pair tables only)
};

// Selectors 0..31 are the pair tables, 32 and 33 the quadruple tables A and B.
constexpr int kMpegHuffmanSelectors = 34;
extern const sMpegHuffmanTree kMpegHuffmanTrees[kMpegHuffmanSelectors];

// A Layer II bit allocation table: per subband the width of the allocation code and, for each
// code, the quantisation class (0..16, see mpeg_layer12.h) or -1 for code 0, no allocation.
struct sLayer2Allocation {
  int32_t sblimit;  // subbands that carry an allocation
  int8_t nbal[32];
  int8_t classes[32][16];
};

// Tables a, b, c, d of MPEG-1 and the one table of MPEG-2 and 2.5, in this order.
enum : int { kLayer2TableA, kLayer2TableB, kLayer2TableC, kLayer2TableD, kLayer2TableLsf };
extern const sLayer2Allocation kLayer2Allocations[5];
