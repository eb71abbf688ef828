// mpeg_huffman.h: Layer III Huffman decoding. The code tables are binary trees (see
// mpeg_tables.h); for speed each tree gets lookup tables of its first bits, built from the tree
// on first use:
// - per pair table, a lookup of the next kMpegPairBits bits that takes a short code together
//   with the sign bits behind it and gives both values, already raised to the power 4/3 and
//   signed, as one 8-byte load; codes, signs or linbits that do not fit those bits take the
//   plain path, one or two lookups of the code alone;
// - per quadruple table, a lookup of the next kMpegQuadBits bits, which always hold a code and
//   its signs, giving the four values.
// The values come out as sign(v) |v|^(4/3), as requantisation expects them.
#pragma once

#include <cstdint>

#include "audio/mpeg_bits.h"

constexpr int kMpegPairBits = 10;
constexpr int kMpegQuadBits = 10;

// The big-value pairs of lines i .. end - 1 (end - i even) by the pair table of selector
// (0..31), stored at x[order[line]], or at x[line] where order is null. A pair takes at most 19
// bits of code and, with linbits, twice 13 more and two signs. Returns end.
int MpegHuffmanPairs(sMpegBitRegister& in, int selector, const int32_t* order, float* x, int i,
                     int end);

// The count1 quadruples of -1, 0 or 1 by table 32 or 33 from line i on, stored as the pairs
// are, until the bits before endBit are used up or the 576 lines are full. Returns the line
// after the last one that counts: a quadruple that overruns endBit is not data (its lines are
// written all the same, for the caller to clear), and one from line 574 keeps its first two
// values.
int MpegHuffmanQuadruples(sMpegBitRegister& in, int table, int32_t endBit, const int32_t* order,
                          float* x, int i);

// Builds the lookups now rather than on first use.
void MpegHuffmanInit();
