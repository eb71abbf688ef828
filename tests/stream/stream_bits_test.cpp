// Bit fields, typed integers and text over the memory device, on random-access and sequential
// streams alike.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/stream/probe_stream.h"

namespace {

constexpr uint32_t kRandomReadWrite = kStreamReadable | kStreamWritable | kStreamRandomAccess;

// The flags a kind needs for reading and for writing. Random access opens for both when writing,
// since a bit write there changes part of a byte that already exists.
struct Kind {
  const char* name;
  uint32_t readFlags;
  uint32_t writeFlags;
};
const Kind kKinds[] = {
    {"random", kStreamReadable | kStreamRandomAccess, kRandomReadWrite},
    {"sequential", kStreamReadable, kStreamWritable},
};

// Bit i of a byte string in bit order 0 (least significant first) or 1 (most significant).
uint32_t ModelBit(const std::vector<uint8_t>& b, int64_t i, int order) {
  // Bit 1 of a byte is shifted down by 1 in order 0 and by 6 in order 1.
  int shift = order ? 7 - static_cast<int>(i % 8) : static_cast<int>(i % 8);
  return (b[i / 8] >> shift) & 1;
}

// A field's first bit is its least significant in order 0, its most significant in order 1.
uint32_t ModelField(const std::vector<uint8_t>& b, int64_t at, int n, int order) {
  uint32_t v = 0;
  for (int k = 0; k < n; k++) {
    // The three bits of 0xA0 from bit 0 in order 1 are 1, 0, 1, which shift in to 5. In order 0
    // the bytes 0x34 0x12 give 0x234 for 12 bits: the whole first byte, then the low half of the
    // second on top.
    uint32_t bit = ModelBit(b, at + k, order);
    v = order ? (v << 1) | bit : v | bit << k;
  }
  return v;
}

TEST(StreamBits, FieldsAcrossByteBoundariesInBothOrders) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(6);
  std::vector<uint8_t> data(64);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  // The widths take in 0, runs of single bits and the maximum of 25, and they start at varied
  // places within a byte. The 25-bit field begins at bit 25, one bit into byte 3, so it touches
  // four bytes.
  const int widths[] = {3, 5, 12, 4, 1, 25, 7, 9, 16, 2, 0, 11, 24, 8, 1, 1, 1, 1, 13, 6};

  for (const Kind& kind : kKinds) {
    for (int order : {0, 1}) {
      SCOPED_TRACE(std::string(kind.name) + " order " + std::to_string(order));
      sProbeStream s;
      s.Open(kind.readFlags, data);
      s.Control(kControlSetReadBitOrder, nullptr, order);
      int64_t at = 0;
      for (int n : widths) {
        uint32_t expected = ModelField(data, at, n, order);
        // The peek comes first and must leave the bit position alone, or the read after it would
        // return a different field.
        EXPECT_EQ(s.PeekBits(n), expected) << "peek at bit " << at;
        if (n == 1) {
          EXPECT_EQ(s.PeekBit(), expected);
          EXPECT_EQ(s.ReadBit(), expected);
        } else {
          EXPECT_EQ(s.ReadBits(n), expected) << "read at bit " << at;
        }
        at += n;
        EXPECT_EQ(s.ReadBitPosition(), at % 8);
        if (kind.readFlags & kStreamRandomAccess) {
          // The position names the byte that holds the next bit: after 50 bits it is 6, with a bit
          // position of 2.
          EXPECT_EQ(s.Control(kControlPosition), at / 8);
        }
      }
      s.SkipBits(19);
      at += 19;
      EXPECT_EQ(s.ReadBits(10), ModelField(data, at, 10, order));
      at += 10;
      s.AlignRead();
      // The widths add up to 150 bits; with 19 skipped and 10 read that is 179, which rounds up to
      // 184, the start of byte 23.
      at = (at + 7) / 8 * 8;
      EXPECT_EQ(s.ReadBitPosition(), 0);
      EXPECT_EQ(s.ReadByte(), data[at / 8]);
      EXPECT_EQ(s.Control(kControlShortRead), 0);
    }
  }
}

TEST(StreamBits, RandomAccessSkipsBack) {
  sProbeStream s;
  s.Open(kStreamReadable | kStreamRandomAccess, {0x12, 0x34, 0x56});
  s.Control(kControlSetReadBitOrder, nullptr, 1);
  EXPECT_EQ(s.ReadBits(12), 0x123u);
  // From bit 12 back by 8 is bit 4, the lower half of byte 0. The next eight bits are therefore
  // the digits 2 and 3.
  s.SkipBits(-8);
  EXPECT_EQ(s.Control(kControlPosition), 0);
  EXPECT_EQ(s.ReadBitPosition(), 4);
  EXPECT_EQ(s.ReadBits(8), 0x23u);
}

TEST(StreamBits, Examples) {
  sProbeStream s;
  s.Open(kStreamReadable | kStreamRandomAccess, {0xA0, 0x11});
  s.Control(kControlSetReadBitOrder, nullptr, 1);
  EXPECT_EQ(s.ReadBits(3), 5u);
  EXPECT_EQ(s.ReadBitPosition(), 3);
  // The position moves on only when a byte is used up: after 3 bits it is still 0, after 3 + 5 it
  // is 1.
  EXPECT_EQ(s.Control(kControlPosition), 0);
  EXPECT_EQ(s.ReadBits(5), 0u);
  EXPECT_EQ(s.Control(kControlPosition), 1);

  sProbeStream seq;
  seq.Open(kStreamReadable, {0x34, 0x12});
  EXPECT_EQ(seq.ReadBits(12), 0x234u);
  EXPECT_EQ(seq.ReadBits(4), 0x1u);
}

// A field may start as late as bit 7 of a byte, and 7 + 25 = 32 bits still fit one 32-bit word.
// Wider or negative widths return 0 and must not move the stream.
TEST(StreamBits, WidthsAbove25AreRefused) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    sProbeStream s;
    // Opened for both directions, so that the 26-bit write is refused for its width and not for a
    // missing capability.
    s.Open(kind.readFlags | kind.writeFlags, sProbeStream::Counting(16));
    s.ReadBits(3);
    const int32_t position = s.Control(kControlPosition);
    EXPECT_EQ(s.ReadBits(26), 0u);
    EXPECT_EQ(s.PeekBits(32), 0u);
    EXPECT_EQ(s.ReadBits(-1), 0u);
    EXPECT_EQ(s.WriteBits(1, 26), 0);
    EXPECT_EQ(s.ReadBitPosition(), 3);
    EXPECT_EQ(s.Control(kControlPosition), position);
    EXPECT_EQ(s.ReadBits(25), ModelField(sProbeStream::Counting(16), 3, 25, 0));
  }
}

// Writes a fixed run of fields, then compares the device's bytes with the same fields packed
// by the model.
TEST(StreamBits, WritesInBothOrdersOnBothKinds) {
  // The fields come to 66 bits, so the last byte holds 2 of them and AlignWrite has to add 6 pad
  // bits to complete 9 bytes.
  const std::pair<uint32_t, int> fields[] = {{5, 3},      {0x1ABCDEF, 25}, {1, 1},       {0, 1},
                                             {0x3FF, 10}, {0x55, 7},       {0xBEEF, 16}, {3, 2},
                                             {0, 0},      {1, 1}};
  for (const Kind& kind : kKinds) {
    for (int order : {0, 1}) {
      for (int pad : {0, 1}) {
        SCOPED_TRACE(std::string(kind.name) + " order " + std::to_string(order) + " pad " +
                     std::to_string(pad));
        sProbeStream s;
        s.Open(kind.writeFlags);
        s.Control(kControlSetWriteBitOrder, nullptr, order);
        s.Control(kControlSetPadBits, nullptr, pad);
        std::vector<int> bits;
        for (auto [value, n] : fields) {
          EXPECT_EQ(n == 1 ? s.WriteBit(value) : s.WriteBits(value, n), 1);
          for (int k = 0; k < n; k++)
            bits.push_back(order ? (value >> (n - 1 - k)) & 1 : (value >> k) & 1);
          EXPECT_EQ(s.WriteBitPosition(), static_cast<int>(bits.size() % 8));
        }
        // Until this call the last, incomplete byte is held back; the model gets the same padding
        // next.
        EXPECT_EQ(s.AlignWrite(), 1);
        while (bits.size() % 8) bits.push_back(pad);
        std::vector<uint8_t> expected(bits.size() / 8);
        for (size_t i = 0; i < bits.size(); i++)
          expected[i / 8] |= bits[i] << (order ? 7 - i % 8 : i % 8);
        EXPECT_EQ(s.bytes, expected);
        // The random stream starts empty, so there is no old byte beneath the new bits. That must
        // not be reported to the caller as a short read.
        EXPECT_EQ(s.Control(kControlShortRead), 0);
      }
    }
  }
}

TEST(StreamBits, WriteExamples) {
  for (int pad : {0, 1}) {
    sProbeStream s;
    s.Open(kStreamWritable);
    s.Control(kControlSetWriteBitOrder, nullptr, 1);
    s.Control(kControlSetPadBits, nullptr, pad);
    EXPECT_EQ(s.WriteBits(5, 3), 1);
    EXPECT_TRUE(s.bytes.empty());
    EXPECT_EQ(s.AlignWrite(), 1);
    // The bits 101 followed by five pad bits give 10111111 or 10100000.
    EXPECT_EQ(s.bytes, std::vector<uint8_t>{static_cast<uint8_t>(pad ? 0xBF : 0xA0)});
  }
  sProbeStream reader;
  reader.Open(kStreamReadable);
  EXPECT_EQ(reader.WriteBit(1), 0);
  EXPECT_EQ(reader.WriteBits(1, 4), 0);
}

TEST(StreamBits, RandomAccessWritesChangeBitsInPlace) {
  sProbeStream s;
  s.Open(kRandomReadWrite, {0xFF, 0x00, 0xFF});
  // On random access this sets the order for writing too.
  s.Control(kControlSetReadBitOrder, nullptr, 1);
  s.Seek(1);
  // Reading two bits is how the test gets to bit 2, because reading and writing share one bit
  // position here.
  s.ReadBits(2);
  EXPECT_EQ(s.WriteBits(0xF, 4), 1);  // bits 2 to 5 of byte 1
  EXPECT_EQ(s.WriteBit(1), 1);
  EXPECT_EQ(s.Control(kControlPosition), 1);
  EXPECT_EQ(s.WriteBits(0, 3), 1);  // bit 7 of byte 1 and bits 0 to 1 of byte 2
  // Byte 1 becomes 0x3C with the four ones and 0x3E with the single one. The three zeros leave its
  // bit 7 clear and take the top two bits of byte 2, turning 0xFF into 0x3F. The neighbouring bits
  // keep their values.
  EXPECT_EQ(s.bytes, (std::vector<uint8_t>{0xFF, 0x3E, 0x3F}));
  EXPECT_EQ(s.Control(kControlPosition), 2);
  EXPECT_EQ(s.ReadBitPosition(), 2);
}

// One reader with its matching peek. Both results are widened to int64_t so that a single table
// can hold signed and unsigned forms; width is the number of bytes consumed.
struct TypedCase {
  const char* name;
  int64_t (*read)(sStream&);
  int64_t (*peek)(sStream&);
  int64_t expected;
  int width;
};

// The reader's name becomes the case name, and the lambdas capture nothing, so they convert to
// plain function pointers. Widening keeps the sign apart: the same four bytes give a negative
// value from ReadS32 and a positive one from ReadU32.
#define TYPED(R, P, expected, width)                                                                    \
  TypedCase {                                                                                           \
#R, [](sStream &                                                                                    \
           s) { return static_cast<int64_t>(R(s)); },                                                   \
                                                   [](sStream &                                         \
                                                      s) { return static_cast<int64_t>(P(s)); },        \
                                                                                              expected, \
                                                                                              width     \
  }

TEST(StreamTyped, FourteenReadAndPeekForms) {
  // The top bit is set in every byte, so a missing or unwanted sign extension shows up in each
  // form narrower than 64 bits.
  const std::vector<uint8_t> data = {0xF1, 0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8};
  const TypedCase cases[] = {
      TYPED(ReadS8, PeekS8, -15, 1),
      TYPED(ReadU8, PeekU8, 0xF1, 1),
      TYPED(ReadS16, PeekS16, static_cast<int16_t>(0x82F1), 2),
      TYPED(ReadU16, PeekU16, 0x82F1, 2),
      TYPED(ReadS16BE, PeekS16BE, static_cast<int16_t>(0xF182), 2),
      TYPED(ReadU16BE, PeekU16BE, 0xF182, 2),
      TYPED(ReadS32, PeekS32, static_cast<int32_t>(0xA49382F1), 4),
      TYPED(ReadU32, PeekU32, 0xA49382F1, 4),
      TYPED(ReadS32BE, PeekS32BE, static_cast<int32_t>(0xF18293A4), 4),
      TYPED(ReadU32BE, PeekU32BE, 0xF18293A4, 4),
      TYPED(ReadS64, PeekS64, static_cast<int64_t>(0xE8D7C6B5A49382F1), 8),
      TYPED(ReadU64, PeekU64, static_cast<int64_t>(0xE8D7C6B5A49382F1), 8),
      TYPED(ReadS64BE, PeekS64BE, static_cast<int64_t>(0xF18293A4B5C6D7E8), 8),
      TYPED(ReadU64BE, PeekU64BE, static_cast<int64_t>(0xF18293A4B5C6D7E8), 8),
  };
  for (const Kind& kind : kKinds) {
    for (const TypedCase& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + " " + c.name);
      sProbeStream s;
      s.Open(kind.readFlags, data);
      EXPECT_EQ(c.peek(s), c.expected);
      EXPECT_EQ(s.Control(kControlPosition), 0);
      EXPECT_EQ(c.read(s), c.expected);
      EXPECT_EQ(s.Control(kControlPosition), c.width);
      EXPECT_EQ(s.Control(kControlShortRead), 0);
    }
  }
}

TEST(StreamTyped, Examples) {
  sProbeStream s;
  s.Open(kStreamReadable | kStreamRandomAccess, {0x12, 0x34, 0xFF, 0xFF});
  // The bytes 0x12 0x34 read as 0x1234 = 4660 big-endian and, after the seek back, as 0x3412 =
  // 13330 little-endian.
  EXPECT_EQ(ReadU16BE(s), 4660u);
  s.Seek(0);
  EXPECT_EQ(ReadU16(s), 13330u);
  EXPECT_EQ(ReadS8(s), -1);
  EXPECT_EQ(ReadU8(s), 255u);
  EXPECT_EQ(ReadS16(s), 0);  // nothing left
  EXPECT_EQ(s.Control(kControlTakeShortRead), 1);
}

TEST(StreamTyped, ShortReadsLeaveZerosOrTheFillByte) {
  sProbeStream s;
  s.Open(kStreamReadable | kStreamRandomAccess, {0x12, 0x34, 0x56, 0x78});
  s.Seek(2);
  // Only 0x56 and 0x78 are left. The missing bytes count as zero and sit at the low end in
  // big-endian order.
  EXPECT_EQ(ReadU32BE(s), 0x56780000u);
  EXPECT_EQ(s.Control(kControlTakeShortRead), 1);
  s.Seek(2);
  s.Control(kControlSetFillByte, nullptr, 0xAB);
  // In little-endian order the two fill bytes become the high half. A peek fills just as a read
  // does, but consumes nothing.
  EXPECT_EQ(PeekU32(s), 0xABAB7856u);
  EXPECT_EQ(s.Control(kControlPosition), 2);
  EXPECT_EQ(ReadS64BE(s), static_cast<int64_t>(0x5678ABABABABABABu));
}

TEST(StreamTyped, SevenWriteForms) {
  sProbeStream s;
  s.Open(kStreamWritable);
  // Only the low byte of the value is written, so 0x1FF becomes 0xFF.
  EXPECT_EQ(Write8(s, 0x1FF), 1);
  EXPECT_EQ(Write16(s, 0x1234), 1);
  EXPECT_EQ(Write16BE(s, 0x1234), 1);
  EXPECT_EQ(Write32(s, 0x11223344), 1);
  EXPECT_EQ(Write32BE(s, 0x11223344), 1);
  EXPECT_EQ(Write64(s, 0x0102030405060708), 1);
  EXPECT_EQ(Write64BE(s, 0x0102030405060708), 1);
  const std::vector<uint8_t> expected = {0xFF, 0x34, 0x12, 0x12, 0x34, 0x44, 0x33, 0x22, 0x11, 0x11,
                                         0x22, 0x33, 0x44, 8,    7,    6,    5,    4,    3,    2,
                                         1,    1,    2,    3,    4,    5,    6,    7,    8};
  EXPECT_EQ(s.bytes, expected);
  s.maxWrite = 3;
  // Three of the four bytes go out, and that counts as failure: the result is 0, not a byte count.
  EXPECT_EQ(Write32(s, 0), 0);
  EXPECT_EQ(s.Control(kControlShortWrite), 1);
}

// Takes the length explicitly, because the texts contain zeros at which Bytes would stop.
std::vector<uint8_t> Text(const char* t, size_t n) { return {t, t + n}; }

TEST(StreamText, CutAndTerminatorRules) {
  char buffer[16];
  sProbeStream s;
  s.Open(kStreamReadable, Text("abcde\0xy\0", 9));
  // Four bytes of room hold three characters and the terminator. The text is cut and the result is
  // 0, but the rest is still consumed, so the next call starts cleanly at "xy".
  EXPECT_EQ(ReadCString(s, buffer, 4), 0);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(s.Control(kControlPosition), 6);  // consumed through the zero
  EXPECT_EQ(ReadCString(s, buffer, 4), 1);
  EXPECT_STREQ(buffer, "xy");
  EXPECT_EQ(ReadCString(s, buffer, 4), 0);  // nothing left
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(s.Control(kControlShortRead), 1);
  EXPECT_EQ(ReadCString(s, buffer, 0), 0);
}

// The text readers look at the short-read flag, not at the byte they got. A flag left over from an
// earlier peek makes the reader stop after consuming 'q', with an empty result, so take the flag
// before reading text.
TEST(StreamText, StickyShortReadFlagStopsTheReader) {
  char buffer[8] = "zzzzzzz";
  sProbeStream s;
  s.Open(kStreamReadable, Text("q\0abc\0", 6));
  uint8_t b[16];
  s.Peek(b, 16);  // short: sets the flag without consuming
  ASSERT_EQ(s.Control(kControlShortRead), 1);
  EXPECT_EQ(ReadCString(s, buffer, 8), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(s.Control(kControlPosition), 1);
}

TEST(StreamText, ReadUntilLeavesTheStreamAtTheNextLine) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    sProbeStream s;
    s.Open(kind.readFlags, Bytes("a rather long first line\nsecond\n"));
    char line[8];
    // Seven characters fit beside the terminator. The remainder of the long line is read and
    // dropped up to the newline, so the second call begins with "second".
    EXPECT_EQ(ReadUntil(s, line, sizeof line, '\n'), 0);
    EXPECT_STREQ(line, "a rathe");
    EXPECT_EQ(ReadUntil(s, line, sizeof line, '\n'), 1);
    EXPECT_STREQ(line, "second");
  }
}

TEST(StreamText, Writers) {
  sProbeStream s;
  s.Open(kStreamWritable);
  EXPECT_EQ(WriteCString(s, "abc"), 1);
  // WriteCString sends the closing zero as well, giving 4 bytes; WriteChars leaves it out and adds
  // 3.
  EXPECT_EQ(s.bytes.size(), 4u);
  EXPECT_EQ(WriteChars(s, "abc"), 1);
  EXPECT_EQ(s.bytes.size(), 7u);
  EXPECT_EQ(s.bytes[3], 0);
  s.maxWrite = 2;
  EXPECT_EQ(WriteChars(s, "abc"), 0);
}

// A terminator with the top bit set is compared as the same signed byte.
TEST(StreamText, HighDelimiter) {
  sProbeStream s;
  s.Open(kStreamReadable, {'h', 'i', 0xFE, 'x'});
  char buffer[8];
  // As a signed char this delimiter is -2, while the byte read back is 254. Comparing the two
  // without the same conversion would miss it and run on into 'x'.
  EXPECT_EQ(ReadUntil(s, buffer, sizeof buffer, static_cast<char>(0xFE)), 1);
  EXPECT_STREQ(buffer, "hi");
  EXPECT_EQ(ReadU8(s), uint32_t{'x'});
}

}  // namespace
