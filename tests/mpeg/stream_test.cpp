// sMpegStream as a stream: opening and the output format, tags, sequential input, reading,
// peeking, seeking with pre-roll, the tail block, skipped frames and the control codes.
#include <gtest/gtest.h>

#include <thread>

#include "mpeg_frame_builder.h"
#include "mpeg_test_support.h"

namespace {

std::string Fixture(const char* name) {
  return std::string(VARNELLE_SOURCE_DIR) + "/tests/mpeg/fixtures/" + name;
}

// Returns count identical frames back to back, with any layer other than 3 and 2 built as Layer I.
// Tests join results of several calls to make streams whose format changes at a known frame and
// byte offset.
std::vector<uint8_t> Frames(const sHeaderFields& h, int count) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; i++) {
    if (h.layer == 3) {
      Append(bytes, BuildSilentLayer3(h));
    } else if (h.layer == 2) {
      sLayer2Frame f;
      f.header = h;
      // The bit allocation table has to suit the version in the header: index 0 is MPEG-1 and
      // takes table A, and the lower sampling rate versions take the LSF table.
      f.table = h.VersionIndex() ? kLayer2TableLsf : kLayer2TableA;
      Append(bytes, BuildLayer2(f));
    } else {
      sLayer1Frame f;
      f.header = h;
      Append(bytes, BuildLayer1(f));
    }
  }
  return bytes;
}

// Everything a stream over bytes delivers, opened with the given output settings.
struct sOpened {
  // If Open fails, only result is set by it for the tests to check; length stays 0 and pcm stays
  // empty because nothing is read.
  int result = -1, rate = 0, stereo = 0;
  int32_t length = 0;
  std::vector<uint8_t> pcm;
};

sOpened OpenAndRead(const std::vector<uint8_t>& bytes, int pcm16, int downsample, int channels,
                    bool random = true) {
  // The input is declared before the decoder, so it is destroyed after it and outlives the use the
  // decoder makes of it.
  sCountingStream input(bytes, random);
  sMpegStream mpeg;
  sOpened o;
  o.result = mpeg.Open(&input, &o.rate, &o.stereo, pcm16, downsample, channels);
  if (o.result == 0) {
    // The length is taken before any reading, so it is what a caller sees right after opening. For
    // input without random access it is 0.
    o.length = mpeg.Control(kControlLength);
    o.pcm = ReadToEnd(mpeg, 1 << 20);
  }
  return o;
}

// The same in 16-bit PCM, at the stream's own rate and channels.
sOpened OpenAndRead(const std::vector<uint8_t>& bytes, bool random = true) {
  // A call with one or two arguments lands here, since the longer overload needs at least four.
  // The second argument is then the random access switch, not a sample format.
  return OpenAndRead(bytes, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream, random);
}

TEST(MpegStream, OpenGivesTheOutputFormat) {
  // One stream and its output settings, followed by what Open and the reads must give. blockBytes
  // is the size of one decoded block: 1152 sample times at full rate, times the output channels,
  // times the bytes per sample. Stereo 16-bit gives 1152 * 2 * 2 = 4608, floats double that, and
  // mono or half rate halves it.
  struct sCase {
    const char* what;
    sHeaderFields header;
    int pcm16, downsample, channels;
    int rate, stereo, blockBytes;
  };
  const sHeaderFields l3_44 = {kMpeg1Bits, 3, false, 9, 0, 0, 0, 0};
  const sHeaderFields l3_22 = {kMpeg2Bits, 3, false, 8, 0, 0, 0, 0};
  const sHeaderFields mono48 = {kMpeg1Bits, 3, false, 5, 1, 0, 3, 0};
  const sHeaderFields l3_8 = {kMpeg25Bits, 3, false, 4, 2, 0, 0, 0};
  const sHeaderFields l2_48 = {kMpeg1Bits, 2, false, 10, 1, 0, 0, 0};
  const sHeaderFields l1_32 = {kMpeg1Bits, 1, false, 6, 2, 0, 3, 0};
  // Rates that do not divide evenly are cut down to a whole number: 22050 / 4 = 5512.5 is reported
  // as 5512. A quarter of the samples leaves 288 * 2 * 2 = 1152 bytes in a block.
  const sCase cases[] = {
      {"MPEG-1 44.1 kHz stereo", l3_44, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream, 44100, 1,
       4608},
      {"the same at half rate", l3_44, kMpegPcm16, kMpegHalfRate, kMpegChannelsAsStream, 22050, 1,
       2304},
      {"the same in floats", l3_44, kMpegFloat32, kMpegFullRate, kMpegChannelsAsStream, 44100, 1,
       9216},
      {"stereo mixed to mono", l3_44, kMpegPcm16, kMpegFullRate, kMpegChannelsMono, 44100, 0, 2304},
      {"MPEG-2 22.05 kHz", l3_22, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream, 22050, 1, 4608},
      {"the same at a quarter", l3_22, kMpegPcm16, kMpegQuarterRate, kMpegChannelsAsStream, 5512, 1,
       1152},
      {"mono to both channels", mono48, kMpegPcm16, kMpegFullRate, kMpegChannelsStereo, 48000, 1,
       4608},
      {"mono as the mono mix twice", mono48, kMpegPcm16, kMpegFullRate, kMpegChannelsMonoInBoth,
       48000, 1, 4608},
      {"MPEG-2.5 8 kHz", l3_8, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream, 8000, 1, 4608},
      {"Layer II 48 kHz", l2_48, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream, 48000, 1, 4608},
      {"Layer I 32 kHz mono", l1_32, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream, 32000, 0,
       2304},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int frames = c.header.layer == 1 ? 6 : 4;  // two blocks' worth
    const sOpened o = OpenAndRead(Frames(c.header, frames), c.pcm16, c.downsample, c.channels);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.rate, c.rate);
    EXPECT_EQ(o.stereo, c.stereo);
    const int blocks = c.header.layer == 3 && c.header.VersionIndex() ? frames / 2
                       : c.header.layer == 1                          ? frames / 3
                                                                      : frames;
    // The frames' blocks and the tail.
    EXPECT_EQ(o.pcm.size(), size_t(blocks + 1) * c.blockBytes);
    // The reported length leaves the tail out. Four MPEG-1 Layer III frames in 16-bit stereo
    // report 4 * 4608 = 18432 bytes, while reading to the end delivers 5 * 4608 = 23040.
    EXPECT_EQ(o.length, blocks * c.blockBytes);
  }
}

TEST(MpegStream, ChannelsOutsideTheFourChoicesAreRefused) {
  const std::vector<uint8_t> bytes = Frames({kMpeg1Bits, 3, false, 9, 0, 0, 0, 0}, 2);
  for (int channels : {3, -1, 4, -3})
    EXPECT_EQ(OpenAndRead(bytes, kMpegPcm16, kMpegFullRate, channels).result, -1) << channels;
  // The same bytes open with a permitted value, so the refusals above come from the channels
  // argument and not from the stream.
  EXPECT_EQ(OpenAndRead(bytes, kMpegPcm16, kMpegFullRate, kMpegChannelsStereo).result, 0);
}

TEST(MpegStream, StreamsThatStartWithoutAFrameAreRefused) {
  const std::vector<uint8_t> good = Frames({kMpeg1Bits, 3, false, 9, 0, 0, 0, 0}, 3);
  // One stray byte before otherwise good frames is enough for a refusal: without a tag, Open
  // expects the first frame at the very first byte and does not search for it.
  std::vector<uint8_t> shifted = {0};
  Append(shifted, good);
  EXPECT_EQ(OpenAndRead(shifted).result, -1);
  // The fourth header value is the bitrate index. Index 0 means free format, where the header does
  // not tell the frame's length.
  EXPECT_EQ(OpenAndRead(Frames({kMpeg1Bits, 3, false, 0, 0, 0, 0, 0}, 3)).result, -1)
      << "free format";
  EXPECT_EQ(OpenAndRead(Id3v2Tag(3, std::vector<uint8_t>(100, 0))).result, -1) << "a tag alone";
  EXPECT_EQ(OpenAndRead({}).result, -1) << "nothing";
  // The header combines a version and a layer that do not go together, as MPEG-2.5 covers Layer
  // III alone.
  sHeaderFields layer1 = {kMpeg25Bits, 1, false, 4, 0, 0, 0, 0};
  EXPECT_EQ(OpenAndRead(Frames(layer1, 3)).result, -1) << "MPEG-2.5 Layer I";
}

TEST(MpegStream, TagsAreSkippedByTheirDeclaredSize) {
  const std::vector<uint8_t> stream = ReadFileBytes(Fixture("tone44-stereo.mp3"));
  ASSERT_FALSE(stream.empty());
  const sOpened plain = OpenAndRead(stream);
  ASSERT_EQ(plain.result, 0);
  // A cover picture in the tag holds what looks like frame sync.
  const std::vector<uint8_t> picture = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',
                                        'F',  'I',  'F',  0xFF, 0xFB, 0x90, 0x64};
  // The body is 3000 filler bytes with the picture's 14 put in at offset 100. A search for sync
  // inside the tag would stop there, so the audio is found reliably only by stepping over the size
  // the tag declares.
  std::vector<uint8_t> body(3000, 0x20);
  body.insert(body.begin() + 100, picture.begin(), picture.end());
  struct sTag {
    int major;
    bool footer;
  };
  // A footer exists only from ID3v2.4 on, so that version is tried with and without one. The
  // footer's bytes come on top of the tag and must be stepped over too.
  for (const sTag tag : {sTag{2, false}, sTag{3, false}, sTag{4, false}, sTag{4, true}})
    for (bool random : {true, false}) {
      SCOPED_TRACE("ID3v2." + std::to_string(tag.major) + (tag.footer ? " with footer" : "") +
                   (random ? "" : " as a pipe"));
      std::vector<uint8_t> tagged = Id3v2Tag(tag.major, body, tag.footer);
      Append(tagged, stream);
      const sOpened o = OpenAndRead(tagged, random);
      ASSERT_EQ(o.result, 0);
      // Byte-for-byte equality shows that decoding began at the same frame as without the tag,
      // with nothing lost or added in front.
      EXPECT_EQ(o.pcm, plain.pcm);
      // The length must not count the tag's bytes as audio. It is compared for random access
      // alone, because a pipe reports 0.
      if (random) { EXPECT_EQ(o.length, plain.length); }
    }
}

TEST(MpegStream, SequentialInputDecodesEveryFrame) {
  const std::vector<uint8_t> stream = ReadFileBytes(Fixture("tone44-stereo.mp3"));
  sCountingStream input(stream, false);
  sMpegStream mpeg;
  int rate, stereo;
  ASSERT_EQ(mpeg.Open(&input, &rate, &stereo, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream), 0);
  EXPECT_EQ(mpeg.Flags() & kStreamRandomAccess, 0u);
  // Without random access the decoder gives 0 for the length, meaning unknown, although the stream
  // does hold audio.
  EXPECT_EQ(mpeg.Control(kControlLength), 0);
  std::vector<uint8_t> first(1000);
  ASSERT_EQ(mpeg.Read(first.data(), 1000), 1000);
  // The refused seek returns the unchanged position, 1000, rather than an error code. The reading
  // below goes on from there, which the comparison with a whole decode confirms.
  EXPECT_EQ(mpeg.Seek(0), 1000) << "a sequential stream does not seek";
  std::vector<uint8_t> pcm = first;
  const std::vector<uint8_t> rest = ReadToEnd(mpeg);
  pcm.insert(pcm.end(), rest.begin(), rest.end());
  // The 1000 bytes and the rest, joined, must equal a random access decode, so the way the input
  // is fetched has no influence on the samples.
  EXPECT_EQ(pcm, OpenAndRead(stream).pcm);
  EXPECT_EQ(mpeg.Control(kControlInputDone), 1);
}

// The fixture decoded once, whole, as the reference for partial reads and seeks.
struct MpegFixture : ::testing::Test {
  // The compressed bytes, kept for the whole test because input and further streams in the tests
  // read from them.
  std::vector<uint8_t> stream;
  // The complete output including the tail block, made by a separate decoder so that mpeg itself
  // is still at position 0 when a test begins.
  std::vector<uint8_t> whole;
  // Owned by the fixture. It starts as null because gtest runs TearDown even when SetUp stops
  // early, and deleting null does nothing.
  sCountingStream* input = nullptr;
  sMpegStream mpeg;
  int rate = 0, stereo = 0;
  // Bytes in a block of 16-bit stereo at full rate: 1152 * 2 * 2.
  static constexpr int kBlock = 4608;

  void SetUp() override {
    stream = ReadFileBytes(Fixture("tone44-stereo.mp3"));
    ASSERT_FALSE(stream.empty());
    whole = OpenAndRead(stream).pcm;
    input = new sCountingStream(stream, true);
    ASSERT_EQ(mpeg.Open(input, &rate, &stereo, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream),
              0);
  }
  void TearDown() override {
    // The decoder is closed before its input is deleted. As a member it is destroyed only after
    // TearDown, so without this it would still hold a pointer to a deleted input.
    mpeg.Close();
    delete input;
  }
  // Seeks and reads in one step. The vector is cut to the count Read returned, with a negative
  // result taken as 0, so a short read shows up as a difference in size when it is compared with
  // Whole.
  std::vector<uint8_t> ReadAt(int32_t position, int count) {
    EXPECT_EQ(mpeg.Seek(position), position);
    std::vector<uint8_t> got(count);
    got.resize(std::max(0, mpeg.Read(got.data(), count)));
    return got;
  }
  // The matching piece of the reference, cut off at its end. The position itself must lie within
  // the reference, since only the end is limited.
  std::vector<uint8_t> Whole(int32_t position, int count) const {
    return std::vector<uint8_t>(whole.begin() + position,
                                whole.begin() + std::min<size_t>(position + count, whole.size()));
  }
};

TEST_F(MpegFixture, ReadsGiveTheSameBytesWhateverTheirSize) {
  // The sizes cover a single byte, a piece that does not divide a block (four of 1000 leave 608
  // bytes, so the fifth crosses into the next block), exactly one block, and 13841 bytes, which is
  // three blocks and a part.
  for (int piece : {1, 1000, kBlock, 3 * kBlock + 17}) {
    sCountingStream again(stream, true);
    sMpegStream other;
    // Null is accepted for the rate and the stereo flag when the caller has no use for them.
    ASSERT_EQ(
        other.Open(&again, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream), 0);
    std::vector<uint8_t> pcm;
    if (piece == 1) {  // a byte at a time through the first blocks only
      // These 9221 bytes cross two block boundaries and end five bytes into the third block,
      // enough to test the hand-over without the cost of reading the whole stream this way.
      for (int i = 0; i < 2 * kBlock + 5; i++) pcm.push_back(uint8_t(ReadU8(other)));
      EXPECT_EQ(pcm, Whole(0, 2 * kBlock + 5));
      continue;
    }
    EXPECT_EQ(ReadToEnd(other, piece), whole) << "pieces of " << piece;
  }
}

// The lengths of the frames of a stream of MPEG-1 Layer III frames, from their headers.
std::vector<size_t> FrameLengths(const std::vector<uint8_t>& stream) {
  // Walks from header to header and stops at the first byte that is not 0xFF or when fewer than
  // four bytes remain. It advances by the computed length alone, so each header must give a length
  // above 0.
  std::vector<size_t> lengths;
  for (size_t at = 0; at + 4 <= stream.size() && stream[at] == 0xFF;) {
    // The third header byte holds the bitrate index in its top four bits, the rate index in bits 2
    // and 3 and the padding flag in bit 1. For 0x92 that is bitrate index 9, rate index 0 and one
    // byte of padding.
    const int kbps = kMpegBitrates[0][2][stream[at + 2] >> 4];
    const int rate = kMpegBaseRates[(stream[at + 2] >> 2) & 3];
    lengths.push_back(MpegFrameBytes(kMpeg1, kMpegLayer3, kbps, rate, (stream[at + 2] >> 1) & 1));
    at += lengths.back();
  }
  return lengths;
}

TEST_F(MpegFixture, NStreamFramesGiveNPlusOneBlocksEndingInTheTail) {
  const std::vector<size_t> lengths = FrameLengths(stream);
  EXPECT_EQ(whole.size(), (lengths.size() + 1) * kBlock);
  // Cut in the middle of the sound, the stream's last block is the last granule's overlap,
  // fading through the filter bank into silence.
  const int kept = 40;
  size_t bytes = 0;
  // Padding makes frame lengths vary, so the cut is placed by adding the real lengths; it then
  // falls exactly between two frames.
  for (int i = 0; i < kept; i++) bytes += lengths[i];
  const std::vector<uint8_t> cut(stream.begin(), stream.begin() + bytes);
  const std::vector<uint8_t> pcm = OpenAndRead(cut).pcm;
  ASSERT_EQ(pcm.size(), size_t(kept + 1) * kBlock);
  // Except for the tail, the shortened stream must match the whole decode: ending early changes
  // nothing in the blocks already delivered.
  EXPECT_EQ(std::vector<uint8_t>(pcm.begin(), pcm.end() - kBlock), Whole(0, kept * kBlock));
  const std::vector<int16_t> tail = AsShorts(std::vector<uint8_t>(pcm.end() - kBlock, pcm.end()));
  int loud = 0;
  // The first 1152 shorts are 576 stereo sample pairs, the half of the block that one granule's
  // overlap reaches. More than 100 of them must exceed 8 in size, so the tail holds real sound.
  for (int i = 0; i < 1152; i++) loud += std::abs(tail[i]) > 8;
  EXPECT_GT(loud, 100);
  // The last 128 shorts, 64 stereo pairs, must be exactly 0: by then the filter bank's history has
  // run out.
  for (size_t i = tail.size() - 128; i < tail.size(); i++) ASSERT_EQ(tail[i], 0) << i;

  // One block more than the stream can fill, so a single Read runs over the end and has to return
  // the smaller count.
  std::vector<uint8_t> buffer(whole.size() + kBlock);
  EXPECT_EQ(mpeg.Control(kControlAtEnd), 0);
  EXPECT_EQ(mpeg.Read(buffer.data(), int(buffer.size())), int(whole.size()));
  EXPECT_EQ(mpeg.Control(kControlAtEnd), 1);
  EXPECT_EQ(mpeg.Control(kControlInputDone), 1);
  // Reading on at the end gives 0 bytes, not an error.
  EXPECT_EQ(mpeg.Read(buffer.data(), 10), 0);
}

TEST_F(MpegFixture, PeekNeverLooksPastTheCurrentBlock) {
  std::vector<uint8_t> peeked(3 * kBlock);
  ASSERT_EQ(mpeg.Read(peeked.data(), 100), 100);
  // A random-access stream peeks by reading and seeking back, so use the device peek of a
  // pipe, which is the decoder's own.
  sCountingStream pipe(stream, false);
  sMpegStream sequential;
  ASSERT_EQ(
      sequential.Open(&pipe, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream),
      0);
  ASSERT_EQ(sequential.Read(peeked.data(), 100), 100);
  // The request is for 13824 bytes, but 100 of the block's 4608 are used up, so the peek returns
  // 4508.
  EXPECT_EQ(sequential.Peek(peeked.data(), 3 * kBlock), kBlock - 100);
  peeked.resize(kBlock - 100);
  EXPECT_EQ(peeked, Whole(100, kBlock - 100));
  std::vector<uint8_t> rest(kBlock - 100);
  // Reading the same range after the peek must return the same bytes, which shows that peeking
  // does not move the position. It also brings the stream exactly to the block's end for the next
  // check.
  ASSERT_EQ(sequential.Read(rest.data(), kBlock - 100), kBlock - 100);
  EXPECT_EQ(rest, peeked);
  // At a block's end the peek decodes the next block, and again gives no more than it.
  std::vector<uint8_t> next(2 * kBlock);
  EXPECT_EQ(sequential.Peek(next.data(), 2 * kBlock), kBlock);
  next.resize(kBlock);
  EXPECT_EQ(next, Whole(kBlock, kBlock));
}

TEST_F(MpegFixture, SeekInsideTheBlockInHandOnlyMovesTheOffset) {
  // Open has already decoded the first block, so the count taken here covers all the input that
  // the reads below need.
  const size_t reads = input->deviceReads;
  EXPECT_EQ(ReadAt(100, 500), Whole(100, 500));
  // Ends at 4000 + 608 = 4608, the block's last byte. One byte more would call for the next block
  // and could touch the input.
  EXPECT_EQ(ReadAt(4000, 608), Whole(4000, 608));
  EXPECT_EQ(ReadAt(7, 10), Whole(7, 10));
  EXPECT_EQ(input->deviceReads, reads);
}

TEST_F(MpegFixture, SeeksLandOnTheSampleWithTheReservoirPrimed) {
  // This count includes the tail block. Five blocks before the end, a read of three blocks
  // therefore still stays inside the reference.
  const int32_t blocks = int32_t(whole.size()) / kBlock;
  // The order jumps forward and back, so the state left by one seek is never the right one for the
  // next. Offsets need not fall on a stereo pair: 1234 = 308 * 4 + 2 starts at a right-hand
  // sample, and 3 * kBlock - 2 is the last sample before a boundary.
  const int32_t targets[] = {10 * kBlock,           10 * kBlock + 1234, kBlock,
                             2 * kBlock + 4,        5 * kBlock,         30 * kBlock + 2,
                             (blocks - 5) * kBlock, 3 * kBlock - 2,     20 * kBlock};
  for (int32_t target : targets) {
    SCOPED_TRACE(target);
    // A Layer III frame may keep part of its data in earlier frames, and its output overlaps with
    // the granule before. A seek must decode some frames ahead of the target to have both. Three
    // blocks are compared so that wrong state also shows in the blocks after the landing.
    EXPECT_EQ(ReadAt(target, 3 * kBlock), Whole(target, 3 * kBlock));
  }
  // After reads that went straight into the caller's buffer, the block in hand is not the one
  // read last: a seek back into that one must decode it again.
  std::vector<uint8_t> two(2 * kBlock);
  ASSERT_EQ(mpeg.Seek(4 * kBlock), 4 * kBlock);
  ASSERT_EQ(mpeg.Read(two.data(), 2 * kBlock), 2 * kBlock);
  // Block 5 was the last one read above, and the position now stands at the start of block 6, so
  // this is a short step back.
  EXPECT_EQ(ReadAt(5 * kBlock + 10, 100), Whole(5 * kBlock + 10, 100));
}

TEST_F(MpegFixture, SeekToTheStartBeginsFromClearedState) {
  std::vector<uint8_t> skip(7 * kBlock + 3);
  // Stops at 7 * 4608 + 3, three bytes into a block, so there is old overlap and filter history
  // for the seek to clear.
  ASSERT_EQ(mpeg.Read(skip.data(), int(skip.size())), int(skip.size()));
  EXPECT_EQ(mpeg.Seek(0), 0);
  // The first block has no sound before it. Any state kept from block 7 would change its samples
  // and break the exact match.
  EXPECT_EQ(ReadToEnd(mpeg), whole);
}

TEST_F(MpegFixture, SeeksAreClampedToTheEstimatedLength) {
  const int32_t length = mpeg.Control(kControlLength);
  // Seek returns the position it really reached, so a caller learns of the clamping from the
  // result and not from an error.
  EXPECT_EQ(mpeg.Seek(length + 100000), length);
  EXPECT_EQ(mpeg.Seek(-5), 0);
}

TEST_F(MpegFixture, GainControlsShapeTheNextBlocks) {
  const float half = 0.5f;
  sCountingStream a(stream, true), b(stream, true);
  sMpegStream gained, lined;
  ASSERT_EQ(gained.Open(&a, nullptr, nullptr, kMpegFloat32, kMpegFullRate, kMpegChannelsAsStream),
            0);
  ASSERT_EQ(lined.Open(&b, nullptr, nullptr, kMpegFloat32, kMpegFullRate, kMpegChannelsAsStream),
            0);
  // A gain of one half on each of the 576 frequency lines has to sound like one overall gain of
  // one half. The two streams reach the same result by different routes.
  std::vector<float> gains(576, half);
  gained.Control(kMpegSetGain, const_cast<float*>(&half), 0);
  lined.Control(kMpegSetLineGains, gains.data(), 0);
  // The block decoded at open is not redone; the ones after it take the new settings, and from
  // the second on nothing of the old settings is left in the filter state.
  std::vector<uint8_t> skip(2 * kMpegLargestBlockBytes);
  gained.Read(skip.data(), int(skip.size()));
  lined.Read(skip.data(), int(skip.size()));
  const sDifference d = CompareFloats(AsFloats(ReadToEnd(gained)), AsFloats(ReadToEnd(lined)));
  // Guards the next check, which would pass just as well if hardly any samples had been compared.
  EXPECT_GT(d.compared, 10000u);
  // The gains are applied at different stages, so rounding may differ a little and the match is
  // not asked to be exact.
  EXPECT_LT(d.maximum, 0.05);

  // Subband gains end the line gains; neutral values switch each off.
  sCountingStream c(stream, true);
  sMpegStream reset;
  ASSERT_EQ(reset.Open(&c, nullptr, nullptr, kMpegFloat32, kMpegFullRate, kMpegChannelsAsStream),
            0);
  std::vector<float> ones(576, 1.0f);
  // The band gains are set last and are all 1. If the line gains of one half stayed in force
  // beside them, the output would differ from the plain decode below.
  reset.Control(kMpegSetLineGains, gains.data(), 0);
  reset.Control(kMpegSetBandGains, ones.data(), 0);
  EXPECT_EQ(AsFloats(ReadToEnd(reset)),
            AsFloats(OpenAndRead(stream, kMpegFloat32, kMpegFullRate, kMpegChannelsAsStream).pcm));
}

// A lone frame of another version, layer or rate is taken for damage and skipped, as are
// frames of the other mono/stereo class; two in a row are a stream of another format, at
// which the output ends, and the read-out says where.
TEST(MpegStream, FramesOfAnotherKindAreSkippedAndAnotherFormatEndsTheOutput) {
  const sHeaderFields l2_44 = {kMpeg1Bits, 2, false, 11, 0, 0, 0, 0};
  sHeaderFields l2_48 = l2_44;
  l2_48.rateIndex = 1;
  const sHeaderFields l3_44 = {kMpeg1Bits, 3, false, 9, 0, 0, 0, 0};
  const sHeaderFields mono = {kMpeg1Bits, 2, false, 11, 0, 0, 3, 0};
  // Nine frames, of which five belong to the stream. The 48 kHz frame and the Layer III frame are
  // neighbours but not of one format, so they do not count as two in a row. The two mono frames do
  // match each other, yet are still skipped as the other mono/stereo class.
  std::vector<uint8_t> skipped = Frames(l2_44, 3);
  Append(skipped, Frames(l2_48, 1));
  Append(skipped, Frames(l3_44, 1));
  Append(skipped, Frames(mono, 2));
  Append(skipped, Frames(l2_44, 2));
  const sOpened o = OpenAndRead(skipped);
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(o.pcm.size(), size_t(5 + 1) * 4608);

  // Three runs of 3, 2 and 2 frames, so the output ends twice at a change of format and once at
  // the end of the input.
  std::vector<uint8_t> changing = Frames(l2_44, 3);
  Append(changing, Frames(l2_48, 2));
  Append(changing, Frames(l2_44, 2));
  for (const bool random : {true, false}) {
    SCOPED_TRACE(random ? "random access" : "a pipe");
    sCountingStream input(changing, random);
    sMpegStream mpeg;
    ASSERT_EQ(mpeg.Open(&input, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream),
              0);
    sMpegFormatChange change = {};
    EXPECT_EQ(mpeg.Control(kMpegFormatChange, &change, 0), 0) << "not before the end";
    EXPECT_EQ(ReadToEnd(mpeg).size(), size_t(3 + 1) * 4608) << "the first frames and the tail";
    ASSERT_EQ(mpeg.Control(kMpegFormatChange, &change, 0), 1);
    // Frames count from 0, so index 3 is the first frame of the new format.
    EXPECT_EQ(change.frame, 3);
    // Counted in sample times, not bytes: three blocks and the tail make 4 * 1152 = 4608.
    EXPECT_EQ(change.outputEnd, 4 * 1152);
    // The byte offset of the first 48 kHz frame, which is the total size of the three frames
    // before it.
    EXPECT_EQ(change.inputOffset, int64_t(Frames(l2_44, 3).size()));
    EXPECT_EQ(change.rate, 48000);
    EXPECT_EQ(change.channels, 2);
    EXPECT_EQ(change.layer, 2);
    EXPECT_EQ(change.version, 0);
    // Going on: the 48 kHz frames, then another change back.
    ASSERT_EQ(mpeg.Control(kMpegContinueFormat, nullptr, 0), 0);
    EXPECT_EQ(mpeg.StreamRate(), 48000);
    EXPECT_EQ(mpeg.OutputRate(), 48000);
    // Continuing clears the change, so the same query reports nothing until the next one is
    // reached.
    EXPECT_EQ(mpeg.Control(kMpegFormatChange, &change, 0), 0);
    // Each run of one format ends in its own tail, so two frames give three blocks.
    EXPECT_EQ(ReadToEnd(mpeg).size(), size_t(2 + 1) * 4608);
    ASSERT_EQ(mpeg.Control(kMpegFormatChange, &change, 0), 1);
    // The index goes on counting from the start of the input across the change: 3 + 2 = 5.
    EXPECT_EQ(change.frame, 5);
    EXPECT_EQ(change.rate, 44100);
    ASSERT_EQ(mpeg.Control(kMpegContinueFormat, nullptr, 0), 0);
    EXPECT_EQ(mpeg.OutputRate(), 44100);
    EXPECT_EQ(ReadToEnd(mpeg).size(), size_t(2 + 1) * 4608);
    EXPECT_EQ(mpeg.Control(kMpegFormatChange, &change, 0), 0) << "the input's end is no change";
    // With no change waiting there is nothing to continue, and the call fails with -1. The stream
    // stays at its end, as the next check shows.
    EXPECT_EQ(mpeg.Control(kMpegContinueFormat, nullptr, 0), -1);
    EXPECT_EQ(mpeg.Control(kControlAtEnd), 1);
  }
}

TEST(MpegStream, CrcWordsAreSkippedUnchecked) {
  sLayer2Frame f;
  f.header = {kMpeg1Bits, 2, false, 11, 0, 0, 0, 0};
  f.table = kLayer2TableB;
  for (int sb = 0; sb < 8; sb++)
    for (int c = 0; c < 2; c++) {
      f.code[c][sb] = 5;
      f.scale[c][sb][0] = f.scale[c][sb][1] = f.scale[c][sb][2] = 10 + sb;
      // The remainder keeps the sample codes between 0 and 30, and mixing in slot, triplet place,
      // band and channel makes them vary. The last one is (77 + 6 + 7 + 1) % 31 = 29.
      for (int g = 0; g < 12; g++)
        for (int k = 0; k < 3; k++) f.samples[g][c][sb][k] = (g * 7 + k * 3 + sb + c) % 31;
    }
  std::vector<uint8_t> plain, protectedFrames;
  for (int i = 0; i < 3; i++) Append(plain, BuildLayer2(f));
  // The check word sits between the header and the frame's data. If it were not stepped over, the
  // data would be read from the wrong bits and the outputs would differ.
  f.header.crc = true;
  for (int i = 0; i < 3; i++) Append(protectedFrames, BuildLayer2(f));
  const sOpened a = OpenAndRead(plain), b = OpenAndRead(protectedFrames);
  ASSERT_EQ(a.result, 0);
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(a.pcm, b.pcm);
  // Two silent outputs would be equal as well, so this makes sure there is sound to compare.
  EXPECT_NE(a.pcm, std::vector<uint8_t>(a.pcm.size(), 0));
}

TEST(MpegStream, ReopeningStartsAfresh) {
  const std::vector<uint8_t> l3 = ReadFileBytes(Fixture("tone44-stereo.mp3"));
  const std::vector<uint8_t> mono = ReadFileBytes(Fixture("tone22-mono.mp3"));
  // Both inputs are declared before the decoder and so outlive it, whichever of them it last had
  // open.
  sCountingStream a(l3, true), b(mono, true);
  sMpegStream mpeg;
  int rate, stereo;
  ASSERT_EQ(mpeg.Open(&a, &rate, &stereo, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream), 0);
  // 5000 bytes are more than one block, so the second Open meets a partly read block along with
  // overlap and filter history from the first stream. No Close comes between the two.
  std::vector<uint8_t> some(5000);
  mpeg.Read(some.data(), 5000);
  ASSERT_EQ(mpeg.Open(&b, &rate, &stereo, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream), 0);
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(stereo, 0);
  EXPECT_EQ(ReadToEnd(mpeg), OpenAndRead(mono).pcm);
  EXPECT_EQ(mpeg.Close(), 0);
  // A closed stream reports no abilities at all, random access included.
  EXPECT_EQ(mpeg.Flags(), 0u);
}

TEST(MpegStream, StreamsDecodeOnThreadsSideBySide) {
  // The tables are shared: streams opened and read on different threads at the same time give
  // what each gives alone.
  const std::vector<uint8_t> l3 = ReadFileBytes(Fixture("tone44-stereo.mp3"));
  const std::vector<uint8_t> mono = ReadFileBytes(Fixture("tone22-mono.mp3"));
  const std::vector<uint8_t> expected[2] = {
      OpenAndRead(l3).pcm, OpenAndRead(mono, kMpegFloat32, kMpegHalfRate, kMpegChannelsStereo).pcm};
  std::vector<uint8_t> got[4];
  std::vector<std::thread> threads;
  // The index is captured by value because the loop variable changes while the threads run. Each
  // thread writes its own element of got and only reads the input vectors, so the test needs no
  // lock.
  for (int i = 0; i < 4; i++)
    threads.emplace_back([&, i] {
      got[i] = i & 1 ? OpenAndRead(mono, kMpegFloat32, kMpegHalfRate, kMpegChannelsStereo).pcm
                     : OpenAndRead(l3).pcm;
    });
  // All threads must have finished before got is read, and a std::thread destroyed without being
  // joined would end the program.
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 4; i++) EXPECT_EQ(got[i], expected[i & 1]) << i;
}

}  // namespace
