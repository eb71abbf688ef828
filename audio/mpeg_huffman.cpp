// mpeg_huffman.cpp: the lookup tables of the Layer III Huffman trees and the loops that decode
// the big-value pairs and the count1 quadruples with them.
#include "audio/mpeg_huffman.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/mpeg_layer3.h"
#include "audio/mpeg_tables.h"

namespace {

constexpr int kCodeBits = 8;  // most pair codes are shorter; longer ones take a second table

// A fast pair entry: the bits used (code and signs) in the low 6 bits; kSlow where the code, its
// signs or a value of 15 with linbits do not fit; else, from bit kValueShift up, the byte offset
// of the two values in sHuffmanLookups::signedPairs.
constexpr uint32_t kSlow = 1u << 8;
constexpr int kValueShift = 19;

// A plain code entry for the next `bits` bits: a leaf (value, code length), or for the prefix
// of a longer code the place and width of a second-level table for the bits behind it, whose
// entries are leaves with the length of the rest of the code.
constexpr uint32_t kSecond = 1u << 31;
constexpr uint32_t Leaf(uint32_t value, uint32_t length) { return value | length << 20; }

struct sPairTable {
  const uint32_t* fast;   // null for the empty tables, which decode pairs of zeros from no bits
  const uint32_t* codes;  // kCodeBits wide
  int32_t linbits;
};

struct sHuffmanLookups {
  sPairTable pairs[32] = {};
  // The quadruple lookups of tables 32 and 33: the bits used (code and signs) in the low 4 bits
  // and above them v * 16 + s, the quadruple v (bits v, w, x, y from the top) and the four bits
  // s behind its code, which index sLayer3Tables::quadValues.
  uint16_t quads[2][1 << kMpegQuadBits];
  // Both values of a pair (x, y), x and y in -15..15, signed and raised to the power 4/3, at
  // (x + 16) * 32 + y + 16.
  alignas(8) float signedPairs[32 * 32][2];
  const float* power;  // sLayer3Tables::powerTable
  std::vector<uint32_t> codeStorage;
  std::vector<uint32_t> fastStorage;
};

// Calls leaf(code, length, value) for every leaf of a tree: its code word, most significant bit
// first, and its value. The lookups are filled leaf by leaf, each leaf's code covering a run of
// entries, which costs far less at start-up than walking the tree for every entry.
template <class F>
void ForEachLeaf(const int32_t* tree, int node, uint32_t code, int length, const F& leaf) {
  if (tree[node] >= 0) {
    leaf(code, length, tree[node]);
    return;
  }
  ForEachLeaf(tree, node + 1, code << 1, length + 1, leaf);
  ForEachLeaf(tree, node + 1 - tree[node], code << 1 | 1, length + 1, leaf);
}

// Sets the entries of table (width bits) whose prefix is the `length` bits of code.
template <class T>
void FillRun(T* table, int width, uint32_t code, int length, T entry) {
  const uint32_t first = code << (width - length);
  std::fill(table + first, table + first + (1u << (width - length)), entry);
}

// The plain lookup of one tree appended to storage; returns where it starts.
size_t BuildCodes(const int32_t* tree, std::vector<uint32_t>& storage) {
  const size_t start = storage.size();
  storage.resize(start + (size_t(1) << kCodeBits));
  // A prefix of longer codes gets a table over the rest of the longest of them.
  int longest[1 << kCodeBits] = {};
  ForEachLeaf(tree, 0, 0, 0, [&](uint32_t code, int length, int) {
    if (length > kCodeBits) {
      int& most = longest[code >> (length - kCodeBits)];
      most = std::max(most, length - kCodeBits);
    }
  });
  for (uint32_t prefix = 0; prefix < (1u << kCodeBits); prefix++) {
    if (longest[prefix] == 0) continue;
    const size_t second = storage.size();
    storage[start + prefix] = kSecond | uint32_t(longest[prefix]) << 20 | uint32_t(second - start);
    storage.resize(second + (size_t(1) << longest[prefix]));
  }
  ForEachLeaf(tree, 0, 0, 0, [&](uint32_t code, int length, int value) {
    uint32_t* table = storage.data() + start;
    if (length <= kCodeBits) {
      FillRun(table, kCodeBits, code, length, Leaf(uint32_t(value), uint32_t(length)));
      return;
    }
    const int rest = length - kCodeBits;
    const uint32_t entry = table[code >> rest];
    FillRun(table + (entry & 0xFFFFF), (entry >> 20) & 0xFF, code & ((1u << rest) - 1), rest,
            Leaf(uint32_t(value), uint32_t(rest)));
  });
  return start;
}

// The fast pair lookup of one tree with its signs folded in: every code that fits with its
// signs, once for each way its signs can go.
void BuildFast(const int32_t* tree, int linbits, uint32_t* fast) {
  std::fill(fast, fast + (1 << kMpegPairBits), kSlow);
  ForEachLeaf(tree, 0, 0, 0, [&](uint32_t code, int length, int value) {
    const int x = value >> 4, y = value & 15;
    if (linbits && (x == 15 || y == 15)) return;
    const int signs = (x != 0) + (y != 0);
    if (length + signs > kMpegPairBits) return;
    for (uint32_t s = 0; s < (1u << signs); s++) {
      // The first sign bit goes to x if it is not 0, the next to y.
      const bool xNegative = x != 0 && ((s >> (signs - 1)) & 1);
      const bool yNegative = y != 0 && (s & 1);
      const int sx = xNegative ? -x : x, sy = yNegative ? -y : y;
      FillRun(fast, kMpegPairBits, code << signs | s, length + signs,
              uint32_t(length + signs) | uint32_t(8 * ((sx + 16) * 32 + sy + 16)) << kValueShift);
    }
  });
}

void BuildQuads(const int32_t* tree, uint16_t* quads) {
  ForEachLeaf(tree, 0, 0, 0, [&](uint32_t code, int length, int v) {
    int signs = 0;
    for (int k = 0; k < 4; k++) signs += (v >> k) & 1;
    for (uint32_t behind = 0; behind < 16; behind++)
      FillRun(quads, kMpegQuadBits, code << 4 | behind, length + 4,
              uint16_t((length + signs) | (v * 16 + int(behind)) << 4));
  });
}

const sHuffmanLookups& Lookups() {
  static const sHuffmanLookups lookups = [] {
    sHuffmanLookups l;
    const sLayer3Tables& t = InitLayer3Tables();
    l.power = t.powerTable;
    for (int x = -15; x < 16; x++)
      for (int y = -15; y < 16; y++) {
        l.signedPairs[(x + 16) * 32 + y + 16][0] = t.signedPower[x + 16];
        l.signedPairs[(x + 16) * 32 + y + 16][1] = t.signedPower[y + 16];
      }
    // Selectors that share a tree share its plain lookup, and its fast one where they agree on
    // whether there are linbits at all.
    size_t codeAt[32] = {}, fastAt[32] = {};
    for (int s = 0; s < 32; s++) {
      const sMpegHuffmanTree& tree = kMpegHuffmanTrees[s];
      if (tree.size == 1) continue;
      int sameTree = -1, sameFast = -1;
      for (int u = 0; u < s; u++)
        if (kMpegHuffmanTrees[u].entries == tree.entries) {
          sameTree = u;
          if ((kMpegHuffmanTrees[u].linbits > 0) == (tree.linbits > 0)) sameFast = u;
        }
      codeAt[s] = sameTree >= 0 ? codeAt[sameTree] : BuildCodes(tree.entries, l.codeStorage);
      if (sameFast >= 0) {
        fastAt[s] = fastAt[sameFast];
        continue;
      }
      fastAt[s] = l.fastStorage.size();
      l.fastStorage.resize(l.fastStorage.size() + (size_t(1) << kMpegPairBits));
      BuildFast(tree.entries, tree.linbits, l.fastStorage.data() + fastAt[s]);
    }
    for (int s = 0; s < 32; s++) {
      const sMpegHuffmanTree& tree = kMpegHuffmanTrees[s];
      if (tree.size == 1) continue;
      l.pairs[s] = {l.fastStorage.data() + fastAt[s], l.codeStorage.data() + codeAt[s],
                    tree.linbits};
    }
    for (int q = 0; q < 2; q++) BuildQuads(kMpegHuffmanTrees[32 + q].entries, l.quads[q]);
    return l;
  }();
  return lookups;
}

// The value of the code word at the top; its bits are used up.
inline uint32_t Code(sMpegBitRegister& in, const uint32_t* codes) {
  uint32_t entry = codes[in.Peek(kCodeBits)];
  if (entry & kSecond) {
    in.Skip(kCodeBits);
    entry = codes[(entry & 0xFFFFF) + in.Peek((entry >> 20) & 0xFF)];
  }
  in.Skip((entry >> 20) & 0xFF);
  return entry & 0xFFFFF;
}

// |a|^(4/3) with the sign bit behind it, if a is not 0, taken from the top into the float.
inline float Signed(sMpegBitRegister& in, const float* power, uint32_t a) {
  uint32_t f;
  std::memcpy(&f, &power[a], 4);
  const uint32_t hasSign = a != 0;
  f |= uint32_t(in.bits >> 32) & (hasSign << 31);
  in.Skip(int(hasSign));
  float v;
  std::memcpy(&v, &f, 4);
  return v;
}

// A pair that the fast lookup does not take, its two values as they lie in memory. Leaves at
// least 56 bits in the register.
template <bool kLinbits>
[[gnu::always_inline]] inline uint64_t SlowPair(sMpegBitRegister& in, const sPairTable& table,
                                                const float* power) {
  if (in.count < (kLinbits ? 47 : 21)) in.Refill();
  const uint32_t v = Code(in, table.codes);
  uint32_t a = v >> 4, b = v & 15;
  if (kLinbits && a == 15) a += in.Get(table.linbits);
  float values[2];
  values[0] = Signed(in, power, a);
  if (kLinbits && b == 15) b += in.Get(table.linbits);
  values[1] = Signed(in, power, b);
  in.Refill();
  uint64_t both;
  std::memcpy(&both, values, 8);
  return both;
}

template <bool kReorder>
[[gnu::always_inline]] inline void StorePair(const int32_t* order, float* x, int i, uint64_t v) {
  if (kReorder) {
    float f[2];
    std::memcpy(f, &v, 8);
    x[order[i]] = f[0];
    x[order[i + 1]] = f[1];
  } else {
    std::memcpy(x + i, &v, 8);
  }
}

template <bool kLinbits, bool kReorder>
int Pairs(sMpegBitRegister& in, const sPairTable& table, const int32_t* order, float* x, int i,
          int end) {
  const sHuffmanLookups& l = Lookups();
  const char* values = reinterpret_cast<const char*>(l.signedPairs);
  sMpegBitRegister r = in;  // a copy that can live in registers
  const auto pair = [&](int at) {
    const uint32_t e = table.fast[r.Peek(kMpegPairBits)];
    uint64_t v;
    if (e & kSlow) [[unlikely]] {
      v = SlowPair<kLinbits>(r, table, l.power);
    } else {
      r.Skip(int(e & 63));
      std::memcpy(&v, values + (e >> kValueShift), 8);
    }
    StorePair<kReorder>(order, x, at, v);
  };
  // A fast pair takes at most kMpegPairBits, and a slow one leaves a full register behind it.
  for (; i + 8 <= end; i += 8) {
    if (r.count < 4 * kMpegPairBits) r.Refill();
    pair(i);
    pair(i + 2);
    pair(i + 4);
    pair(i + 6);
  }
  for (; i < end; i += 2) {
    if (r.count < kMpegPairBits) r.Refill();
    pair(i);
  }
  in = r;
  return i;
}

template <bool kReorder>
int Quadruples(sMpegBitRegister& in, const uint16_t* quads, int32_t endBit, const int32_t* order,
               float* x, int i) {
  const char* values = reinterpret_cast<const char*>(InitLayer3Tables().quadValues);
  sMpegBitRegister r = in;
  // The granule's bits not yet used are r.count - limit; limit changes only with a refill.
  const auto limitNow = [&] { return int32_t(8 * (r.next - r.data)) - endBit; };
  int32_t limit = limitNow();
  const int start = i;
  const auto quad = [&](int at, int lines) {
    const uint32_t e = quads[r.Peek(kMpegQuadBits)];
    r.Skip(int(e & 15));
    const char* v = values + (e & ~15u);
    if (!kReorder && lines == 4) {
      std::memcpy(x + at, v, 16);
    } else {
      float f[4];
      std::memcpy(f, v, 16);
      for (int k = 0; k < lines; k++) x[kReorder ? order[at + k] : at + k] = f[k];
    }
  };
  while (r.count > limit && i <= 572) {
    if (r.count < 2 * kMpegQuadBits) {
      r.Refill();
      limit = limitNow();
    }
    quad(i, 4);
    i += 4;
    if (r.count <= limit || i > 572) break;
    quad(i, 4);
    i += 4;
  }
  if (r.count > limit && i < 576) {  // from line 574: two lines left
    if (r.count < kMpegQuadBits) {
      r.Refill();
      limit = limitNow();
    }
    quad(i, 2);
    i += 4;
  }
  if (i > start && r.count < limit) i -= 4;  // it overran the granule: it is not data
  in = r;
  return std::min(i, 576);
}

}  // namespace

void MpegHuffmanInit() { Lookups(); }

int MpegHuffmanPairs(sMpegBitRegister& in, int selector, const int32_t* order, float* x, int i,
                     int end) {
  const sPairTable& table = Lookups().pairs[selector];
  if (!table.fast) {
    for (; i < end; i++) x[order ? order[i] : i] = 0;
    return i;
  }
  if (table.linbits)
    return order ? Pairs<true, true>(in, table, order, x, i, end)
                 : Pairs<true, false>(in, table, order, x, i, end);
  return order ? Pairs<false, true>(in, table, order, x, i, end)
               : Pairs<false, false>(in, table, order, x, i, end);
}

int MpegHuffmanQuadruples(sMpegBitRegister& in, int table, int32_t endBit, const int32_t* order,
                          float* x, int i) {
  const uint16_t* quads = Lookups().quads[table - 32];
  return order ? Quadruples<true>(in, quads, endBit, order, x, i)
               : Quadruples<false>(in, quads, endBit, order, x, i);
}
