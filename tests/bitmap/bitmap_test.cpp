// sBitmap: geometry, ownership, pixel access, Fill, ConvertFrom, ScaleIndices and the checks
// that end the thread.
#include "framework/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tests/common/thread_end.h"

namespace {

// Sizes round up to a multiple of 2 to the power levels - 1, so that each level is exactly half
// the one before: 10 with three levels becomes 12, 33 with two becomes 34. Each level's pitch is
// its row in whole bytes rounded up to 16: 100 pixels of 24 bits are 300 bytes, giving 304.
TEST(BitmapCreate, LevelGeometry) {
  struct Case {
    int32_t w, h, kind, levels;
    int32_t roundedW, roundedH;
    std::vector<int32_t> pitches;
    std::vector<int32_t> rows;
  };
  const Case cases[] = {
      {100, 10, k0888, 1, 100, 10, {304}, {10}},
      {10, 10, kMono, 3, 12, 12, {16, 16, 16}, {12, 6, 3}},
      {640, 480, kIndex8, 1, 640, 480, {640}, {480}},
      {1, 1, kIndex4, 1, 1, 1, {16}, {1}},
      {33, 7, k8888, 2, 34, 8, {144, 80}, {8, 4}},
      {5, 3, k0565, 4, 8, 8, {16, 16, 16, 16}, {8, 4, 2, 1}},
      {1, 1, kMono, 5, 16, 16, {16, 16, 16, 16, 16}, {16, 8, 4, 2, 1}},
      {3,
       1,
       kMono,
       15,
       16384,
       16384,
       {2048, 1024, 512, 256, 128, 64, 32, 16, 16, 16, 16, 16, 16, 16, 16},
       {16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1}},
  };
  for (const Case& c : cases) {
    sBitmap b;
    b.Create(c.w, c.h, c.kind, c.levels);
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " " << KindNames[c.kind]);
    EXPECT_EQ(b.width, c.roundedW);
    EXPECT_EQ(b.height, c.roundedH);
    EXPECT_EQ(b.kind, c.kind);
    EXPECT_EQ(b.bitsPerPixel, KindBits[c.kind]);
    EXPECT_EQ(b.levels, c.levels);
    EXPECT_FALSE(b.external);
    for (int32_t l = 0; l < c.levels; l++) {
      EXPECT_EQ(b.pitch[l], c.pitches[l]) << "level " << l;
      EXPECT_EQ(b.size[l], c.pitches[l] * c.rows[l]) << "level " << l;
      ASSERT_NE(b.data[l], nullptr);
      // The whole level is ours to write (ASan checks); the big one only at its ends.
      size_t n = size_t(b.size[l]);
      std::memset(b.data[l], 0x5A, std::min<size_t>(n, 4096));
      // The two writes overlap on levels below 8192 bytes and so cover them whole. The largest
      // level, 2048 x 16384, is 32 MiB.
      std::memset(b.data[l] + n - std::min<size_t>(n, 4096), 0x5A, std::min<size_t>(n, 4096));
    }
    // Slots past the last level must be null, not left over or unset.
    for (int32_t l = c.levels; l < sBitmap::kLevelSlots; l++) EXPECT_EQ(b.data[l], nullptr);
  }
}

TEST(BitmapCreate, Palettes) {
  sBitmap mono, four, eight, direct;
  mono.Create(10, 10, kMono, 3);
  ASSERT_EQ(mono.paletteCount, 2);
  EXPECT_EQ(std::memcmp(mono.PaletteEntry(0), "\0\0\0\0", 4), 0);
  EXPECT_EQ(std::memcmp(mono.PaletteEntry(1), "\xFF\xFF\xFF\xFF", 4), 0);
  four.Create(2, 2, kIndex4, 1);
  ASSERT_EQ(four.paletteCount, 16);
  for (int i = 0; i < 16; i++) {
    // 17 spreads sixteen entries over the full range, as 15 x 17 = 255.
    EXPECT_EQ(four.PaletteEntry(i)->r, i * 17);
    EXPECT_EQ(four.PaletteEntry(i)->a, 255);
  }
  eight.Create(640, 480, kIndex8, 1);
  ASSERT_EQ(eight.paletteCount, 256);
  const sColor& e = *eight.PaletteEntry(128);
  // 65793 is 1 + 256 + 65536, so the sum matches only when red, green and blue are all 128.
  EXPECT_EQ(e.r + e.g * 256 + e.b * 65536, 128 * 65793);
  EXPECT_EQ(e.a, 255);
  direct.Create(4, 4, k0565, 1);
  EXPECT_EQ(direct.paletteCount, 0);
  EXPECT_EQ(direct.palette, nullptr);
}

TEST(BitmapCreate, CreatingAgainAndFreeingLeaveAnEmptyRecord) {
  sBitmap b;
  b.Create(64, 64, kIndex8, 3);
  // Creating over a three-level palette bitmap must drop the old levels and the palette, neither
  // of which the new kind and level count would replace.
  b.Create(8, 8, k8888, 1);
  EXPECT_EQ(b.levels, 1);
  EXPECT_EQ(b.data[1], nullptr);
  EXPECT_EQ(b.palette, nullptr);
  b.Free();
  EXPECT_EQ(b.data[0], nullptr);
  EXPECT_EQ(b.levels, 0);
  // A second Free on the emptied record must do no harm.
  b.Free();
}

TEST(BitmapWrap, DescribesForeignMemoryAndNeverFreesIt) {
  std::vector<uint8_t> screen(40 * 3, 0x11);
  sColor colors[256] = {};
  colors[5] = {1, 2, 3, 4};
  {
    sBitmap b;
    // Wrap sets only the description; data stays null until SetLevel supplies the memory and its
    // pitch.
    b.Wrap(20, 3, k0565, 16, 1);
    EXPECT_TRUE(b.external);
    EXPECT_EQ(b.paletteCount, 0);
    EXPECT_EQ(b.data[0], nullptr);
    b.SetLevel(40, screen.data(), 0);
    EXPECT_EQ(b.size[0], 120);
    // Row 2 starts at 2 x 40 = 80 and pixel 3 lies 3 x 2 bytes further, at 86. The last pixel of
    // that row, 19, is at 80 + 38 = 118, stored low byte first.
    EXPECT_EQ(b.PixelAddress(3, 2, 0), screen.data() + 86);
    b.SetPixel(0xBEEF, 19, 2, 0);
    EXPECT_EQ(screen[118], 0xEF);
    EXPECT_EQ(screen[119], 0xBE);
    b.Free();
    EXPECT_FALSE(b.external);

    sBitmap p;
    p.Wrap(40, 3, kIndex8, 8, 1);
    p.SetLevel(40, screen.data(), 0);
    p.SetPalette(256, colors);
    // The same address, not just an equal colour: the bitmap uses the caller's palette in place,
    // so the array must outlive that use.
    EXPECT_EQ(p.PaletteEntry(5), &colors[5]);
  }  // destructors: nothing of ours is released (ASan would see it)
  EXPECT_EQ(screen[0], 0x11);
  EXPECT_EQ(colors[5].a, 4);
}

struct CheckCase {
  const char* label;
  std::function<void(sBitmap&)> call;
  // The line number inside the expected assertion text. It has to follow the checks in the bitmap
  // code whenever they move.
  int line;
};

class BitmapChecks : public testing::TestWithParam<CheckCase> {};

// Each case gets an empty bitmap, and its call must break exactly the named check, after passing
// those that come before it.
TEST_P(BitmapChecks, EndTheThreadWithTheirAssertionLine) {
  sBitmap b;
  sThreadEnd end = ThreadEndOf([&] { GetParam().call(b); });
  EXPECT_EQ(end.exitCode, kFatalExitCode);
  EXPECT_EQ(end.pending, AssertionText(GetParam().line, "bitmap"));
}

// Stands in for memory the bitmap does not own. It is global so that a pointer kept by the bitmap
// stays valid after the call.
uint8_t Memory[64];

// Limits are tried just outside both ends: levels 0 and 16 around the allowed 1 to 15, kinds -1
// and 8 around the eight known ones.
INSTANTIATE_TEST_SUITE_P(
    Checks, BitmapChecks,
    testing::Values(
        CheckCase{"widthZero", [](sBitmap& b) { b.Create(0, 1, kIndex8, 1); }, 55},
        CheckCase{"heightNegative", [](sBitmap& b) { b.Create(1, -1, kIndex8, 1); }, 56},
        CheckCase{"kindNegative", [](sBitmap& b) { b.Create(1, 1, -1, 1); }, 57},
        CheckCase{"kindEight", [](sBitmap& b) { b.Create(1, 1, 8, 1); }, 57},
        CheckCase{"levelsZero", [](sBitmap& b) { b.Create(1, 1, kIndex8, 0); }, 58},
        CheckCase{"levelsSixteen", [](sBitmap& b) { b.Create(1, 1, kIndex8, 16); }, 58},
        CheckCase{"wrapLevelsNegative", [](sBitmap& b) { b.Wrap(1, 1, kIndex8, 8, -1); }, 98},
        CheckCase{"wrapLevelsSixteen", [](sBitmap& b) { b.Wrap(1, 1, kIndex8, 8, 16); }, 98},
        CheckCase{"setLevelOnCreated",
                  [](sBitmap& b) {
                    // A created bitmap owns its levels, so handing it foreign memory is refused;
                    // only a wrapped one may take it.
                    b.Create(4, 4, kIndex8, 1);
                    b.SetLevel(4, Memory, 0);
                  },
                  111},
        CheckCase{"setLevelPastLevels",
                  [](sBitmap& b) {
                    b.Wrap(4, 4, kIndex8, 8, 1);
                    b.SetLevel(4, Memory, 1);
                  },
                  112},
        CheckCase{"setLevelNegative",
                  [](sBitmap& b) {
                    b.Wrap(4, 4, kIndex8, 8, 1);
                    b.SetLevel(4, Memory, -1);
                  },
                  112},
        CheckCase{"setPaletteOnCreated",
                  [](sBitmap& b) {
                    // Count 0 and a null palette show that the refusal depends on who owns the
                    // bitmap, not on the arguments.
                    b.Create(4, 4, kIndex8, 1);
                    b.SetPalette(0, nullptr);
                  },
                  121},
        CheckCase{"scaleNotIndex8",
                  [](sBitmap& b) {
                    b.Create(4, 4, kIndex4, 1);
                    b.ScaleIndices(0, 1);
                  },
                  674},
        CheckCase{"scaleWithoutFullPalette",
                  [](sBitmap& b) {
                    // Static because the bitmap outlives this call and keeps the pointer. Sixteen
                    // entries fall short of the 256 that ScaleIndices requires for an 8-bit index.
                    static sColor sixteen[16];
                    b.Wrap(4, 4, kIndex8, 8, 1);
                    b.SetLevel(4, Memory, 0);
                    b.SetPalette(16, sixteen);
                    b.ScaleIndices(0, 1);
                  },
                  675}),
    [](const auto& info) { return std::string(info.param.label); });

// Writing every pixel and reading it back, with neighbours that must keep their values.
TEST(BitmapPixels, EveryKindStoresAndReturnsItsValues) {
  for (int32_t kind = 0; kind < kKindCount; kind++) {
    SCOPED_TRACE(KindNames[kind]);
    int32_t bits = KindBits[kind];
    // Shifting a 32-bit value by 32 is undefined, so the full mask is written out.
    uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    sBitmap b;
    b.Create(37, 5, kind, 2);
    std::mt19937 random{uint32_t(kind)};
    std::vector<uint32_t> expected;
    // All pixels of both levels are written before any is read, so a write that spills into a
    // neighbour or the next level shows up. The loops use the bitmap's own size because 37 x 5 is
    // rounded to 38 x 6.
    for (int32_t l = 0; l < 2; l++)
      for (int32_t y = 0; y < (b.height >> l); y++)
        for (int32_t x = 0; x < (b.width >> l); x++) {
          uint32_t v = random();
          b.SetPixel(v, x, y, l);
          // SetPixel gets all 32 random bits and must drop those above the pixel's width by
          // itself.
          expected.push_back(v & mask);
        }
    size_t i = 0;
    for (int32_t l = 0; l < 2; l++)
      for (int32_t y = 0; y < (b.height >> l); y++)
        for (int32_t x = 0; x < (b.width >> l); x++, i++)
          ASSERT_EQ(b.GetPixel(x, y, l), expected[i]) << x << ", " << y << " level " << l;
  }
}

TEST(BitmapPixels, LayoutWithinBytes) {
  sBitmap four;
  four.Create(4, 1, kIndex4, 1);
  std::memset(four.data[0], 0, 16);
  // The even pixel of a pair takes the high half of the byte: pixels 2 and 3 share byte 1, giving
  // 0x59.
  four.SetPixel(5, 2, 0, 0);
  four.SetPixel(9, 3, 0, 0);
  EXPECT_EQ(four.data[0][1], 0x59);
  EXPECT_EQ(four.GetPixel(2, 0, 0), 5u);
  EXPECT_EQ(four.GetPixel(3, 0, 0), 9u);

  sBitmap mono;
  mono.Create(16, 1, kMono, 1);
  std::memset(mono.data[0], 0, 16);
  // The leftmost pixel is the highest bit, so pixel 0 sets 0x80 in byte 0 and pixel 9 sets 0x40 in
  // byte 1. Pixel 10 gets the value 2, whose bit 0 is clear, and stays 0.
  mono.SetPixel(1, 0, 0, 0);
  mono.SetPixel(3, 9, 0, 0);  // bit 0 of the value decides
  mono.SetPixel(2, 10, 0, 0);
  EXPECT_EQ(mono.data[0][0], 0x80);
  EXPECT_EQ(mono.data[0][1], 0x40);

  sBitmap rgb;
  rgb.Create(2, 1, k0888, 1);
  rgb.SetPixel(0x123456, 1, 0, 0);
  EXPECT_EQ(std::memcmp(rgb.data[0] + 3, "\x56\x34\x12", 3), 0);  // blue, green, red

  sBitmap unknown;
  // Kind 9 is unknown: writing must leave the memory alone, and reading answers all ones.
  unknown.Wrap(1, 1, 9, 8, 1);
  uint8_t byte = 0x42;
  unknown.SetLevel(1, &byte, 0);
  unknown.SetPixel(7, 0, 0, 0);
  EXPECT_EQ(byte, 0x42);
  EXPECT_EQ(unknown.GetPixel(0, 0, 0), 0xFFFFFFFFu);
}

TEST(BitmapFill, EveryPixelOfEveryLevel) {
  const uint32_t values[] = {0, 1, 0x5, 0xA7, 0x1234, 0xABCDEF, 0x89ABCDEF};
  for (int32_t kind = 0; kind < kKindCount; kind++) {
    for (uint32_t value : values) {
      SCOPED_TRACE(testing::Message() << KindNames[kind] << " " << std::hex << value);
      sBitmap b;
      b.Create(21, 9, kind, 3);
      b.Fill(value);
      int32_t bits = KindBits[kind];
      // Mono differs from SetPixel here: any value but 0 fills with ones, so 0x1234 gives 1
      // although its lowest bit is clear. Other kinds keep the low bits, as 0x1234 does in a 4-bit
      // bitmap, giving 4.
      uint32_t want = bits == 1 ? (value ? 1 : 0) : bits == 32 ? value : value & ((1u << bits) - 1);
      for (int32_t l = 0; l < 3; l++)
        for (int32_t y = 0; y < (b.height >> l); y++)
          for (int32_t x = 0; x < (b.width >> l); x++)
            ASSERT_EQ(b.GetPixel(x, y, l), want) << x << ", " << y << " level " << l;
    }
  }
}

TEST(BitmapFill, WrappedMemoryOfAnyLengthIsFilledExactly) {
  // 7 rows of 6 bytes: no whole number of 16-byte units, nor of words.
  std::vector<uint8_t> memory(7 * 6 + 3, 0xEE);
  sBitmap b;
  b.Wrap(3, 7, k0565, 16, 1);
  b.SetLevel(6, memory.data(), 0);
  b.Fill(0x1234);
  for (int i = 0; i < 42; i += 2) {
    ASSERT_EQ(memory[i], 0x34) << i;
    ASSERT_EQ(memory[i + 1], 0x12) << i;
  }
  EXPECT_EQ(memory[42], 0xEE);

  std::vector<uint8_t> odd(5 * 3 + 1, 0xEE);
  sBitmap c;
  c.Wrap(1, 3, k8888, 32, 1);
  // A pitch of 5 leaves one byte between the 4-byte pixels. The fill runs straight through all 15
  // bytes without starting the pattern again at each row, so it ends on 1, 2, 3.
  c.SetLevel(5, odd.data(), 0);
  c.Fill(0x04030201);
  EXPECT_EQ(std::vector<uint8_t>(odd.begin(), odd.end() - 1),
            (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3}));
  EXPECT_EQ(odd.back(), 0xEE);
}

// The conversion pixel by pixel, as the definition reads, to check the fast paths against.
void ReferenceConvert(sBitmap& target, const sBitmap& source, int32_t w, int32_t h) {
  // Cleared once and kept across pixels: a k0888 source does not write alpha, so it stays 0
  // throughout.
  sColor color = {0, 0, 0, 0};
  // Goes only as far as both bitmaps have levels, and each level converts at least one pixel even
  // when the shifted size reaches 0.
  for (int32_t l = 0; l < std::min(target.levels, source.levels); l++)
    for (int32_t y = 0; y < std::max(1, h >> l); y++)
      for (int32_t x = 0; x < std::max(1, w >> l); x++) {
        source.IndexToColor(source.GetPixel(x, y, l), color);
        target.SetPixel(uint32_t(target.ColorToIndex(color)), x, y, l);
      }
}

void Randomise(sBitmap& b, uint32_t seed) {
  std::mt19937 random(seed);
  // Fills whole levels, padding included, and then the palette. Two bitmaps of the same shape and
  // seed are therefore identical byte for byte, which the memcmp in the conversion test relies on.
  for (int32_t l = 0; l < b.levels; l++)
    for (int32_t i = 0; i < b.size[l]; i++) b.data[l][i] = uint8_t(random());
  for (int32_t i = 0; i < b.paletteCount; i++)
    *b.PaletteEntry(i) = {uint8_t(random()), uint8_t(random()), uint8_t(random()),
                          uint8_t(random())};
}

TEST(BitmapConvert, EveryPairOfKindsMatchesThePixelByPixelDefinition) {
  // 128 x 64 random direct colours are more than the nearest-colour cache holds, and the
  // repeated few are hits: both the cache's paths meet the definition.
  const int32_t w = 128, h = 64, areaW = 120;
  for (int32_t from = 0; from < kKindCount; from++) {
    for (int32_t to = 0; to < kKindCount; to++) {
      SCOPED_TRACE(testing::Message() << KindNames[from] << " -> " << KindNames[to]);
      sBitmap source, fast, slow;
      source.Create(w, h, from, 2);
      Randomise(source, uint32_t(from * 8 + to));
      if (from >= k0565) {
        for (int32_t l = 0; l < 2; l++)
          for (int32_t y = 0; y < (h >> l); y++)
            for (int32_t x = 0; x < (w >> l); x++)
              if ((x + y) % 3 == 0) source.SetPixel(uint32_t(x % 5) * 0x01020304u, x, y, l);
      }
      // The targets have one level more than the source; that third level must come through
      // unchanged.
      fast.Create(w, h, to, 3);
      slow.Create(w, h, to, 3);
      // Both targets start with the same pixels and the same random palette, so any later
      // difference comes from the conversion.
      Randomise(fast, 99);
      Randomise(slow, 99);
      // Only 120 of the 128 columns are converted. The comparison covers whole levels, so writing
      // into the last 8 columns or the padding would show.
      fast.ConvertFrom(source, sBlitRect{0, 0, 0, 0, areaW, h});
      ReferenceConvert(slow, source, areaW, h);
      for (int32_t l = 0; l < 3; l++)
        ASSERT_EQ(std::memcmp(fast.data[l], slow.data[l], size_t(fast.size[l])), 0)
            << "level " << l;
    }
  }
}

TEST(BitmapConvert, KnownResults) {
  sBitmap grey;
  grey.Create(4, 1, kIndex8, 1);
  // Gives the greys 0, 85, 170 and 255, since entry n of the default palette is grey n.
  for (int x = 0; x < 4; x++) grey.SetPixel(uint32_t(x * 85), x, 0, 0);
  sBitmap wide;
  wide.Create(4, 1, k0565, 1);
  wide.ConvertFrom(grey, sBlitRect{0, 0, 0, 0, 4, 1});
  EXPECT_EQ(wide.GetPixel(0, 0, 0), 0x0000u);
  EXPECT_EQ(wide.GetPixel(1, 0, 0), PackColor(k0565, 85, 85, 85, 255));
  EXPECT_EQ(wide.GetPixel(3, 0, 0), 0xFFFFu);

  // k0888 leaves alpha alone, so the cleared record passes alpha 0 on.
  sBitmap rgb, argb;
  rgb.Create(2, 1, k0888, 1);
  rgb.SetPixel(0x102030, 0, 0, 0);
  rgb.SetPixel(0xFFFFFF, 1, 0, 0);
  argb.Create(2, 1, k8888, 1);
  argb.ConvertFrom(rgb, sBlitRect{0, 0, 0, 0, 2, 1});
  EXPECT_EQ(argb.GetPixel(0, 0, 0), 0x00102030u);
  EXPECT_EQ(argb.GetPixel(1, 0, 0), 0x00FFFFFFu);

  // Back into a palette: the nearest grey from entry 1 upwards.
  sBitmap back;
  back.Create(4, 1, kIndex8, 1);
  // 0xFFFF unpacks to (248, 252, 248). Grey 248 is 4 away in all and grey 249 is 1 + 3 + 1 = 5, so
  // 248 wins. Black gets 1, because entry 0 is not searched.
  back.ConvertFrom(wide, sBlitRect{0, 0, 0, 0, 4, 1});
  EXPECT_EQ(back.GetPixel(0, 0, 0), 1u);
  EXPECT_EQ(back.GetPixel(3, 0, 0), 248u);  // the median of 248, 252, 248
}

TEST(BitmapScale, MovesPixelsIntoTheBandByTheirRedComponent) {
  sBitmap b;
  b.Create(3, 2, kIndex8, 2);
  b.SetPixel(0, 0, 0, 0);
  b.SetPixel(255, 1, 0, 0);
  b.SetPixel(128, 2, 0, 0);
  b.SetPixel(128, 0, 1, 0);
  b.SetPixel(7, 0, 0, 1);
  *b.PaletteEntry(128) = {128, 0, 0, 255};  // only red counts
  // A pixel becomes low + red x (high - low) / 255, with red taken from its palette entry. So 0
  // maps to 32 and 255 to 63, while 128 x 31 / 255 is 15 after truncation and gives 47.
  b.ScaleIndices(32, 63);
  EXPECT_EQ(b.GetPixel(0, 0, 0), 32u);
  EXPECT_EQ(b.GetPixel(1, 0, 0), 63u);
  EXPECT_EQ(b.GetPixel(2, 0, 0), 47u);  // 32 + 128 x 31 / 255
  EXPECT_EQ(b.GetPixel(0, 1, 0), 47u);
  EXPECT_EQ(b.GetPixel(0, 0, 1), 7u) << "only level 0 is remapped";

  sBitmap down;
  down.Create(1, 1, kIndex8, 1);
  down.SetPixel(255, 0, 0, 0);
  // 191 + 255 x -127 / 255 = 64, so the far end of a downward band is met exactly.
  down.ScaleIndices(191, 64);  // a band may run downwards; the quotient truncates toward zero
  EXPECT_EQ(down.GetPixel(0, 0, 0), 64u);
  down.SetPixel(1, 0, 0, 0);
  // -10 / 255 truncates to 0; rounding down would give -1 and the pixel 9.
  down.ScaleIndices(10, 0);
  EXPECT_EQ(down.GetPixel(0, 0, 0), 10u);  // 10 + 1 x -10 / 255 = 10 - 0
}

}  // namespace
