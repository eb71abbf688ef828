// bytekit: the byte order of its numbers, the padding of its chunks and the two WAVE headers as
// a reader walks them.
#include "tools/bytekit/bytekit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads four bytes without a check, so the tests assert the header's size before they call it.
std::string Text(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + at, b.begin() + at + 4);
}

TEST(Bytekit, NumbersAreLittleEndianAndReadBack) {
  std::vector<uint8_t> b;
  // 0x12345678 is cut to 0x5678 and stored as 78 56, which puts the next number at offset 2.
  bytekit::PutLe16(b, 0x12345678);  // only the low half
  bytekit::PutLe32(b, 0xA1B2C3D4);
  EXPECT_EQ(b, (std::vector<uint8_t>{0x78, 0x56, 0xD4, 0xC3, 0xB2, 0xA1}));
  EXPECT_EQ(bytekit::GetLe16(&b[0]), 0x5678u);
  EXPECT_EQ(bytekit::GetLe32(&b[2]), 0xA1B2C3D4u);
}

TEST(Bytekit, AnOddChunkIsPaddedButCountsItsOwnBytes) {
  std::vector<uint8_t> b;
  bytekit::PutChunk(b, "LIST", {1, 2, 3});
  // The size field says 3, while the zero at the end brings the whole chunk to an even 12 bytes.
  EXPECT_EQ(b, (std::vector<uint8_t>{'L', 'I', 'S', 'T', 3, 0, 0, 0, 1, 2, 3, 0}));
}

TEST(Bytekit, PcmHeaderIsTheFortyFourByteOne) {
  const std::vector<uint8_t> h = bytekit::WaveHeader({bytekit::kWavePcm, 2, 44100, 16}, 1000);
  ASSERT_EQ(h.size(), 44u);
  EXPECT_EQ(Text(h, 0), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data that will follow
  // the header.
  EXPECT_EQ(bytekit::GetLe32(&h[4]), 36u + 1000);
  EXPECT_EQ(Text(h, 8), "WAVE");
  EXPECT_EQ(Text(h, 12), "fmt ");
  EXPECT_EQ(bytekit::GetLe32(&h[16]), 16u);
  EXPECT_EQ(bytekit::GetLe16(&h[20]), 1u);
  EXPECT_EQ(bytekit::GetLe16(&h[22]), 2u);
  EXPECT_EQ(bytekit::GetLe32(&h[24]), 44100u);
  // Two channels of 2 bytes make a frame of 4 bytes, hence 4 times the rate per second.
  EXPECT_EQ(bytekit::GetLe32(&h[28]), 44100u * 4);
  EXPECT_EQ(bytekit::GetLe16(&h[32]), 4u);
  EXPECT_EQ(bytekit::GetLe16(&h[34]), 16u);
  EXPECT_EQ(Text(h, 36), "data");
  EXPECT_EQ(bytekit::GetLe32(&h[40]), 1000u);
}

TEST(Bytekit, FloatHeaderHasTheExtensionSizeAndTheFactChunk) {
  const std::vector<uint8_t> h = bytekit::WaveHeader({bytekit::kWaveFloat, 1, 8000, 32}, 400);
  ASSERT_EQ(h.size(), 58u);
  EXPECT_EQ(bytekit::GetLe32(&h[4]), 50u + 400);
  // The 16 bytes of the PCM format plus a 2-byte extension size, which moves the next chunk to
  // offset 38.
  EXPECT_EQ(bytekit::GetLe32(&h[16]), 18u);
  EXPECT_EQ(bytekit::GetLe16(&h[20]), 3u);
  EXPECT_EQ(bytekit::GetLe32(&h[28]), 8000u * 4);
  EXPECT_EQ(bytekit::GetLe16(&h[36]), 0u);
  EXPECT_EQ(Text(h, 38), "fact");
  EXPECT_EQ(bytekit::GetLe32(&h[42]), 4u);
  // 400 bytes of data at 4 bytes a frame.
  EXPECT_EQ(bytekit::GetLe32(&h[46]), 100u) << "sample frames";
  EXPECT_EQ(Text(h, 50), "data");
  EXPECT_EQ(bytekit::GetLe32(&h[54]), 400u);
}

}  // namespace
