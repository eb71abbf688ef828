// The Huffman trees and the lookup tables built from them.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "audio/mpeg_huffman.h"
#include "audio/mpeg_tables.h"
#include "mpeg_frame_builder.h"

namespace {

// Every leaf of a tree with the bits that reach it.
void Leaves(const int32_t* tree, int node, std::string prefix,
            std::vector<std::pair<std::string, int>>* out) {
  if (tree[node] >= 0) {
    out->push_back({prefix, tree[node]});
    return;
  }
  Leaves(tree, node + 1, prefix + "0", out);
  Leaves(tree, node + 1 - tree[node], prefix + "1", out);
}

TEST(MpegHuffman, TreesHoldEveryValueOnceInTheirSize) {
  for (int s = 0; s < kMpegHuffmanSelectors; s++) {
    const sMpegHuffmanTree& t = kMpegHuffmanTrees[s];
    if (t.size == 1) {
      EXPECT_TRUE(s == 0 || s == 4 || s == 14) << s;
      continue;
    }
    std::vector<std::pair<std::string, int>> leaves;
    Leaves(t.entries, 0, "", &leaves);
    EXPECT_EQ(int(leaves.size()) * 2, t.size) << "selector " << s << ": one spare entry";
    std::set<int> values;
    for (const auto& leaf : leaves) values.insert(leaf.second);
    EXPECT_EQ(values.size(), leaves.size()) << s;
    const int side = s >= 32   ? 2
                     : s == 1  ? 2
                     : s <= 3  ? 3
                     : s <= 6  ? 4
                     : s <= 9  ? 6
                     : s <= 12 ? 8
                               : 16;
    for (int v : values) {
      if (s >= 32)
        ASSERT_LT(v, 16);
      else
        ASSERT_TRUE(v / 16 < side && v % 16 < side) << s << ": " << v;
    }
  }
  // Tables 17 to 23 share table 16's codes, 25 to 31 table 24's; only linbits differ.
  const int linbits[32] = {0, 0, 0, 0, 0, 0, 0,  0,  0, 0, 0, 0, 0, 0, 0,  0,
                           1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
  for (int s = 0; s < 32; s++) EXPECT_EQ(kMpegHuffmanTrees[s].linbits, linbits[s]) << s;
  for (int s = 17; s < 24; s++)
    EXPECT_EQ(kMpegHuffmanTrees[s].entries, kMpegHuffmanTrees[16].entries);
  for (int s = 25; s < 32; s++)
    EXPECT_EQ(kMpegHuffmanTrees[s].entries, kMpegHuffmanTrees[24].entries);
}

TEST(MpegHuffman, KnownCodeWordsDecode) {
  struct sCode {
    int selector;
    const char* bits;
    int value;
  };
  const sCode codes[] = {
      {1, "1", 0x00}, {1, "001", 0x01},   {1, "01", 0x10},  {1, "000", 0x11}, {2, "000001", 0x02},
      {32, "1", 0},   {32, "000001", 15}, {33, "0000", 15}, {33, "1111", 0},
  };
  for (const sCode& c : codes) {
    BitWriter w;
    w.PutCode(c.bits);
    w.Put(0x5A5A5A5A, 32);
    int32_t pos = 0;
    EXPECT_EQ(MpegHuffmanTreeDecode(c.selector, w.bytes.data(), &pos), c.value)
        << c.selector << " " << c.bits;
    EXPECT_EQ(pos, int32_t(std::string(c.bits).size()));
  }
}

TEST(MpegHuffman, LookupDecodesAsTheTreeDoes) {
  std::mt19937 random(1);
  std::vector<uint8_t> bits(1 << 16);
  for (uint8_t& b : bits) b = uint8_t(random());
  bits.resize(bits.size() + 8, 0);
  for (int s = 0; s < kMpegHuffmanSelectors; s++) {
    const sHuffmanLookup& code = MpegHuffmanLookup(s);
    int32_t a = 0, b = 0;
    // Random bits reach every code word, long ones included, many times over.
    while (a < (1 << 19)) {
      const int byTree =
          kMpegHuffmanTrees[s].size == 1 ? 0 : MpegHuffmanTreeDecode(s, bits.data(), &a);
      if (kMpegHuffmanTrees[s].size == 1) a += 8;
      const int byLookup = MpegHuffmanDecode(code, bits.data(), &b);
      if (kMpegHuffmanTrees[s].size == 1) {
        ASSERT_EQ(byLookup, 0);
        b += 8;
      }
      ASSERT_EQ(byLookup, byTree) << "selector " << s << " at bit " << a;
      ASSERT_EQ(b, a) << "selector " << s;
    }
  }
}

// Every entry of the pair lookups with signs against the tree: the code, then a sign bit for
// each value that is not 0; an entry may only be fast where that all fits its bits and no value
// waits for linbits, and short codes must be fast (they are most of the data).
TEST(MpegHuffman, PairLookupsTakeCodeAndSignsAsTheTreeDoes) {
  for (int s = 0; s < 32; s++) {
    const sMpegHuffmanTree& tree = kMpegHuffmanTrees[s];
    const uint32_t* pairs = MpegHuffmanPairs(s);
    if (tree.size == 1) {
      EXPECT_EQ(pairs, nullptr) << s;
      continue;
    }
    ASSERT_NE(pairs, nullptr) << s;
    int fast = 0;
    for (uint32_t prefix = 0; prefix < (1u << kMpegPairBits); prefix++) {
      const uint32_t top = prefix << (32 - kMpegPairBits);
      uint8_t bytes[8] = {uint8_t(top >> 24), uint8_t(top >> 16), uint8_t(top >> 8), uint8_t(top)};
      int32_t pos = 0;
      const int v = MpegHuffmanTreeDecode(s, bytes, &pos);
      int expected[2] = {v >> 4, v & 15};
      int length = pos;
      for (int& x : expected)
        if (x != 0 && length < kMpegPairBits)
          x = ((prefix >> (kMpegPairBits - 1 - length++)) & 1) ? -x : x;
        else if (x != 0)
          length = kMpegPairBits + 1;
      const bool fits =
          length <= kMpegPairBits && !(tree.linbits && ((v >> 4) == 15 || (v & 15) == 15));
      const uint32_t e = pairs[prefix];
      ASSERT_EQ(!(e & kMpegPairSlow), fits) << "selector " << s << " prefix " << prefix;
      if (!fits) continue;
      fast++;
      EXPECT_EQ(int(e & 0xFF), length) << "selector " << s << " prefix " << prefix;
      EXPECT_EQ(int((e >> 16) & 0xFF) - 16, expected[0])
          << "selector " << s << " prefix " << prefix;
      EXPECT_EQ(int(e >> 24) - 16, expected[1]) << "selector " << s << " prefix " << prefix;
    }
    EXPECT_GT(fast, 0) << s;
  }
}

// The quadruple lookups against the tree: every ten bits hold a code and the bits behind it, of
// which the first go to the values that are not 0 as signs.
TEST(MpegHuffman, QuadrupleLookupsTakeCodeAndSignsAsTheTreeDoes) {
  for (int s : {32, 33}) {
    const uint16_t* quads = MpegHuffmanQuads(s);
    for (uint32_t prefix = 0; prefix < (1u << kMpegQuadBits); prefix++) {
      uint8_t bytes[8] = {uint8_t(prefix >> 2), uint8_t(prefix << 6)};
      int32_t pos = 0;
      const int v = MpegHuffmanTreeDecode(s, bytes, &pos);
      int signs = 0;
      for (int k = 0; k < 4; k++) signs += (v >> k) & 1;
      const uint32_t behind = (prefix >> (kMpegQuadBits - pos - 4)) & 15;
      EXPECT_EQ(quads[prefix], (pos + signs) | (v * 16 + int(behind)) << 4)
          << "table " << s << " prefix " << prefix;
    }
  }
}

}  // namespace
