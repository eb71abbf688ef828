// The bitmap file: what the asset writer writes reads back exactly, from the disk and from the
// pack, and every malformed file ends the thread with its message and touches nothing outside
// its buffers.
#include <cstring>
#include <functional>
#include <random>

#include "framework/bitmap.h"
#include "tests/common/thread_end.h"
#include "tests/file/file_fixture.h"

namespace {

// Bitmap file bytes by hand, including ones the writer refuses to make.
struct BitmapBytes {
  std::vector<uint8_t> bytes;
  // Appends four characters and no terminating zero, so the argument needs at least four.
  BitmapBytes& Tag(const char* tag) {
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(tag[i]));
    return *this;
  }
  BitmapBytes& U8(uint32_t v) {
    bytes.push_back(uint8_t(v));
    return *this;
  }
  // Low byte first. U8 cuts each value to eight bits, so 257 becomes the bytes 1, 1 and 65535
  // becomes 255, 255.
  BitmapBytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  BitmapBytes& Fill(size_t n, uint8_t v) {
    bytes.insert(bytes.end(), n, v);
    return *this;
  }
};

struct RoundTrip {
  const char* label;
  int32_t kind, width, height, levels;
  int paletteEntries;  // kIndex8 only
};

class BitmapFileRoundTrip : public FileTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(BitmapFileRoundTrip, ReadsBackWhatTheWriterWrote) {
  const RoundTrip& c = GetParam();
  assetkit::sBitmap picture(c.width, c.height, c.kind, c.levels);
  // A seed taken from the case makes its pixels and palette the same on each run, so a failure can
  // be repeated.
  std::mt19937 random(uint32_t(c.width * 31 + c.levels));
  for (auto& level : picture.levels)
    for (uint8_t& byte : level) byte = uint8_t(random());
  for (int i = 0; i < c.paletteEntries; i++)
    picture.palette.push_back(
        {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())});
  std::string path = Write("picture.scl", assetkit::EncodeBitmap(picture));

  sBitmap b;
  b.Load(path.c_str());
  EXPECT_EQ(b.kind, c.kind);
  EXPECT_EQ(b.levels, c.levels);
  // Create may round a size up so that each level halves evenly (5 x 3 with four levels becomes 8
  // x 8), hence the lower bound. The loops below keep to the picture's own size and do not read
  // the added pixels.
  EXPECT_GE(b.width, c.width);
  EXPECT_GE(b.height, c.height);
  for (int32_t l = 0; l < c.levels; l++)
    for (int32_t y = 0; y < picture.LevelHeight(l); y++)
      for (int32_t x = 0; x < picture.LevelWidth(l); x++)
        ASSERT_EQ(b.GetPixel(x, y, l), picture.GetPixel(x, y, l))
            << x << ", " << y << " level " << l;
  // Checks entries the file supplies and those it leaves out: index8PartPalette takes 0 to 19 from
  // the file and must find the default ramp from 20 to 255. Direct kinds have no entries, so the
  // loop does nothing.
  for (int i = 0; i < b.paletteCount; i++) {
    sColor want = {uint8_t(i), uint8_t(i), uint8_t(i), 255};  // the ramp where the file has none
    // The mono defaults differ from the ramp in both entries: 0 is black with alpha 0, and 1 is
    // white rather than (1, 1, 1).
    if (c.kind == kMono) want = i ? sColor{255, 255, 255, 255} : sColor{0, 0, 0, 0};
    if (i < c.paletteEntries) {
      const assetkit::sColor& e = picture.palette[i];
      want = {e.r, e.g, e.b, e.a};
    }
    EXPECT_EQ(std::memcmp(b.PaletteEntry(i), &want, 4), 0) << "entry " << i;
  }
}

// The labels become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, BitmapFileRoundTrip,
                         testing::Values(RoundTrip{"mono", kMono, 13, 7, 1, 0},
                                         RoundTrip{"monoLevels", kMono, 24, 24, 3, 0},
                                         RoundTrip{"index8", kIndex8, 256, 256, 1, 256},
                                         RoundTrip{"index8PartPalette", kIndex8, 17, 5, 1, 20},
                                         RoundTrip{"index8NoPalette", kIndex8, 3, 3, 1, 0},
                                         RoundTrip{"index8Levels", kIndex8, 64, 64, 3, 256},
                                         RoundTrip{"rgb565", k0565, 33, 9, 1, 0},
                                         RoundTrip{"rgb565Levels", k0565, 40, 16, 4, 0},
                                         RoundTrip{"rgb888", k0888, 31, 3, 1, 0},
                                         RoundTrip{"rgb888Levels", k0888, 16, 48, 2, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(BitmapWriter, RefusesWhatTheReaderWouldRefuseOrMisread) {
  using Picture = assetkit::sBitmap;
  // The first eight entries only construct a picture, so the constructor itself must throw; the
  // last four alter a picture and leave the refusal to EncodeBitmap. In the 15-level case the last
  // level is one pixel, thus one byte, and 1 << 14 is 16384 bytes against a first row of 16384 / 8
  // = 2048.
  const std::function<void()> refused[] = {
      [] { Picture(0, 1, assetkit::kIndex8); },
      [] { Picture(1, 65536, assetkit::kIndex8); },
      [] { Picture(4, 4, kIndex4); },
      [] { Picture(4, 4, k8888); },
      [] { Picture(4, 4, assetkit::kIndex8, 0); },
      [] { Picture(1 << 15, 1 << 15, assetkit::kMono, 16); },
      [] { Picture(4, 4, assetkit::kIndex8, 4); },  // level 3 would be 0 x 0
      // The smallest level's byte, shifted back up, is wider than the first level's pitch.
      [] { Picture(16384, 16384, assetkit::kMono, 15); },
      [] {
        Picture b(4, 4, assetkit::k0565);
        // A palette belongs to an indexed kind; one entry on a direct kind is enough to be
        // refused.
        b.palette = {{1, 2, 3, 4}};
        assetkit::EncodeBitmap(b);
      },
      [] {
        Picture b(4, 4, assetkit::kIndex8);
        b.palette.resize(257);
        assetkit::EncodeBitmap(b);
      },
      [] {
        Picture b(4, 4, assetkit::kIndex8, 2);
        // Level 1 is now one byte shorter than its rows need, while the rest of the picture stays
        // consistent.
        b.levels[1].pop_back();
        assetkit::EncodeBitmap(b);
      },
      [] {
        Picture b(4, 4, assetkit::kIndex8);
        // Four rows of 5 bytes make the 20 bytes given below, so data and row length agree and
        // only the length itself, one more than the 4 pixels need, can be the reason.
        b.rowBytes = 5;
        b.levels[0].resize(20);
        assetkit::EncodeBitmap(b);
      },
  };
  for (size_t i = 0; i < std::size(refused); i++)
    EXPECT_THROW(refused[i](), assetkit::sError) << "case " << i;

  // Small levels of a 1-bit picture need whole bytes: the rows are padded for them.
  Picture mono(24, 24, assetkit::kMono, 3);
  // 24 pixels fit in 3 bytes, but 3 >> 2 is 0, which leaves nothing for the 6 pixels of level 2.
  // With 4 bytes the levels get 4, 2 and 1.
  EXPECT_EQ(mono.rowBytes, 4);
  EXPECT_EQ(mono.RowBytes(2), 1);
}

using BitmapFile = FileTest;

TEST_F(BitmapFile, LoadsFromThePack) {
  assetkit::sBitmap picture(8, 2, assetkit::kIndex8);
  picture.SetPixel(200, 7, 1);
  picture.palette = {{1, 2, 3, 4}};
  std::vector<uint8_t> encoded = assetkit::EncodeBitmap(picture);
  std::string pack = Write(
      "k19.dat", assetkit::EncodePack({{"kv/other.scl", encoded}, {"kv/k19_pim.scl", encoded}}));
  OpenPackFile(pack.c_str());
  sBitmap b;
  // The pack holds the name in lower case, so the lookup must ignore case.
  b.Load("KV/K19_PIM.SCL");
  EXPECT_EQ(b.GetPixel(7, 1, 0), 200u);
  // Alpha 4 can only come from the file's palette; the default ramp has alpha 255 throughout.
  EXPECT_EQ(b.PaletteEntry(0)->a, 4);
}

TEST_F(BitmapFile, WithoutPixelsIsOneByOneAndAPaletteMakesIndex8) {
  sBitmap b;
  // Flags 0 announces neither palette nor pixels, so the end tag follows the header directly. In
  // the flags, 1 stands for a palette, 2 for pixels, and 4, added to 2, for a level count.
  b.Load(Write("empty.scl", BitmapBytes().Tag("BMAP").U8(8).U8(0).Tag("bmap").bytes).c_str());
  EXPECT_EQ(b.kind, kIndex8);
  EXPECT_EQ(b.width, 1);
  EXPECT_EQ(b.height, 1);
  EXPECT_EQ(b.PaletteEntry(77)->g, 77);

  // A 16-bit header with a palette of one entry (four bytes of 9), then a 2 x 1 picture with rows
  // of 2 bytes. The palette decides the kind, so each pixel is one byte, and entry 1 keeps its
  // default.
  b.Load(Write("p16.scl", BitmapBytes()
                              .Tag("BMAP")
                              .U8(16)
                              .U8(3)
                              .U16(1)
                              .Fill(4, 9)
                              .U16(2)
                              .U16(1)
                              .U16(2)
                              .Fill(2, 0xAB)
                              .Tag("bmap")
                              .bytes)
             .c_str());
  EXPECT_EQ(b.kind, kIndex8);
  EXPECT_EQ(b.GetPixel(1, 0, 0), 0xABu);
  EXPECT_EQ(b.PaletteEntry(0)->r, 9);
  EXPECT_EQ(b.PaletteEntry(1)->r, 1);
}

TEST_F(BitmapFile, EachLevelReadsItsHalvedRows) {
  BitmapBytes f;
  // Flags 6 is pixels plus a level count, and the count comes after the row length.
  f.Tag("BMAP").U8(8).U8(6).U16(64).U16(64).U16(64).U8(3);
  // Row length and row count both halve per level, giving 64 x 64, 32 x 32 and 16 x 16 bytes. A
  // different value in each level, read at its last pixel, exposes a reader that starts a level
  // too early or too late.
  f.Fill(64 * 64, 1).Fill(32 * 32, 2).Fill(16 * 16, 3).Tag("bmap");
  sBitmap b;
  b.Load(Write("levels.scl", f.bytes).c_str());
  EXPECT_EQ(b.GetPixel(63, 63, 0), 1u);
  EXPECT_EQ(b.GetPixel(31, 31, 1), 2u);
  EXPECT_EQ(b.GetPixel(15, 15, 2), 3u);
}

TEST_F(BitmapFile, ShortRowsLeaveTheRestOfThePitch) {
  BitmapBytes f;
  // The width is 20 but each of the two rows stores only 3 bytes, 6 in all. A reader that took
  // whole rows of 20 would swallow the end tag.
  f.Tag("BMAP").U8(8).U8(2).U16(20).U16(2).U16(3).Fill(6, 7).Tag("bmap");
  sBitmap b;
  b.Create(32, 2, kIndex8, 1);  // Read creates afresh: nothing of this one survives
  b.Load(Write("short.scl", f.bytes).c_str());
  // 20 bytes rounded up to the next multiple of 16.
  EXPECT_EQ(b.pitch[0], 32);
  EXPECT_EQ(b.GetPixel(2, 1, 0), 7u);
}

struct BadBitmap {
  const char* label;
  std::vector<uint8_t> bytes;
  // Empty when the exact assertion line is left open; the test then checks only the fixed parts of
  // the message.
  std::string pending;
};

std::vector<BadBitmap> BadBitmaps() {
  // The auto return type drops the reference that Tag and U8 give back, so the bytes are copied
  // out before the temporary dies.
  auto header = [](int bits, int flags) { return BitmapBytes().Tag("BMAP").U8(bits).U8(flags); };
  // levels -1: no level count in the file.
  auto pixels8 = [&](int w, int h, int rowBytes, int levels) {
    BitmapBytes f = header(8, levels < 0 ? 2 : 6).U16(w).U16(h).U16(rowBytes);
    if (levels >= 0) f.U8(levels);
    return f;
  };
  // The expected line tells which check must stop the load, so the order of the checks matters
  // too. Sixteen levels pass the file's own test at 746 and fail later in Create at 58, while
  // seventeen do not get that far. With trailing rows missing, the eighth row uses up the end tag
  // and 771 finds none. For oversized24 a row needs about 196608 bytes, and 65535 of them come to
  // more than 12 thousand million, far past 32 bits.
  std::vector<BadBitmap> cases = {
      {"empty", {}, AssertionText(708, "bitmap")},
      {"wrongTag", BitmapBytes().Tag("BMAp").U8(8).U8(0).Tag("bmap").bytes,
       AssertionText(708, "bitmap")},
      {"fourBits", header(4, 0).Tag("bmap").bytes, AssertionText(728, "bitmap")},
      {"thirtyTwoBits", header(32, 0).Tag("bmap").bytes, AssertionText(728, "bitmap")},
      {"zeroBits", header(0, 0).Tag("bmap").bytes, AssertionText(728, "bitmap")},
      {"palette257", header(8, 1).U16(257).Fill(257 * 4, 0).Tag("bmap").bytes,
       AssertionText(735, "bitmap")},
      {"paletteHuge", header(8, 1).U16(65535).Tag("bmap").bytes, AssertionText(735, "bitmap")},
      {"widthZero", pixels8(0, 1, 1, -1).Tag("bmap").bytes, AssertionText(55, "bitmap")},
      {"heightZero", pixels8(1, 0, 1, -1).Tag("bmap").bytes, AssertionText(56, "bitmap")},
      {"levelsZero", pixels8(4, 4, 4, 0).bytes, AssertionText(746, "bitmap")},
      {"levelsSeventeen", pixels8(4, 4, 4, 17).bytes, AssertionText(746, "bitmap")},
      {"levelsSixteen", pixels8(4, 4, 4, 16).bytes, AssertionText(58, "bitmap")},
      {"rowLongerThanPitch", pixels8(16, 1, 17, -1).Fill(17, 0).Tag("bmap").bytes,
       AssertionText(754, "bitmap")},
      {"rowLongerThanPitchOfALevel", pixels8(64, 64, 65535, 2).bytes, AssertionText(754, "bitmap")},
      {"wrongEndTag", pixels8(1, 1, 1, -1).U8(0).Tag("BMAP").bytes, AssertionText(771, "bitmap")},
      {"trailingRowsMissing", pixels8(8, 8, 8, -1).Fill(8 * 7, 0).Tag("bmap").bytes,
       AssertionText(771, "bitmap")},
      // As large as the header can ask: more than a level's 32-bit size can hold.
      {"oversized24", header(24, 2).U16(65535).U16(65535).U16(65535).bytes,
       FatalText("sBitmap::Create() out of memory")},
      {"oversized8Levels", header(8, 6).U16(65535).U16(65535).U16(65535).U8(15).bytes,
       FatalText("sBitmap::Create() out of memory")},
  };
  // Every cut of a good file before the end of its end tag.
  assetkit::sBitmap picture(6, 4, assetkit::kIndex8, 2);
  picture.palette = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  std::vector<uint8_t> good = assetkit::EncodeBitmap(picture);
  // Starts at the empty file and stops one byte short of the whole one, which would load. These
  // cases have no label and no exact message, as the cut may fall in any part of the file.
  for (size_t n = 0; n < good.size(); n++)
    cases.push_back({"", std::vector<uint8_t>(good.begin(), good.begin() + n), ""});
  return cases;
}

class BadBitmapFiles : public FileTest, public testing::WithParamInterface<BadBitmap> {};

TEST_P(BadBitmapFiles, EndTheThreadWithTheirMessage) {
  const BadBitmap& c = GetParam();
  std::string path = Write("bad.scl", c.bytes);
  sBitmap b;
  sThreadEnd end = ThreadEndOf([&] { b.Load(path.c_str()); });
  EXPECT_EQ(end.exitCode, kFatalExitCode);
  if (!c.pending.empty()) {
    EXPECT_EQ(end.pending, c.pending);
  } else {
    // A cut may trip any of several assertions, so only the text around the line number is fixed.
    EXPECT_TRUE(end.pending.starts_with("Fatal:Assertion in line ")) << end.pending;
    EXPECT_TRUE(end.pending.ends_with(", file bitmap\n")) << end.pending;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BadBitmapFiles, testing::ValuesIn(BadBitmaps()),
                         [](const auto& info) {
                           const BadBitmap& c = info.param;
                           // Each cut has a different length, so naming it by its size keeps the
                           // generated names unique.
                           return *c.label ? std::string(c.label)
                                           : "cutAt" + std::to_string(c.bytes.size());
                         });

TEST_F(BitmapFile, AMissingFileCannotBeOpened) {
  sBitmap b;
  // No file is written under this name, so the load must fail at opening, before any bitmap check.
  std::string path = Path("missing.scl");
  sThreadEnd end = ThreadEndOf([&] { b.Load(path.c_str()); });
  EXPECT_EQ(end.exitCode, kFatalExitCode);
  EXPECT_EQ(end.pending, FatalText("sFile::Open() could not open file"));
}

TEST_F(BitmapFile, AMemberCutShortInThePackRunsIntoWhatFollows) {
  std::vector<uint8_t> bytes = assetkit::EncodeBitmap(assetkit::sBitmap(4, 4, assetkit::kIndex8));
  bytes.resize(bytes.size() - 6);  // the last row and the end tag are gone
  // The bytes of the second member stand in for the removed ones. The pack has no end of file at
  // the cut, so reading goes on and the failure shows only when the end tag does not match.
  std::string pack =
      Write("k19.dat", assetkit::EncodePack({{"cut.scl", bytes}, {"next", {1, 2, 3, 4, 5, 6, 7}}}));
  OpenPackFile(pack.c_str());
  sBitmap b;
  sThreadEnd end = ThreadEndOf([&] { b.Load("cut.scl"); });
  EXPECT_EQ(end.pending, AssertionText(771, "bitmap"));
}

}  // namespace
