// mpeg_imdct.h: the Layer III hybrid filter bank of one subband: IMDCT, window and overlap-add.
//
// A long block (types 0 normal, 1 start, 3 stop) turns 18 spectral lines into 36 samples by a
// 36-point IMDCT; a short block (type 2) holds three windows interleaved (line 3k + w is
// frequency k of window w) and turns each into 12 samples by a 12-point IMDCT, placed at 6, 12
// and 18. The windowed first half plus the overlap kept from the last granule is the output;
// the second half becomes the new overlap.
#pragma once

#include "audio/mpeg_vector.h"

enum : int { kBlockNormal = 0, kBlockStart = 1, kBlockShort = 2, kBlockStop = 3 };

// lines: 18 values; overlap: 18 values, updated; out: 18 samples.
void ImdctLong(const float* lines, float* overlap, float* out, int blockType);
void ImdctShort(const float* lines, float* overlap, float* out);

// The same for four subbands at once, one in each lane.
void ImdctLong(const sFloat4* lines, sFloat4* overlap, sFloat4* out, int blockType);
void ImdctShort(const sFloat4* lines, sFloat4* overlap, sFloat4* out);

// The constants of the fast transforms, shared by the kernels of every instruction set.
struct sImdctTables {
  float dct9[5][9];  // cos(pi (2n + 1) m / 18) for n = 0..4
  float scale18[9];  // 0.5 / cos(pi (2n + 1) / 72), n = 0..17 in two halves below
  float scale18High[9];
  float scale9[9];   // 0.5 / cos(pi (2n + 1) / 36)
  float dct6[6][6];  // cos(pi (2n + 1)(2k + 1) / 24)
  float window[4][36];
};
const sImdctTables& ImdctTables();

// The window of a block type at sample i (0 <= i < 36); for short blocks, of one 12-sample
// window (0 <= i < 12). For tests.
double ImdctWindow(int blockType, int i);
