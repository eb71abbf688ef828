// Bitmap kinds and the conversions between colours and pixel values.
#include <gtest/gtest.h>

#include <string>

#include "framework/bitmap.h"
#include "tests/common/thread_end.h"

// Checks how the bitmap kinds turn colours into stored pixel values and back, and how the palette
// kinds search and index their entries. Case tables drive one-pixel bitmaps through ColorToIndex
// and IndexToColor, then the three 16-bit kinds run over all 65536 values to show that the two
// undo each other. The palette tests edit or withhold entries to pin down which index wins and
// what is answered when there is nothing to search. The tests share no state; each builds its own
// bitmaps. This printer shows channels as numbers in failure messages, because uint8_t would print
// as a character.
static std::ostream& operator<<(std::ostream& o, const sColor& c) {
  return o << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

namespace {

TEST(BitmapKinds, NamesAndBits) {
  const char* names[] = {"Mono   ", "Index 4", "Index 8", "0565-16",
                         "1555-16", "4444-16", "0888-24", "8888-32"};
  const int32_t bits[] = {1, 4, 8, 16, 16, 16, 24, 32};
  for (int32_t k = 0; k < kKindCount; k++) {
    EXPECT_STREQ(KindNames[k], names[k]);
    EXPECT_EQ(KindBits[k], bits[k]);
  }
}

struct PackCase {
  int32_t kind;
  sColor color;
  uint32_t packed;
};

// Channels lose their low bits, without rounding. In 0565, 0x34 keeps its top six bits: 0x34 >> 2
// is 13, placed at bit 5 as 0x1A0, the same as 0x34 << 3. The 1555 alpha bit is the top bit of
// alpha, so 127 gives 0 and 128 gives 1.
TEST(BitmapKinds, PackingDropsLowBits) {
  const PackCase cases[] = {
      {k0565, {255, 255, 255, 0}, 0xFFFF},
      {k0565, {0x12, 0x34, 0x56, 0}, (0x10 << 8) | (0x34 << 3) | (0x56 >> 3)},
      {k1555, {255, 255, 255, 127}, 0x7FFF},
      {k1555, {255, 255, 255, 128}, 0xFFFF},
      {k1555, {8, 16, 24, 0}, (1 << 10) | (2 << 5) | 3},
      {k4444, {0x12, 0x34, 0x56, 0x78}, 0x7135},
      {k0888, {0x12, 0x34, 0x56, 0x78}, 0x123456},
      {k8888, {0x12, 0x34, 0x56, 0x78}, 0x78123456},
  };
  for (const PackCase& c : cases) {
    sBitmap b;
    b.Create(1, 1, c.kind, 1);
    EXPECT_EQ(uint32_t(b.ColorToIndex(c.color)), c.packed) << KindNames[c.kind] << c.color;
    EXPECT_EQ(PackColor(c.kind, c.color.r, c.color.g, c.color.b, c.color.a), c.packed);
  }
}

struct UnpackCase {
  int32_t kind;
  uint32_t value;
  sColor before;  // what out holds before the call
  sColor after;
};

// Shifting leaves the low bits zero, so a full five-bit channel becomes 31 << 3 = 248 and a full
// six-bit one 63 << 2 = 252. 4444 multiplies by 17 instead: 0xA becomes 170 and 0xF reaches 255.
TEST(BitmapKinds, UnpackingWidensByShiftingExcept4444) {
  const UnpackCase cases[] = {
      {k0565, 0xFFFF, {1, 2, 3, 4}, {248, 252, 248, 255}},
      {k0565, 0x0000, {1, 2, 3, 4}, {0, 0, 0, 255}},
      {k1555, 0x7FFF, {1, 2, 3, 4}, {248, 248, 248, 0}},
      {k1555, 0x8000, {1, 2, 3, 4}, {0, 0, 0, 255}},
      {k4444, 0xF0A5, {1, 2, 3, 4}, {0, 170, 85, 255}},
      {k4444, 0xFFFF, {1, 2, 3, 4}, {255, 255, 255, 255}},
      {k0888, 0x123456, {1, 2, 3, 77}, {0x12, 0x34, 0x56, 77}},
      {k8888, 0x80FF7F01, {1, 2, 3, 4}, {0xFF, 0x7F, 0x01, 0x80}},
  };
  for (const UnpackCase& c : cases) {
    sBitmap b;
    b.Create(1, 1, c.kind, 1);
    // Starting from known values shows which channels a kind leaves alone: k0888 has no alpha to
    // store, so the 77 must survive, while k0565 sets alpha to 255.
    sColor out = c.before;
    b.IndexToColor(c.value, out);
    EXPECT_EQ(out, c.after) << KindNames[c.kind] << " " << std::hex << c.value;
  }
}

TEST(BitmapKinds, DirectKindsRoundTripEveryStoredValue) {
  for (int32_t kind : {k0565, k1555, k4444}) {
    sBitmap b;
    b.Create(1, 1, kind, 1);
    for (uint32_t v = 0; v < 0x10000; v++) {
      sColor c = {0, 0, 0, 0};
      b.IndexToColor(v, c);
      // ASSERT stops at the first mismatch; EXPECT could report thousands for one wrong shift.
      ASSERT_EQ(uint32_t(b.ColorToIndex(c)), v) << KindNames[kind];
    }
  }
}

TEST(BitmapPalette, NearestEntryFromOneUpwards) {
  sBitmap mono;
  mono.Create(8, 1, kMono, 1);
  EXPECT_EQ(mono.ColorToIndex(0, 0, 0, 0), 1) << "entry 0 is never examined";
  EXPECT_EQ(mono.ColorToIndex(255, 255, 255, 255), 1);

  sBitmap b;
  b.Create(1, 1, kIndex8, 1);
  // A distant grey everywhere leaves only the entries edited below in the running. Entries 1 and 2
  // are then both 2 away from the colour, one in red and one in green.
  for (int i = 0; i < 256; i++) *b.PaletteEntry(i) = {200, 200, 200, 255};
  *b.PaletteEntry(0) = {10, 20, 30, 255};
  *b.PaletteEntry(1) = {12, 20, 30, 255};
  *b.PaletteEntry(2) = {10, 22, 30, 0};  // alpha takes no part
  EXPECT_EQ(b.ColorToIndex(10, 20, 30, 255), 1) << "equal distances: the lowest index";
  *b.PaletteEntry(200) = {10, 20, 31, 9};
  EXPECT_EQ(b.ColorToIndex(10, 20, 30, 255), 200);
  *b.PaletteEntry(100) = {10, 20, 30, 0};
  EXPECT_EQ(b.ColorToIndex(sColor{10, 20, 30, 255}), 100);

  sBitmap grey;
  grey.Create(1, 1, kIndex8, 1);
  EXPECT_EQ(grey.ColorToIndex(128, 128, 128, 255), 128);
  EXPECT_EQ(grey.ColorToIndex(0, 0, 0, 255), 1);
  EXPECT_EQ(grey.ColorToIndex(100, 110, 120, 0), 110);  // the median is nearest
}

TEST(BitmapPalette, NoPaletteToSearchAnswersMinusTen) {
  sBitmap wrapped;
  wrapped.Wrap(4, 4, kIndex8, 8, 1);
  EXPECT_EQ(wrapped.ColorToIndex(1, 2, 3, 4), -10);
  sColor one = {9, 9, 9, 9};
  // One entry still leaves nothing to search, since the search begins at entry 1, but index 0 can
  // be unpacked.
  wrapped.SetPalette(1, &one);
  EXPECT_EQ(wrapped.ColorToIndex(9, 9, 9, 9), -10);
  sColor out = {1, 2, 3, 4};
  wrapped.IndexToColor(0, out);
  EXPECT_EQ(out, one);
}

TEST(BitmapPalette, IndexToColorMasksIntoThePalette) {
  sBitmap b;
  b.Create(2, 1, kIndex4, 1);
  sColor out;
  // Only the low four bits count: 0x23 becomes 3, and entry 3 of the default ramp is 3 x 17 = 51.
  b.IndexToColor(0x23, out);
  EXPECT_EQ(out, *b.PaletteEntry(3));
  EXPECT_EQ(out, (sColor{51, 51, 51, 255}));
  sBitmap mono;
  mono.Create(8, 1, kMono, 1);
  mono.IndexToColor(0xFFFFFFFE, out);
  EXPECT_EQ(out, (sColor{0, 0, 0, 0}));
  // A wrapped palette kind without its palette has nothing to copy.
  sBitmap wrapped;
  wrapped.Wrap(4, 4, kIndex8, 8, 1);
  out = {1, 2, 3, 4};
  wrapped.IndexToColor(7, out);
  EXPECT_EQ(out, (sColor{1, 2, 3, 4}));
}

TEST(BitmapPalette, AnUnknownKindIsFatalToPackAndIgnoredToUnpack) {
  sBitmap b;
  // Kind 8 is one past the last kind. Create refuses it, so Wrap has to bring it in.
  b.Wrap(1, 1, 8, 32, 1);
  sColor out = {1, 2, 3, 4};
  b.IndexToColor(0x12345678, out);
  EXPECT_EQ(out, (sColor{1, 2, 3, 4}));
  sThreadEnd end = ThreadEndOf([&] { b.ColorToIndex(1, 2, 3, 4); });
  EXPECT_EQ(end.exitCode, kFatalExitCode);
  EXPECT_EQ(end.pending, FatalText("sBitmap::ColorToIndex() unknown bitmap kind"));
}

}  // namespace
