// mpeg_huffman.h: Layer III Huffman decoding. The code tables are binary trees (see
// mpeg_tables.h); for speed each tree also gets a lookup table of its first bits, built from the
// tree, so that most code words take one lookup. Both forms give the same value and consume the
// same bits.
#pragma once

#include <cstdint>

// The next 32 bits at bit position pos of data, most significant first; reads 8 bytes.
inline uint32_t MpegPeek32(const uint8_t* data, int32_t pos) {
  const uint8_t* b = data + (pos >> 3);
  uint64_t word = 0;
  for (int i = 0; i < 8; i++) word = word << 8 | b[i];  // compilers make this one load
  return uint32_t((word << (pos & 7)) >> 32);
}

struct sHuffmanLookup {
  // Entry for the next `bits` bits: a leaf value with its code length, or (kWalk) the tree
  // entry reached after all of them, from where the rest of a long code is walked.
  static constexpr uint32_t kWalk = 1u << 24;
  const int32_t* tree;
  int32_t bits;  // 0 for the empty tables, which decode (0, 0) and read nothing
  const uint32_t* entries;
};

// The lookup of a selector (0..31 pair tables, 32 and 33 quadruple tables).
const sHuffmanLookup& MpegHuffmanLookup(int selector);

inline int MpegHuffmanDecode(const sHuffmanLookup& code, const uint8_t* data, int32_t* pos) {
  if (code.bits == 0) return 0;
  const uint32_t ahead = MpegPeek32(data, *pos);
  const uint32_t entry = code.entries[ahead >> (32 - code.bits)];
  if (!(entry & sHuffmanLookup::kWalk)) {
    *pos += (entry >> 16) & 0xFF;
    return int(entry & 0xFFFF);
  }
  int node = int(entry & 0xFFFF);
  int used = code.bits;
  while (code.tree[node] < 0) {
    const uint32_t bit = (ahead >> (31 - used)) & 1;
    node = bit ? node + 1 - code.tree[node] : node + 1;
    used++;
  }
  *pos += used;
  return code.tree[node];
}

// The plain form: one bit per step through the tree.
int MpegHuffmanTreeDecode(int selector, const uint8_t* data, int32_t* pos);
