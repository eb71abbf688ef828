// Reading the bitmap file: "BMAP", bits per pixel, flags, optional palette, optional rows of
// every level, "bmap". All integers little-endian.
#include <cstring>

#include "framework/bitmap.h"
#include "framework/file.h"
#include "framework/system.h"

namespace {

const char kSourceFile[] = "bitmap";

enum : uint8_t { kHasPalette = 1, kHasPixels = 2, kHasLevels = 4 };
constexpr int32_t kMaxLevels = 15;  // what Create takes

// Fields start cleared, so that bytes a short file cannot deliver read as zeros and fail a
// check instead of leaving stack garbage behind.
uint8_t Read8(sFile& file) {
  uint8_t v = 0;
  file.Read(&v, 1);
  return v;
}

uint32_t Read16(sFile& file) {
  uint8_t b[2] = {};
  file.Read(b, 2);
  return b[0] | uint32_t(b[1]) << 8;
}

bool ReadTag(sFile& file, const char* tag) {
  char b[4] = {};
  file.Read(b, 4);
  return std::memcmp(b, tag, 4) == 0;
}

// A file the reader cannot take: the assertion, with a line on standard error that names the
// file and says whether it was cut short or is damaged.
[[noreturn]] void Refuse(const sFile& file, int line) {
  file.ReportFault();
  AssertFailed(line, kSourceFile);
}

}  // namespace

void sBitmap::Read(sFile& file) {
  if (!ReadTag(file, "BMAP")) Refuse(file, 708);
  int32_t fileKind;
  switch (Read8(file)) {
    case 1: fileKind = kMono; break;
    case 8: fileKind = kIndex8; break;
    case 16: fileKind = k0565; break;
    case 24: fileKind = k0888; break;
    default: Refuse(file, 728);
  }
  uint8_t flags = Read8(file);

  sColor entries[256] = {};
  uint32_t entryCount = 0;
  if (flags & kHasPalette) {
    fileKind = kIndex8;
    entryCount = Read16(file);
    if (entryCount > 256) Refuse(file, 735);
    file.Read(entries, int32_t(entryCount * sizeof(sColor)));
  }

  if (flags & kHasPixels) {
    int32_t w = int32_t(Read16(file));
    int32_t h = int32_t(Read16(file));
    int32_t rowBytes = int32_t(Read16(file));
    int32_t levelCount = 1;
    if (flags & kHasLevels) {
      levelCount = Read8(file);
      if (levelCount < 1 || levelCount > 16) Refuse(file, 746);
    }
    // Sizes that Create refuses come from a bad file: its assertion then names it too.
    if (w == 0 || h == 0 || levelCount > kMaxLevels) file.ReportFault();
    Create(w, h, fileKind, levelCount);
    for (int32_t l = 0; l < levels; l++) {
      int32_t rows = h >> l;
      int32_t length = rowBytes >> l;
      if (rows > 0 && length > pitch[l]) Refuse(file, 754);
      if (length == pitch[l]) {
        // Rows that fill the pitch lie back to back, as in the file: one read for the level.
        file.Read(data[l], rows * length);
        continue;
      }
      for (int32_t y = 0; y < rows; y++) file.Read(PixelAddress(0, y, l), length);
    }
  } else {
    Create(1, 1, fileKind, 1);
  }

  if (flags & kHasPalette) std::memcpy(palette, entries, entryCount * sizeof(sColor));
  if (!ReadTag(file, "bmap")) Refuse(file, 771);
}

void sBitmap::Load(const char* name) {
  sFile file;
  file.Open(name, 1);
  Read(file);
  file.Close();
}
