// mpeg_huffman.cpp: the lookup tables of the Layer III Huffman trees.
#include "audio/mpeg_huffman.h"

#include <vector>

#include "audio/mpeg_tables.h"

namespace {

constexpr int kPairLookupBits = 8;  // most pair codes are shorter; longer ones walk the rest
constexpr int kQuadLookupBits = 6;  // the longest quadruple code

struct sHuffmanLookups {
  sHuffmanLookup codes[kMpegHuffmanSelectors];
  std::vector<uint32_t> storage;
};

const sHuffmanLookups& Lookups() {
  static const sHuffmanLookups lookups = [] {
    sHuffmanLookups l;
    // Selectors that share a tree share its lookup.
    int offsets[kMpegHuffmanSelectors];
    for (int s = 0; s < kMpegHuffmanSelectors; s++) {
      const sMpegHuffmanTree& tree = kMpegHuffmanTrees[s];
      offsets[s] = -1;
      for (int t = 0; t < s; t++)
        if (kMpegHuffmanTrees[t].entries == tree.entries) offsets[s] = offsets[t];
      if (tree.size == 1 || offsets[s] >= 0) continue;
      const int bits = s >= 32 ? kQuadLookupBits : kPairLookupBits;
      offsets[s] = int(l.storage.size());
      for (uint32_t prefix = 0; prefix < (1u << bits); prefix++) {
        int node = 0, used = 0;
        while (tree.entries[node] < 0 && used < bits) {
          const uint32_t bit = (prefix >> (bits - 1 - used)) & 1;
          node = bit ? node + 1 - tree.entries[node] : node + 1;
          used++;
        }
        const bool leaf = tree.entries[node] >= 0;
        l.storage.push_back(leaf ? uint32_t(tree.entries[node]) | uint32_t(used) << 16
                                 : uint32_t(node) | uint32_t(used) << 16 | sHuffmanLookup::kWalk);
      }
    }
    for (int s = 0; s < kMpegHuffmanSelectors; s++) {
      const sMpegHuffmanTree& tree = kMpegHuffmanTrees[s];
      const bool empty = tree.size == 1;
      l.codes[s] = {tree.entries, empty ? 0 : s >= 32 ? kQuadLookupBits : kPairLookupBits,
                    empty ? nullptr : l.storage.data() + offsets[s]};
    }
    return l;
  }();
  return lookups;
}

}  // namespace

const sHuffmanLookup& MpegHuffmanLookup(int selector) { return Lookups().codes[selector]; }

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
