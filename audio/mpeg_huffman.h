// mpeg_huffman.h: Layer III Huffman decoding. The code tables are binary trees (see
// mpeg_tables.h); for speed each tree also gets a lookup table of its first bits, built from the
// tree, so that most code words take one lookup. Both forms give the same value and consume the
// same bits.
#pragma once

#include <cstdint>
#include <cstring>

// The 64 bits from bit position pos of data on, most significant first, of which the first 57
// are valid; reads 8 bytes.
inline uint64_t MpegBitWindow(const uint8_t* data, int32_t pos) {
  const uint8_t* b = data + (pos >> 3);
  uint64_t word;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(&word, b, 8);
  word = __builtin_bswap64(word);
#else
  word = 0;
  for (int i = 0; i < 8; i++) word = word << 8 | b[i];
#endif
  return word << (pos & 7);
}

struct sHuffmanLookup {
  // Entry for the next `bits` bits: a leaf (value, code length), or for the prefix of a longer
  // code the place and width of a second-level table for the bits behind it, whose entries are
  // leaves with the length of the rest of the code.
  static constexpr uint32_t kSecond = 1u << 31;
  static constexpr uint32_t Leaf(uint32_t value, uint32_t length) { return value | length << 20; }
  const int32_t* tree;
  int32_t bits;  // 0 for the empty tables, which decode (0, 0) and read nothing
  const uint32_t* entries;

  // The value of the code word at the top of window; *used grows by its length (at most 19).
  int Decode(uint64_t window, int* used) const {
    if (bits == 0) return 0;
    uint32_t entry = entries[window >> (64 - bits)];
    if (entry & kSecond) {
      const int more = (entry >> 20) & 0xFF;
      entry = entries[(entry & 0xFFFFF) + ((window << bits) >> (64 - more))];
      *used += bits;
    }
    *used += (entry >> 20) & 0xFF;
    return int(entry & 0xFFFFF);
  }
};

// The lookup of a selector (0..31 pair tables, 32 and 33 quadruple tables).
const sHuffmanLookup& MpegHuffmanLookup(int selector);

// For the pair tables, a second lookup of the next kMpegPairBits bits that takes the sign bits
// behind a short code too: an entry gives the bits used (code and signs) and both values as
// indices into sLayer3Tables::signedPower (value + 16), or kMpegPairSlow where the code, its signs
// or a value of 15 with linbits do not fit, for the plain lookup to decode.
constexpr int kMpegPairBits = 10;
constexpr uint32_t kMpegPairSlow = 1u << 31;
const uint32_t* MpegHuffmanPairs(int selector);  // null for the empty tables

// For the quadruple tables (32, 33), a lookup of the next kMpegQuadBits bits, which always hold
// a code and its signs: an entry gives the bits used in its low 4 bits and above them v * 16 + s,
// the quadruple v (bits v, w, x, y from the top) and the four bits s behind its code, whose first
// bits are the signs of the values that are not 0.
constexpr int kMpegQuadBits = 10;
const uint16_t* MpegHuffmanQuads(int selector);

inline int MpegHuffmanDecode(const sHuffmanLookup& code, const uint8_t* data, int32_t* pos) {
  int used = 0;
  const int value = code.Decode(MpegBitWindow(data, *pos), &used);
  *pos += used;
  return value;
}

// The plain form: one bit per step through the tree.
int MpegHuffmanTreeDecode(int selector, const uint8_t* data, int32_t* pos);
