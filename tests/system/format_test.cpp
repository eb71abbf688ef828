/*
 * Pins down the formatter's own printf dialect, which differs from the C library's in fields,
 * precisions and fixed-point numbers. Tables of calls and expected texts go through the Format
 * helper, which also checks the returned end pointer. The later tests turn to the limits: tiny
 * sizes, size zero, huge precisions, and random formats checked for writes past the given size.
 */
#include "framework/system/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>

namespace {

// Needs a size from 1 to 256: size 0 writes no terminator, and strlen would then run through the
// '#' filling and off the buffer. The returned pointer has to stand on the first zero byte.
std::string Format(int size, const char* format, ...) {
  char buffer[256];
  std::memset(buffer, '#', sizeof buffer);
  va_list arguments;
  va_start(arguments, format);
  char* end = FormatStringV(buffer, size, format, arguments);
  va_end(arguments);
  EXPECT_EQ(*end, 0);
  EXPECT_EQ(end - buffer, static_cast<ptrdiff_t>(std::strlen(buffer)));
  return buffer;
}

constexpr int kFull = 256;

struct sCase {
  std::string got;
  const char* expected;
};

// A precision on %d places a decimal point: 1234 with .2 gives 12.34, and 5 is filled up to 0.05.
// %f takes 16.16 fixed point, so 0x18000 is 1.5, and reads it unsigned, so -1 is 65535.99998;
// without a precision it prints five decimals.
TEST(FormatString, ConversionsAndFields) {
  // A string's width is exact: it pads on the right or cuts. A number too wide for its field turns
  // the field into '%' signs. Null prints as (NULL) from size 8 on, and as nothing at size 7.
  const sCase cases[] = {
      {Format(kFull, "plain text"), "plain text"},
      {Format(kFull, "%08x", 4660), "00001234"},
      {Format(kFull, "%x", 0), "0"},
      {Format(kFull, "%x", -1), "FFFFFFFF"},
      {Format(kFull, "%b", 5), "101"},
      {Format(kFull, "%b", 0), "0"},
      {Format(kFull, "%+d", 7), "+7"},
      {Format(kFull, "%+d", -7), "-7"},
      {Format(kFull, "%d", INT_MIN), "-2147483648"},
      {Format(kFull, "%.2d", 1234), "12.34"},
      {Format(kFull, "%.2d", 5), "0.05"},
      {Format(kFull, "%.2d", -5), "-0.05"},
      {Format(kFull, "%.3f", 0x28000), "2.500"},
      {Format(kFull, "%f", 0x18000), "1.50000"},
      {Format(kFull, "%f", 0xFFFF), "0.99998"},
      {Format(kFull, "%+f", 0x18000), "+1.50000"},
      {Format(kFull, "%f", -1), "65535.99998"},
      {Format(kFull, "%c%c", 'A', 0x142), "AB"},
      {Format(kFull, "%6s|", "ab"), "ab    |"},
      {Format(kFull, "%06s", "ab"), "ab0000"},
      {Format(kFull, "%2s", "abcdef"), "ab"},
      {Format(kFull, "%s", "text"), "text"},
      {Format(kFull, "%.1s", "text"), "text"},
      {Format(kFull, "%s", static_cast<const char*>(nullptr)), "(NULL)"},
      {Format(7, "%s", static_cast<const char*>(nullptr)), ""},
      {Format(8, "%s", static_cast<const char*>(nullptr)), "(NULL)"},
      {Format(kFull, "%y"), "y"},
      {Format(kFull, "%08y"), "y"},
      {Format(kFull, "ab%"), "ab"},
      {Format(kFull, "100%%"), "100%"},
      {Format(kFull, "%2d", 100), "%%"},
      {Format(kFull, "%3d", 12345), "%%%"},
      {Format(kFull, "%5d", -42), "-  42"},
      {Format(kFull, "%05d", -42), "-0042"},
      {Format(kFull, "%5d|", 42), "   42|"},
      {Format(kFull, "%-5d"), "-5d"},  // flags only in their order: '-' is no flag
      {Format(kFull, "%p", reinterpret_cast<void*>(0xABCDEF)), "ABCDEF"},
      {Format(kFull, "%p", static_cast<void*>(nullptr)), "0"},
      {Format(kFull, "Assertion in line %d, file %s", 556, "system"),
       "Assertion in line 556, file system"},
  };
  for (const sCase& c : cases) EXPECT_EQ(c.got, c.expected);
}

// The size counts the terminator, so size 4 leaves three characters and a field of 5 shrinks to 3.
// The last width is too large for an int and still ends up as the 15 characters that fit.
TEST(FormatString, StopsAtTheRoom) {
  const sCase cases[] = {
      {Format(1, "abc"), ""},
      {Format(1, "%d", 5), ""},
      {Format(3, "abc"), "ab"},
      {Format(4, "%5d", 12), " 12"},  // field cut to the room, digits still fit
      {Format(3, "%5d", 123), "%%"},  // cut field too narrow for the digits
      {Format(5, "ab%5d", 7), "ab 7"},
      {Format(4, "%5d", -123), "-%%"},  // the sign takes its place first
      {Format(4, "%s", "abcdef"), "abc"},
      {Format(5, "%6s", "ab"), "ab  "},
      {Format(16, "%99999999999d", 5), "              5"},
  };
  for (const sCase& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(FormatString, SizeZeroWritesNothing) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(FormatString(buffer, 0, "abc"), buffer);
  EXPECT_EQ(buffer[0], 'x');
}

// No format has a precision; those that do are bounded to the 40-character scratch.
TEST(FormatString, BoundsLargePrecisions) {
  // %d stops at 37 decimals: 36 zeros and the 5, or 27 zeros and ten digits. With the leading "0."
  // that is 39 characters, and a sign comes on top.
  EXPECT_EQ(Format(kFull, "%.100d", 5), "0." + std::string(36, '0') + "5");
  EXPECT_EQ(Format(kFull, "%+.100d", INT_MIN), "-0." + std::string(27, '0') + "2147483648");
  // %f stops at 33 decimals, so that even the widest whole part, 65535, gives 5 + 1 + 33 = 39
  // characters.
  EXPECT_EQ(Format(kFull, "%.100f", 0x18000), "1.5" + std::string(32, '0'));
  EXPECT_EQ(Format(kFull, "%.100f", -1).size(), 5u + 1 + 33);
}

// Every conversion, with random flags, widths, precisions and sizes, stays inside the buffer.
TEST(FormatString, NeverWritesPastSize) {
  std::mt19937 random(1234);
  const char conversions[] = "bcdfxps%yz";
  const char* texts[] = {"", "a", "a longer text than most fields", nullptr};
  char buffer[80];
  for (int round = 0; round < 20000; round++) {
    std::string format = "ab";
    format += '%';
    if (random() % 2) format += '+';
    if (random() % 2) format += '0';
    if (random() % 2) format += std::to_string(random() % 100);
    if (random() % 3 == 0) {
      format += '.';
      format += std::to_string(random() % 60);
    }
    char conversion = conversions[random() % (sizeof conversions - 1)];
    format += conversion;
    format += "cd";
    // Sizes run from 1 to 64 in a buffer of 80, so at least 16 guard bytes always follow; widths
    // up to 99 exceed every size.
    int size = 1 + static_cast<int>(random() % 64);
    std::memset(buffer, '#', sizeof buffer);
    int value = static_cast<int>(random());
    // The argument's type has to match what the conversion reads: pointers for s and p, an int
    // otherwise.
    switch (conversion) {
      case 's': FormatString(buffer, size, format.c_str(), texts[random() % 4]); break;
      case 'p': FormatString(buffer, size, format.c_str(), &buffer); break;
      default: FormatString(buffer, size, format.c_str(), value); break;
    }
    ASSERT_LT(static_cast<int>(std::strlen(buffer)), size) << format;
    for (int i = size; i < static_cast<int>(sizeof buffer); i++)
      ASSERT_EQ(buffer[i], '#') << format << " size " << size;
  }
}

}  // namespace
