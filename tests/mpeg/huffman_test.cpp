// The Huffman trees, and the decoder's pair and quadruple loops against a plain walk of the trees.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <set>

#include "audio/mpeg_bits.h"
#include "audio/mpeg_huffman.h"
#include "audio/mpeg_layer3.h"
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

int Bit(const uint8_t* data, int32_t* pos) {
  const int32_t p = (*pos)++;
  return (data[p >> 3] >> (7 - (p & 7))) & 1;
}

uint32_t Bits(const uint8_t* data, int32_t* pos, int n) {
  uint32_t v = 0;
  for (int k = 0; k < n; k++) v = v << 1 | uint32_t(Bit(data, pos));
  return v;
}

// The plain form: one bit per step through the tree.
int TreeDecode(int selector, const uint8_t* data, int32_t* pos) {
  const int32_t* tree = kMpegHuffmanTrees[selector].entries;
  int node = 0;
  while (tree[node] < 0) node = Bit(data, pos) ? node + 1 - tree[node] : node + 1;
  return tree[node];
}

// A value as the decoder gives it: |v|^(4/3) with the sign bit behind it.
float SignedValue(const uint8_t* data, int32_t* pos, uint32_t v) {
  const float power = InitLayer3Tables().powerTable[v];
  return v != 0 && Bit(data, pos) ? -power : power;
}

// One pair by the tree: code, linbits and sign of x, then of y.
void TreePair(int selector, const uint8_t* data, int32_t* pos, float* out) {
  const sMpegHuffmanTree& tree = kMpegHuffmanTrees[selector];
  const int v = tree.size == 1 ? 0 : TreeDecode(selector, data, pos);
  uint32_t xy[2] = {uint32_t(v >> 4), uint32_t(v & 15)};
  for (int k = 0; k < 2; k++) {
    if (tree.linbits && xy[k] == 15) xy[k] += Bits(data, pos, tree.linbits);
    out[k] = SignedValue(data, pos, xy[k]);
  }
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n + 16, 0);  // the bit register reads ahead
  for (size_t i = 0; i < n; i++) bytes[i] = uint8_t(random());
  return bytes;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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
    EXPECT_EQ(TreeDecode(c.selector, w.bytes.data(), &pos), c.value) << c.selector << " " << c.bits;
    EXPECT_EQ(pos, int32_t(std::string(c.bits).size()));
  }
}

// Random bits through every pair table in runs of random even lengths, in order and through a
// reordering: the values (bit for bit) and the bits used are the tree's. Over a million bits per
// table reach every entry of the lookups many times, and long codes and linbits too.
TEST(MpegHuffman, PairsDecodeAsTheTreeDoes) {
  std::mt19937 random(7);
  std::vector<int32_t> order(576);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  for (int s = 0; s < 32; s++) {
    // Room behind the last bit the loop starts from for a whole run of long pairs.
    const std::vector<uint8_t> bytes = RandomBytes((1 << 17) + 4096, uint32_t(s));
    for (const bool reordered : {false, true}) {
      int32_t treePos = 0;
      sMpegBitRegister in(bytes.data(), 0);
      while (treePos < (1 << 20)) {
        float x[576], expected[576];
        const int start = 2 * int(random() % 100);
        const int end = start + 2 * int(random() % ((576 - start) / 2 + 1));
        for (int i = start; i < end; i += 2) TreePair(s, bytes.data(), &treePos, expected + i);
        const int32_t* o = reordered ? order.data() : nullptr;
        ASSERT_EQ(MpegHuffmanPairs(in, s, o, x, start, end), end);
        for (int i = start; i < end; i++)
          ASSERT_TRUE(SameBits(x[o ? o[i] : i], expected[i]))
              << "selector " << s << " line " << i << ": " << x[o ? o[i] : i] << " for "
              << expected[i];
        ASSERT_EQ(in.Position(), treePos) << "selector " << s;
        if (kMpegHuffmanTrees[s].size == 1) break;
      }
    }
  }
}

// Count1 quadruples by both tables from random lines to random end bits, in order and
// reordered: the lines that count, their values and the bits used are what the tree gives, with
// the two rules of the end: a quadruple that overruns the end bit is not data, and one from line
// 574 keeps two values.
TEST(MpegHuffman, QuadruplesDecodeAsTheTreeDoes) {
  std::mt19937 random(11);
  std::vector<int32_t> order(576);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  const std::vector<uint8_t> bytes = RandomBytes(4096, 5);
  int overruns = 0, full = 0;
  for (int trial = 0; trial < 4000; trial++) {
    const int table = 32 + trial % 2;
    const int32_t startBit = int32_t(random() % 8000);
    const int start = 2 * int(random() % 289);
    const int32_t endBit = startBit + int32_t(random() % 3000) - 100;
    const int32_t* o = trial % 4 >= 2 ? order.data() : nullptr;
    float expected[580] = {};
    int32_t pos = startBit;
    int i = start;
    bool any = false;
    while (pos < endBit && i < 576) {
      any = true;
      const int v = TreeDecode(table, bytes.data(), &pos);
      for (int k = 0; k < 4; k++) {
        const int one = (v >> (3 - k)) & 1;
        expected[i + k] = one == 0 ? 0.0f : Bit(bytes.data(), &pos) ? -1.0f : 1.0f;
      }
      i += 4;
    }
    if (any && pos > endBit) {
      i -= 4;
      overruns++;
    }
    i = std::min(i, 576);
    full += i == 576;
    float x[576];
    for (float& v : x) v = 99.0f;
    sMpegBitRegister in(bytes.data(), startBit);
    ASSERT_EQ(MpegHuffmanQuadruples(in, table, endBit, o, x, start), i) << "trial " << trial;
    for (int line = start; line < i; line++)
      ASSERT_EQ(x[o ? o[line] : line], expected[line]) << "trial " << trial << " line " << line;
    ASSERT_EQ(in.Position(), pos) << "trial " << trial;
  }
  EXPECT_GT(overruns, 100);
  EXPECT_GT(full, 100);
}

}  // namespace
