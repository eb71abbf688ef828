// mpeg_huffman.cpp: the lookup tables of the Layer III Huffman trees.
#include "audio/mpeg_huffman.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "audio/mpeg_tables.h"

namespace {

constexpr int kPairLookupBits = 8;  // most pair codes are shorter; longer ones take a second table
constexpr int kQuadLookupBits = 6;  // the longest quadruple code

struct sHuffmanLookups {
  sHuffmanLookup codes[kMpegHuffmanSelectors];
  std::vector<uint32_t> storage;
  std::vector<uint32_t> pairStorage;  // the pair lookups with signs, one per tree and linbits kind
  const uint32_t* pairs[32] = {};
  uint16_t quads[2][1 << kMpegQuadBits];
};

// Follows `count` bits of prefix (most significant first) from a tree entry; the entry reached
// and the bits it took (fewer when a leaf comes first).
std::pair<int, int> Follow(const int32_t* tree, int node, uint32_t prefix, int count) {
  int used = 0;
  while (tree[node] < 0 && used < count) {
    const uint32_t bit = (prefix >> (count - 1 - used)) & 1;
    node = bit ? node + 1 - tree[node] : node + 1;
    used++;
  }
  return {node, used};
}

// The depth of the deepest leaf below a tree entry.
int Depth(const int32_t* tree, int node) {
  if (tree[node] >= 0) return 0;
  return 1 + std::max(Depth(tree, node + 1), Depth(tree, node + 1 - tree[node]));
}

// The lookup of one tree appended to storage; returns where it starts.
size_t Build(const int32_t* tree, int bits, std::vector<uint32_t>& storage) {
  const size_t start = storage.size();
  storage.resize(start + (size_t(1) << bits));
  for (uint32_t prefix = 0; prefix < (1u << bits); prefix++) {
    const auto [node, used] = Follow(tree, 0, prefix, bits);
    if (tree[node] >= 0) {
      storage[start + prefix] = sHuffmanLookup::Leaf(uint32_t(tree[node]), uint32_t(used));
      continue;
    }
    // A longer code: a table over the rest of the deepest code below this prefix.
    const int more = Depth(tree, node);
    const size_t second = storage.size();
    storage[start + prefix] =
        sHuffmanLookup::kSecond | uint32_t(more) << 20 | uint32_t(second - start);
    storage.resize(second + (size_t(1) << more));
    for (uint32_t rest = 0; rest < (1u << more); rest++) {
      const auto [leaf, length] = Follow(tree, node, rest, more);
      storage[second + rest] = sHuffmanLookup::Leaf(uint32_t(tree[leaf]), uint32_t(length));
    }
  }
  return start;
}

// The pair lookup of one tree with its signs folded in (see mpeg_huffman.h).
void BuildPairs(const int32_t* tree, int linbits, uint32_t* pairs) {
  for (uint32_t prefix = 0; prefix < (1u << kMpegPairBits); prefix++) {
    const auto [node, used] = Follow(tree, 0, prefix, kMpegPairBits);
    pairs[prefix] = kMpegPairSlow;
    if (tree[node] < 0) continue;
    const int x = tree[node] >> 4, y = tree[node] & 15;
    if (linbits && (x == 15 || y == 15)) continue;
    int length = used;
    int values[2] = {x, y};
    bool fits = true;
    for (int& v : values) {
      if (v == 0) continue;
      if (length == kMpegPairBits)
        fits = false;
      else if ((prefix >> (kMpegPairBits - 1 - length++)) & 1)
        v = -v;
    }
    if (fits)
      pairs[prefix] =
          uint32_t(length) | uint32_t(values[0] + 16) << 16 | uint32_t(values[1] + 16) << 24;
  }
}

// The quadruple lookup of one tree (see mpeg_huffman.h).
void BuildQuads(const int32_t* tree, uint16_t* quads) {
  for (uint32_t prefix = 0; prefix < (1u << kMpegQuadBits); prefix++) {
    const auto [node, used] = Follow(tree, 0, prefix, kMpegQuadBits);
    const int v = tree[node];
    int signs = 0;
    for (int k = 0; k < 4; k++) signs += (v >> k) & 1;
    const uint32_t behind = (prefix << used >> (kMpegQuadBits - 4)) & 15;
    quads[prefix] = uint16_t((used + signs) | (v * 16 + int(behind)) << 4);
  }
}

const sHuffmanLookups& Lookups() {
  static const sHuffmanLookups lookups = [] {
    sHuffmanLookups l;
    // Selectors that share a tree share its lookup.
    size_t offsets[kMpegHuffmanSelectors] = {};
    for (int s = 0; s < kMpegHuffmanSelectors; s++) {
      const sMpegHuffmanTree& tree = kMpegHuffmanTrees[s];
      int shared = -1;
      for (int t = 0; t < s; t++)
        if (kMpegHuffmanTrees[t].entries == tree.entries) shared = t;
      if (tree.size == 1) continue;
      offsets[s] =
          shared >= 0 ? offsets[shared]
                      : Build(tree.entries, s >= 32 ? kQuadLookupBits : kPairLookupBits, l.storage);
    }
    for (int s = 0; s < kMpegHuffmanSelectors; s++) {
      const sMpegHuffmanTree& tree = kMpegHuffmanTrees[s];
      const bool empty = tree.size == 1;
      l.codes[s] = {tree.entries,
                    empty     ? 0
                    : s >= 32 ? kQuadLookupBits
                              : kPairLookupBits,
                    empty ? nullptr : l.storage.data() + offsets[s]};
      if (s >= 32) BuildQuads(tree.entries, l.quads[s - 32]);
    }
    // The pair lookups with signs depend on the tree and on whether it has linbits at all.
    size_t pairOffsets[32] = {};
    for (int s = 0; s < 32; s++) {
      const sMpegHuffmanTree& tree = kMpegHuffmanTrees[s];
      if (tree.size == 1) continue;
      int shared = -1;
      for (int t = 0; t < s; t++)
        if (kMpegHuffmanTrees[t].entries == tree.entries &&
            (kMpegHuffmanTrees[t].linbits > 0) == (tree.linbits > 0))
          shared = t;
      if (shared >= 0) {
        pairOffsets[s] = pairOffsets[shared];
        continue;
      }
      pairOffsets[s] = l.pairStorage.size();
      l.pairStorage.resize(l.pairStorage.size() + (size_t(1) << kMpegPairBits));
      BuildPairs(tree.entries, tree.linbits, l.pairStorage.data() + pairOffsets[s]);
    }
    for (int s = 0; s < 32; s++)
      if (kMpegHuffmanTrees[s].size > 1) l.pairs[s] = l.pairStorage.data() + pairOffsets[s];
    return l;
  }();
  return lookups;
}

}  // namespace

const sHuffmanLookup& MpegHuffmanLookup(int selector) { return Lookups().codes[selector]; }

const uint16_t* MpegHuffmanQuads(int selector) { return Lookups().quads[selector - 32]; }

const uint32_t* MpegHuffmanPairs(int selector) {
  return selector < 32 ? Lookups().pairs[selector] : nullptr;
}

int MpegHuffmanTreeDecode(int selector, const uint8_t* data, int32_t* pos) {
  const int32_t* tree = kMpegHuffmanTrees[selector].entries;
  int node = 0;
  while (tree[node] < 0) {
    const int32_t p = (*pos)++;
    const int bit = (data[p >> 3] >> (7 - (p & 7))) & 1;
    node = bit ? node + 1 - tree[node] : node + 1;
  }
  return tree[node];
}
