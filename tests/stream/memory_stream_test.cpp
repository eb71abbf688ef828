// sMemoryStream: reading, peeking and seeking within the caller's bytes, and decoding from them
// exactly as from the same bytes on disk.
#include "audio/memory_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/file_stream.h"
#include "audio/mpeg.h"
#include "tests/common/file_bytes.h"

namespace {

const std::string kMusic = std::string(VARNELLE_SOURCE_DIR) + "/assets/kv.mp3";

// Values wrap at 256, so index 700 holds 188 and index 999 holds 231. That is why later checks
// cast the expected index to uint8_t.
std::vector<uint8_t> Counting(int n) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) v[size_t(i)] = uint8_t(i);
  return v;
}

// Up to limit bytes of 16-bit PCM decoded from input, in blocks of one frame.
std::vector<uint8_t> Decode(sStream& input, size_t limit, int& rate, int& stereo) {
  sMpegStream mp3;
  // A failed open gives back an empty vector, which the caller notices through its size check.
  if (mp3.Open(&input, &rate, &stereo, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream) != 0)
    return {};
  std::vector<uint8_t> pcm;
  // One MPEG-1 Layer III frame holds 1152 samples; with two channels of two bytes that is 1152 * 2
  // * 2 = 4608 bytes.
  uint8_t block[4608];
  // The limit is tested before a read and the whole block is then kept, so the result may pass the
  // limit by less than one block. Callers compare the size with >=, not ==.
  while (pcm.size() < limit) {
    const int got = mp3.Read(block, sizeof block);
    if (got <= 0) break;
    pcm.insert(pcm.end(), block, block + got);
  }
  return pcm;
}

TEST(MemoryStream, OpenRefusesWhatItCannotRead) {
  const uint8_t bytes[4] = {1, 2, 3, 4};
  struct sCase {
    const char* what;
    const void* bytes;
    int32_t size;
    int mode;
    int result;
  };
  // A null pointer passes only with a size of zero. The last two rows borrow modes of sFileStream,
  // which a stream over read-only bytes has to refuse.
  const sCase cases[] = {
      {"random", bytes, 4, sMemoryStream::kRandomRead, 0},
      {"sequential", bytes, 4, sMemoryStream::kSequentialRead, 0},
      {"empty without bytes", nullptr, 0, sMemoryStream::kRandomRead, 0},
      {"size without bytes", nullptr, 4, sMemoryStream::kRandomRead, -1},
      {"negative size", bytes, -1, sMemoryStream::kRandomRead, -1},
      {"append", bytes, 4, sFileStream::kAppend, -1},
      {"read-write", bytes, 4, sFileStream::kRandomReadWrite, -1},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    sMemoryStream s;
    EXPECT_EQ(s.Open(c.bytes, c.size, c.mode), c.result);
    EXPECT_EQ((s.Flags() & kStreamOpen) != 0, c.result == 0);
    // A refused open must leave nothing readable, not even for a read that only skips.
    if (c.result != 0) { EXPECT_EQ(s.Read(nullptr, 1), 0); }
  }
}

TEST(MemoryStream, RandomReadSeeksPeeksAndEndsWithAShortRead) {
  const std::vector<uint8_t> bytes = Counting(1000);
  sMemoryStream s;
  ASSERT_EQ(s.Open(bytes.data(), 1000, sMemoryStream::kRandomRead), 0);
  EXPECT_EQ(s.Flags(), kStreamOpen | kStreamReadable | kStreamRandomAccess);
  EXPECT_EQ(s.Control(kControlLength), 1000);

  uint8_t buffer[1000] = {};
  ASSERT_EQ(s.Read(buffer, 10), 10);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), Counting(10));
  EXPECT_EQ(s.Seek(700), 700);
  EXPECT_EQ(s.Peek(buffer, 2), 2);
  // 700 is 2 * 256 + 188, so the byte here is 188.
  EXPECT_EQ(buffer[0], uint8_t(700));
  EXPECT_EQ(s.Control(kControlPosition), 700);
  // Bytes 700 and 701 are 0xBC and 0xBD, so the big-endian value is 0xBCBD. It also shows that the
  // peek consumed nothing.
  EXPECT_EQ(ReadU16BE(s), uint32_t(uint8_t(700)) << 8 | uint8_t(701));
  EXPECT_EQ(s.SeekFromEnd(-3), 997);
  EXPECT_EQ(s.Control(kControlTakeShortRead), 0);
  // From 997 only bytes 997, 998 and 999 are left, so 3 of the 8 arrive and the short-read flag
  // goes up.
  EXPECT_EQ(s.Read(buffer, 8), 3);
  EXPECT_EQ(buffer[2], uint8_t(999));
  EXPECT_EQ(s.Control(kControlTakeShortRead), 1);
  EXPECT_EQ(s.Control(kControlInputDone), 1);
  // The end itself is a place to stand; beyond it there is none.
  EXPECT_EQ(s.Seek(1), 1);
  EXPECT_EQ(s.Seek(1000), 1000);
  EXPECT_EQ(s.Control(kControlAtEnd), 1);
  EXPECT_EQ(s.Seek(5000), 1000);
  EXPECT_EQ(s.Read(buffer, 1), 0);
  // Back to the start after the end, and everything in one read.
  EXPECT_EQ(s.Seek(0), 0);
  EXPECT_EQ(s.Read(buffer, 1000), 1000);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 1000), bytes);
}

TEST(MemoryStream, SequentialReadGoesForwardOnly) {
  const std::vector<uint8_t> bytes = Counting(300);
  sMemoryStream s;
  ASSERT_EQ(s.Open(bytes.data(), 300, sMemoryStream::kSequentialRead), 0);
  EXPECT_EQ(s.Flags(), kStreamOpen | kStreamReadable);
  uint8_t buffer[300];
  ASSERT_EQ(s.Read(buffer, 100), 100);
  EXPECT_EQ(s.Seek(10), 100);  // stays put
  EXPECT_EQ(PeekU8(s), 100u);
  // A null buffer skips: 100 + 150 puts the stream at 250, the value the next byte shows.
  EXPECT_EQ(s.Read(nullptr, 150), 150);
  EXPECT_EQ(ReadU8(s), 250u);
  // Bytes 251 to 299 remain, which makes 49. The last one is 299 - 256 = 43.
  EXPECT_EQ(s.Read(buffer, 100), 49);
  EXPECT_EQ(buffer[48], uint8_t(299));
  EXPECT_EQ(s.Control(kControlInputDone), 1);
}

TEST(MemoryStream, ReopeningForgetsTheOldBytesAndCloseLetsThemGo) {
  const std::vector<uint8_t> first = Counting(50), second = {7, 8, 9};
  sMemoryStream s;
  ASSERT_EQ(s.Open(first.data(), 50, sMemoryStream::kRandomRead), 0);
  // Moves off the start, so that position 0 after the second open can only come from the reset.
  // That open is made without a Close in between.
  EXPECT_EQ(s.Read(nullptr, 20), 20);
  ASSERT_EQ(s.Open(second.data(), 3, sMemoryStream::kRandomRead), 0);
  EXPECT_EQ(s.Control(kControlPosition), 0);
  EXPECT_EQ(s.Control(kControlLength), 3);
  EXPECT_EQ(ReadU8(s), 7u);
  EXPECT_EQ(s.Close(), 0);
  EXPECT_EQ(s.Flags(), 0u);
  uint8_t byte = 0;
  EXPECT_EQ(s.Read(&byte, 1), 0);
}

// The decoder sees the same stream either way, random or sequential, and seeks alike.
TEST(MemoryStream, DecodesAsTheSameBytesOnDisk) {
  const std::vector<uint8_t> bytes = ReadFileBytes(kMusic);
  // Stops here when the asset is absent or cut, before two empty decodes could compare as equal.
  ASSERT_GT(bytes.size(), 100000u) << kMusic;
  constexpr size_t kLimit = 2 << 20;

  sFileStream file;
  ASSERT_EQ(file.Open(kMusic.c_str(), sFileStream::kRandomRead), 0);
  int fileRate = 0, fileStereo = 0;
  const std::vector<uint8_t> fromFile = Decode(file, kLimit, fileRate, fileStereo);
  // Rules out a failed decode and guarantees enough reference data for the seek below, which needs
  // 1048576 + 4096 of these 2097152 bytes.
  ASSERT_GE(fromFile.size(), kLimit);

  for (int mode : {sMemoryStream::kRandomRead, sMemoryStream::kSequentialRead}) {
    SCOPED_TRACE(mode);
    sMemoryStream memory;
    ASSERT_EQ(memory.Open(bytes.data(), int32_t(bytes.size()), mode), 0);
    int rate = 0, stereo = 0;
    const std::vector<uint8_t> fromMemory = Decode(memory, kLimit, rate, stereo);
    EXPECT_EQ(rate, fileRate);
    EXPECT_EQ(stereo, fileStereo);
    EXPECT_TRUE(fromMemory == fromFile);
  }

  // Seeking into the decoded stream lands on the same samples.
  sMemoryStream memory;
  ASSERT_EQ(memory.Open(bytes.data(), int32_t(bytes.size()), sMemoryStream::kRandomRead), 0);
  // Declared after its input, so it is destroyed first, while memory still exists.
  sMpegStream mp3;
  ASSERT_EQ(mp3.Open(&memory, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream),
            0);
  // The target counts decoded bytes, not bytes of the MP3. 1048576 is a multiple of 4, so it falls
  // on a whole 16-bit sample in mono and in stereo.
  const int32_t target = 1 << 20;
  ASSERT_EQ(mp3.Seek(target), target);
  std::vector<uint8_t> piece(4096);
  ASSERT_EQ(mp3.Read(piece.data(), 4096), 4096);
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), fromFile.begin() + target));
}

}  // namespace
