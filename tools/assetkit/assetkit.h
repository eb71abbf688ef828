// assetkit: writers for the framework's two data formats, used by the tools that build the
// demo's data at build time. The framework itself only reads them (framework/bitmap.h,
// framework/file.h); what is written here reads back there bit for bit.
//
//   Bitmap file  "BMAP", bits per pixel (1, 8, 16, 24), flags, optional palette,
//                optional width/height/bytes per row/levels and the rows of every level, "bmap".
//   Pack file    "PACK", two reserved words, entry count, directory of (length, offset, name),
//                "pack", then the members' bytes.
//   All numbers little-endian.
//
// Usage:
//   assetkit::sBitmap picture(256, 256, assetkit::kIndex8);   // one level, all pixels 0
//   picture.palette.assign(256, {0, 0, 0, 255});              // optional, kIndex8 only
//   picture.SetPixel(value, x, y);                            // or write picture.Row(y) directly
//   std::vector<assetkit::sPackMember> members;
//   members.push_back({"kv/k19_env.scl", assetkit::EncodeBitmap(picture)});
//   assetkit::WritePackFile("k19.dat", members);
//
// Limits: the file holds four kinds only (kMono, kIndex8, k0565, k0888); a palette only with
// kIndex8 (a kMono picture is black and white); up to 15 levels, each halving the one before;
// sizes up to 65535. Pack member names are 1 to 63 bytes and must differ after the reader's
// folding (ASCII letters to lower case, '\' to '/'). Every failure throws assetkit::sError with
// a one-line message (without a program name) fit for standard error.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/filekit/file_out.h"

namespace assetkit {

class sError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Same memory order as the framework's sColor.
struct sColor {
  uint8_t r, g, b, a;
  bool operator==(const sColor&) const = default;
};

// The kinds a bitmap file can hold, numbered as the framework numbers its bitmap kinds.
enum Kind : int32_t { kMono = 0, kIndex8 = 2, k0565 = 3, k0888 = 6 };

// Bits per pixel of a storable kind; 0 for any other value.
int32_t KindBits(int32_t kind);

// The framework's packing of a colour for the direct-colour kinds (k0565, k0888): low bits are
// dropped, never rounded.
uint32_t PackColor(int32_t kind, sColor color);

// A picture laid out as the bitmap file stores it. Level 0 is width x height; level l is
// (width >> l) x (height >> l). Rows are top row first, RowBytes(l) bytes each, pixels in the
// framework's layout: kMono most significant bit first, kIndex8 one byte, k0565 two bytes
// little-endian, k0888 three bytes blue, green, red.
struct sBitmap {
  int32_t kind = kIndex8;
  int32_t width = 0;
  int32_t height = 0;
  // kIndex8 only. Empty: no palette is written and the reader keeps its grey ramp; with fewer
  // than 256 entries the rest of the reader's ramp stays.
  std::vector<sColor> palette;
  // One byte block per level, RowBytes(l) x LevelHeight(l). Empty: the file carries no pixels
  // (the reader then makes a 1 x 1 bitmap, useful to carry a palette alone).
  std::vector<std::vector<uint8_t>> levels;
  // Bytes per row of level 0 in the file; level l uses rowBytes >> l. The constructor chooses
  // the smallest value that holds every level's pixels.
  int32_t rowBytes = 0;

  sBitmap() = default;
  // All pixels 0. Throws sError when the kind, the size or the level count cannot be stored.
  sBitmap(int32_t width, int32_t height, int32_t kind, int32_t levels = 1);

  int32_t Levels() const { return static_cast<int32_t>(levels.size()); }
  int32_t LevelWidth(int32_t level) const { return width >> level; }
  int32_t LevelHeight(int32_t level) const { return height >> level; }
  int32_t RowBytes(int32_t level) const { return rowBytes >> level; }

  uint8_t* Row(int32_t y, int32_t level = 0);
  const uint8_t* Row(int32_t y, int32_t level = 0) const;
  // A pixel value in the kind's own form: a palette index, or a packed colour (PackColor).
  // Coordinates are not checked.
  void SetPixel(uint32_t value, int32_t x, int32_t y, int32_t level = 0);
  uint32_t GetPixel(int32_t x, int32_t y, int32_t level = 0) const;
};

// The bitmap file image of a picture. Throws sError when the picture is inconsistent or holds
// something the reader would refuse or misread.
std::vector<uint8_t> EncodeBitmap(const sBitmap& bitmap);
void WriteBitmapFile(const std::string& path, const sBitmap& bitmap);

struct sPackMember {
  std::string name;  // as the program asks for it, e.g. "kv/k19_env.scl"
  std::vector<uint8_t> bytes;
};

// The pack file image: directory in the members' order, then their bytes one after the other.
std::vector<uint8_t> EncodePack(const std::vector<sPackMember>& members);
void WritePackFile(const std::string& path, const std::vector<sPackMember>& members);

// A member whose bytes are those of a file on the disk.
struct sPackSource {
  std::string name;
  std::string file;
};
// The pack file made from files. Each is looked at before anything is read or written: it must
// be a regular file, and the pack may not pass 2 GiB. Then each is copied in pieces, never held
// whole in memory.
void WritePackFromFiles(const std::string& path, const std::vector<sPackSource>& members);

// File helpers for the tools; they throw sError naming the path and the system's reason. A
// file written appears whole or not at all (filekit).
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A regular file opened for reading, and its size when opened; anything else (a folder, a
// device, a pipe) is refused.
class sInputFile {
 public:
  explicit sInputFile(std::string path);
  ~sInputFile();
  sInputFile(sInputFile&& other) noexcept;
  sInputFile(const sInputFile&) = delete;
  sInputFile& operator=(const sInputFile&) = delete;
  sInputFile& operator=(sInputFile&&) = delete;

  uint64_t Size() const { return size_; }
  // Copies the whole file to out in pieces; a file that changed its size meanwhile is refused.
  void CopyTo(filekit::sFileOut& out);

 private:
  std::string path_;
  int descriptor_ = -1;
  uint64_t size_ = 0;
};

}  // namespace assetkit
