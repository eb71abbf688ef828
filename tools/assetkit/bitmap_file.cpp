// Writing the framework's bitmap file.
#include <string>

#include "tools/assetkit/assetkit.h"
#include "tools/bytekit/bytekit.h"

namespace assetkit {

namespace {

// Bits of the flags byte, combined with |; each announces an optional part that follows in the
// file.
enum : uint8_t { kHasPalette = 1, kHasPixels = 2, kHasLevels = 4 };

using bytekit::PutLe16;
using bytekit::PutTag;

}  // namespace

std::vector<uint8_t> EncodeBitmap(const sBitmap& bitmap) {
  int32_t bits = KindBits(bitmap.kind);
  if (bits == 0) throw sError("a bitmap file holds kMono, kIndex8, k0565 or k0888 only");
  // The reader turns any bitmap with a palette into kIndex8, so a palette elsewhere would
  // change what the rows mean.
  if (!bitmap.palette.empty() && bitmap.kind != kIndex8)
    throw sError("only a kIndex8 bitmap carries a palette");
  if (bitmap.palette.size() > 256) throw sError("a palette holds at most 256 entries");

  // A picture without levels is valid: its width, height and rowBytes are then neither checked nor
  // written.
  bool pixels = !bitmap.levels.empty();
  if (pixels) {
    // The members are public and may have changed since construction, so a second bitmap is built
    // from the same values as a reference. Its constructor repeats the size and level checks and
    // supplies the expected row bytes and block sizes, at the cost of allocating the picture once
    // more.
    sBitmap layout(bitmap.width, bitmap.height, bitmap.kind, bitmap.Levels());
    if (bitmap.rowBytes != layout.rowBytes)
      throw sError("the bitmap's rowBytes is not the one its constructor chose");
    for (int32_t l = 0; l < bitmap.Levels(); l++)
      if (bitmap.levels[l].size() != layout.levels[l].size())
        throw sError("level " + std::to_string(l) + " holds " +
                     std::to_string(bitmap.levels[l].size()) + " bytes instead of " +
                     std::to_string(layout.levels[l].size()));
  }

  uint8_t flags = 0;
  if (!bitmap.palette.empty()) flags |= kHasPalette;
  if (pixels) flags |= kHasPixels;
  // The level count byte is written under this same flag, so a one-level picture has neither.
  if (pixels && bitmap.Levels() > 1) flags |= kHasLevels;

  std::vector<uint8_t> out;
  PutTag(out, "BMAP");
  out.push_back(uint8_t(bits));
  out.push_back(flags);
  if (flags & kHasPalette) {
    // The count takes 16 bits because a full palette of 256 entries would not fit in one byte.
    PutLe16(out, uint32_t(bitmap.palette.size()));
    for (const sColor& c : bitmap.palette) out.insert(out.end(), {c.r, c.g, c.b, c.a});
  }
  if (pixels) {
    PutLe16(out, uint32_t(bitmap.width));
    PutLe16(out, uint32_t(bitmap.height));
    PutLe16(out, uint32_t(bitmap.rowBytes));
    if (flags & kHasLevels) out.push_back(uint8_t(bitmap.Levels()));
    for (const std::vector<uint8_t>& level : bitmap.levels)
      out.insert(out.end(), level.begin(), level.end());
  }
  PutTag(out, "bmap");
  return out;
}

void WriteBitmapFile(const std::string& path, const sBitmap& bitmap) {
  WriteFileBytes(path, EncodeBitmap(bitmap));
}

}  // namespace assetkit
