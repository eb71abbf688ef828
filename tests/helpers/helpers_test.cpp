/*
 * Pins down the framework's small integer, clipping, vector, text and memory routines at the edges
 * where a caller could be surprised. The tests call them directly with plain values and share no
 * state, so their order does not matter. The clipping cases run from a table: a blit is altered in
 * place and then compared as a whole, refused blits included. Exact results count here, among them
 * quotients cut toward zero, half-open rectangles and negative lengths that write nothing.
 */
#include "framework/helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

TEST(Helpers, IntegerHelpers) {
  EXPECT_EQ(MulDiv(1000000, 1000000, 1000), 1000000000);
  // -7 * 1 / 2 is -3.5 and comes out as -3: the quotient is cut toward zero, whichever factor has
  // the sign.
  EXPECT_EQ(MulDiv(-7, 1, 2), -3);
  EXPECT_EQ(MulDiv(7, -1, 2), -3);
  EXPECT_EQ(MulDiv(INT_MAX, INT_MAX, INT_MAX), INT_MAX);
  EXPECT_EQ(Min(3, -3), -3);
  EXPECT_EQ(Max(3, -3), 3);
  EXPECT_EQ(Sign(-9), -1);
  EXPECT_EQ(Sign(0), 0);
  EXPECT_EQ(Sign(9), 1);
  EXPECT_EQ(Abs(-9), 9);
  // INT_MIN has no positive counterpart in 32 bits, so it comes back unchanged.
  EXPECT_EQ(Abs(INT_MIN), INT_MIN);
  EXPECT_EQ(RoundUp(13, 8), 16);
  EXPECT_EQ(RoundUp(16, 8), 16);
  EXPECT_EQ(RoundUp(0, 4), 0);
  EXPECT_TRUE(Contains({0, 0, 10, 5}, 0, 0));
  // The right and bottom edges are outside: x 10 is not in a rectangle that runs from 0 to 10.
  EXPECT_FALSE(Contains({0, 0, 10, 5}, 10, 0));
  EXPECT_FALSE(Contains({0, 0, 10, 5}, 0, 5));
}

struct sClipCase {
  const char* what;
  sBlitRect blit;
  int32_t sourceWidth, sourceHeight;
  bool visible;
  sBlitRect clipped;
};

TEST(Helpers, ClipBlit) {
  const sRect screen = {0, 0, 640, 480};
  const sClipCase cases[] = {
      {"inside", {0, 0, 10, 20, 100, 50}, 100, 50, true, {0, 0, 10, 20, 100, 50}},
      {"left edge", {0, 0, -30, 0, 100, 50}, 100, 50, true, {30, 0, 0, 0, 70, 50}},
      {"top edge", {0, 0, 0, -10, 100, 50}, 100, 50, true, {0, 10, 0, 0, 100, 40}},
      {"past the source", {90, 0, 0, 0, 20, 10}, 100, 50, true, {90, 0, 0, 0, 10, 10}},
      {"right and bottom", {0, 0, 600, 460, 100, 50}, 100, 50, true, {0, 0, 600, 460, 40, 20}},
      {"negative source", {-5, -2, 10, 10, 20, 20}, 100, 50, true, {0, 0, 15, 12, 15, 18}},
      {"right of clip", {0, 0, 640, 0, 10, 10}, 100, 50, false, {0, 0, 640, 0, 10, 10}},
      {"above clip", {0, 0, 0, -10, 10, 10}, 100, 50, false, {0, 0, 0, -10, 10, 10}},
      {"empty", {0, 0, 0, 0, 0, 10}, 100, 50, false, {0, 0, 0, 0, 0, 10}},
      {"source gone", {100, 0, 0, 0, 10, 10}, 100, 50, false, {100, 0, 0, 0, 0, 10}},
      {"huge",
       {0, 0, INT_MAX, 0, INT_MAX, 10},
       INT_MAX,
       50,
       false,
       {0, 0, INT_MAX, 0, INT_MAX, 10}},
  };
  for (const sClipCase& c : cases) {
    sBlitRect blit = c.blit;
    EXPECT_EQ(ClipBlit(blit, screen, c.sourceWidth, c.sourceHeight), c.visible) << c.what;
    // The whole record is compared, so a refused blit is checked too: "source gone" returns false
    // with its width already cut from 10 to 0.
    EXPECT_EQ(std::memcmp(&blit, &c.clipped, sizeof blit), 0)
        << c.what << ": " << blit.srcX << "," << blit.srcY << " -> " << blit.dstX << ","
        << blit.dstY << " " << blit.width << "x" << blit.height;
  }
}

TEST(Helpers, ClipBlitShrunkToNothingStillReportsTrue) {
  // Inside the clip after the source trim, then moved right by a negative source start.
  sBlitRect blit = {-20, 0, 630, 0, 30, 10};
  // The cut at the right edge leaves 640 - 630 = 10 of width; the source start of -20 then moves
  // dstX to 650 and takes 20 off the width, giving -10.
  EXPECT_TRUE(ClipBlit(blit, {0, 0, 640, 480}, 100, 50));
  EXPECT_EQ(blit.dstX, 650);
  EXPECT_EQ(blit.width, -10);
}

void ExpectVector(const sVector& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-6f);
  EXPECT_NEAR(v.y, y, 1e-6f);
  EXPECT_NEAR(v.z, z, 1e-6f);
}

TEST(Helpers, RotationTransformAndNormalize) {
  sMatrix3 m;
  SetRotation(m, 0, 0, 0);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(m.m[i], identity[i]) << i;

  const double c = 0.3;
  SetRotation(m, 0, 0, c);
  sVector v;
  Transform(v, m, {1, 0, 0});
  ExpectVector(v, std::cos(c), -std::sin(c), 0);

  // A rotation keeps lengths and turns the axes into an orthonormal set.
  SetRotation(m, 0.7, -1.1, 2.3);
  sVector x, y;
  Transform(x, m, {1, 0, 0});
  Transform(y, m, {0, 1, 0});
  EXPECT_NEAR(x.x * x.x + x.y * x.y + x.z * x.z, 1, 1e-6);
  EXPECT_NEAR(x.x * y.x + x.y * y.y + x.z * y.z, 0, 1e-6);

  Transform(v, m, v);  // in place
  sVector n;
  Normalize(n, {3, 0, 4});
  ExpectVector(n, 0.6f, 0, 0.8f);
}

TEST(Helpers, TextHelpers) {
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("abc"), 3);

  // The order is that of upper case: '[' (0x5B) comes after 'A' (0x41), though it is below 'a'
  // (0x61). 0xE9 comes before 'A' because it counts as a negative, signed char.
  struct {
    const char *a, *b;
    int32_t result;
  } comparisons[] = {{"Abc", "aBC", 0}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"", "", 0},
                     {"a", "B", -1},    {"[", "a", 1},     {"\xE9", "a", -1}};
  for (const auto& c : comparisons)
    EXPECT_EQ(CompareNoCase(c.a, c.b), c.result) << c.a << " vs " << c.b;

  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // The limit counts characters without the terminator, so a limit of 3 writes four bytes and the
  // buffer needs one more than the limit.
  CopyText(buffer, "abcdef", 3);
  EXPECT_EQ(std::memcmp(buffer, "abc\0#", 5), 0);
  std::memset(buffer, '#', sizeof buffer);
  CopyText(buffer, "ab", 6);
  EXPECT_EQ(std::memcmp(buffer, "ab\0#", 4), 0);  // stops after the terminator
  std::memset(buffer, '#', sizeof buffer);
  CopyText(buffer, "ab", 0);
  EXPECT_EQ(std::memcmp(buffer, "\0#", 2), 0);
  std::memset(buffer, '#', sizeof buffer);
  CopyText(buffer, "ab", -1);
  EXPECT_EQ(buffer[0], '#');
}

TEST(Helpers, MemoryHelpers) {
  unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
  // The value is cut to its low byte, 0x1AB to 0xAB; the negative count further down writes
  // nothing.
  FillBytes(bytes, 0x1AB, 3);
  EXPECT_EQ(bytes[0], 0xAB);
  EXPECT_EQ(bytes[2], 0xAB);
  EXPECT_EQ(bytes[3], 4);
  FillBytes(bytes, 0, -1);
  EXPECT_EQ(bytes[0], 0xAB);
  const unsigned char source[2] = {7, 8};
  CopyBytes(bytes + 4, source, 2);
  EXPECT_EQ(bytes[4], 7);
  EXPECT_EQ(bytes[5], 8);
}

}  // namespace
