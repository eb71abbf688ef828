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

// The window of a block type at sample i (0 <= i < 36); for short blocks, of one 12-sample
// window (0 <= i < 12). For tests.
double ImdctWindow(int blockType, int i);
