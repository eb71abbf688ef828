// The C interface: its defaults and flags against the C++ stream set the same way, push mode in
// any pieces against a whole file, sample-exact seeks, info and tags, events and errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "audio/memory_stream.h"
#include "audio/mpeg.h"
#include "audio/varnelle_audio.h"
#include "tests/common/file_bytes.h"
#include "tests/common/run_program.h"

namespace {

namespace fs = std::filesystem;

// The path is built from the source directory set at compile time, so the tests find their inputs
// from any working directory. Whether the file exists is not checked here.
std::string Fixture(const char* name) {
  return std::string(VARNELLE_SOURCE_DIR) + "/tests/mpeg/fixtures/" + name;
}

// Tests that loop over this list compare with a reference decoded on the spot, so another file
// needs no expected values. It must decode to more than 1000 bytes, though, as the comparison with
// the program asserts.
const char* const kFixtures[] = {"tone44-stereo.mp3", "tone44-mono.mp3", "tone22-mono.mp3",
                                 "sweep44-vbr-crc.mp3"};

struct sDecoded {
  int result = VA_OK;  // the open's, or the read that ended the output
  // These are the values of the last block read, and stay 0 when nothing was read. After a format
  // change they describe only the newest part, while the bytes hold both.
  int rate = 0, channels = 0;
  std::vector<uint8_t> bytes;
};

// Reads to the end (format changes are passed, the new format's samples appended).
void Drain(va_decoder* d, sDecoded* out, size_t piece = 1000) {
  // The piece counts frames, not bytes. Eight bytes hold the largest frame asked for here, two
  // channels of 4-byte floats.
  std::vector<uint8_t> buffer(piece * 8);
  size_t got = 0;
  for (;;) {
    const int r = va_read(d, buffer.data(), piece, &got);
    if (r == VA_NEW_FORMAT) continue;
    if (r != VA_OK) {
      // In push mode VA_NEED_MORE also ends up here. Calling again with the same sDecoded appends
      // to its bytes and replaces the result, which is what DecodePushed relies on.
      out->result = r;
      return;
    }
    va_format f;
    // ASSERT_EQ returns from this function only, which is why it has to be void; the caller goes
    // on with the result it had before.
    ASSERT_EQ(va_get_format(d, &f), VA_OK);
    out->rate = f.rate, out->channels = f.channels;
    // The frame size is asked for after each block because a format change can alter it: 1000
    // frames of 16-bit stereo add 4000 bytes, of 16-bit mono 2000.
    out->bytes.insert(out->bytes.end(), buffer.begin(), buffer.begin() + got * f.bytes_per_frame);
  }
}

// The order of the members matters: the tests fill this by position, as in {VA_DEFAULTS,
// VA_FLOAT}. The channels value is also an index into a table in DecodeCpp.
struct sSettings {
  unsigned flags = VA_DEFAULTS;
  int encoding = VA_INT16, rate = VA_FULL_RATE, channels = VA_CHANNELS_AS_STREAM;
};

// The caller owns the decoder and must pass it to va_delete. Everything is set before any open.
// The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
va_decoder* New(const sSettings& s) {
  va_decoder* d = va_new();
  EXPECT_EQ(va_set_flags(d, s.flags), VA_OK);
  EXPECT_EQ(va_set_output(d, s.encoding, s.rate, s.channels), VA_OK);
  return d;
}

// A failed open is handed back in the result with no bytes. The input outlives the decoder here,
// so the caller need not keep it for the sDecoded returned.
sDecoded DecodeMemory(const std::vector<uint8_t>& bytes, const sSettings& s = {}) {
  sDecoded out;
  va_decoder* d = New(s);
  out.result = va_open_memory(d, bytes.data(), bytes.size());
  if (out.result == VA_OK) Drain(d, &out);
  va_delete(d);
  return out;
}

// Feeds the bytes in pieces of 1 to `largest` bytes, reading whatever they complete.
sDecoded DecodePushed(const std::vector<uint8_t>& bytes, unsigned seed, size_t largest = 5000,
                      const sSettings& s = {}) {
  sDecoded out;
  va_decoder* d = New(s);
  EXPECT_EQ(va_open_feed(d), VA_OK);
  // The generator's sequence is fixed by the standard, so a seed named in a failure cuts the input
  // the same way on the next run. The remainder is used below rather than a distribution, whose
  // results may differ between libraries.
  std::mt19937 random(seed);
  for (size_t at = 0; at < bytes.size();) {
    // The size lies between 1 and `largest`, cut to what is left: with 5000 and a draw of 12345 it
    // is 1 + 2345 = 2346 bytes. It is never 0, so the loop moves on.
    const size_t n = std::min(bytes.size() - at, size_t(1 + random() % largest));
    EXPECT_EQ(va_feed(d, bytes.data() + at, n), VA_OK);
    at += n;
    Drain(d, &out);
    // This holds after the last piece too: until va_feed_end the decoder cannot know that no more
    // will come, so VA_END here would be an error.
    EXPECT_EQ(out.result, VA_NEED_MORE) << "before the input's end, at " << at;
  }
  // Samples held back until the end is known come out only now. The second Drain appends them and
  // puts the final result in place of VA_NEED_MORE.
  EXPECT_EQ(va_feed_end(d), VA_OK);
  Drain(d, &out);
  va_delete(d);
  return out;
}

// The C++ stream as the C defaults set it, less the flags not given.
std::vector<uint8_t> DecodeCpp(const std::vector<uint8_t>& bytes, const sSettings& s, int* opened) {
  // The memory stream is declared before the decoder that reads from it, so it is destroyed after
  // it. Its length is an int32_t, which limits the input to less than 2 GiB.
  sMemoryStream in;
  in.Open(bytes.data(), int32_t(bytes.size()), sMemoryStream::kRandomRead);
  sMpegStream m;
  const struct {
    unsigned flag;
    uint32_t code;
  } kChoices[] = {{VA_RESYNC, kMpegSetResync},
                  {VA_XING_TAG, kMpegSetXingTag},
                  {VA_GAPLESS, kMpegSetGapless},
                  {VA_NO_TAIL, kMpegSetNoTail},
                  {VA_FREE_FORMAT, kMpegSetFreeFormat},
                  {VA_MODE_CHANGES, kMpegSetModeChanges},
                  {VA_CHECK_CRC, kMpegSetCheckCrc},
                  {VA_ROUND, kMpegSetRounding},
                  {VA_DROP_BAD_FRAMES, kMpegSetDropBadFrames}};
  // Every choice is set outright, on or off, so the C++ stream's own defaults play no part in the
  // comparison. This has to come before Open, which takes the settings into account.
  for (const auto& c : kChoices) m.Control(c.code, nullptr, (s.flags & c.flag) != 0);
  // The index is the C interface's channels value, so the order must follow those constants from 0
  // to 3.
  const int channels[4] = {kMpegChannelsAsStream, kMpegChannelsMono, kMpegChannelsStereo,
                           kMpegChannelsMonoInBoth};
  int rate, stereo;
  *opened = m.Open(&in, &rate, &stereo, s.encoding == VA_INT16, s.rate, channels[s.channels]);
  // When the open fails the result is empty and the code is left in *opened, so a caller can tell
  // that from a stream without samples.
  std::vector<uint8_t> out;
  if (*opened != 0) return out;
  uint8_t block[9216];
  // Read counts bytes, where va_read counts frames. Zero or a negative count ends the loop.
  for (int got; (got = m.Read(block, sizeof block)) > 0;) out.insert(out.end(), block, block + got);
  if (s.encoding == VA_FLOAT) {
    // The C++ stream's floats are on the scale of 16-bit samples and the C interface's within
    // +-1.0, so 16384 becomes 0.5. Scaling by a power of two leaves the mantissa alone, so the
    // results can still be compared byte for byte. The memcpy avoids reading floats through a byte
    // pointer.
    for (size_t i = 0; i + 4 <= out.size(); i += 4) {
      float v;
      std::memcpy(&v, &out[i], 4);
      v *= 1.0f / 32768;
      std::memcpy(&out[i], &v, 4);
    }
  }
  return out;
}

TEST(CInterface, DefaultsAndEachFlagDecodeAsTheCppStreamSetTheSameWay) {
  va_decoder* fresh = va_new();
  EXPECT_EQ(va_get_flags(fresh), unsigned(VA_DEFAULTS));
  va_delete(fresh);
  // The 0 takes nothing away, so the first round checks the defaults themselves; each later one
  // clears a single flag.
  const unsigned kFlags[] = {0,          VA_RESYNC,      VA_XING_TAG,     VA_GAPLESS,
                             VA_NO_TAIL, VA_FREE_FORMAT, VA_MODE_CHANGES, VA_CHECK_CRC,
                             VA_ROUND};
  for (const char* name : kFixtures) {
    const std::vector<uint8_t> bytes = ReadFileBytes(Fixture(name));
    ASSERT_FALSE(bytes.empty()) << name;
    for (const unsigned off : kFlags) {
      sSettings s;
      s.flags = VA_DEFAULTS & ~off;
      int opened = 0;
      const std::vector<uint8_t> expected = DecodeCpp(bytes, s, &opened);
      const sDecoded got = DecodeMemory(bytes, s);
      ASSERT_EQ(opened, 0) << name;
      // The result is checked apart from the bytes, since a decoder that stopped with an error
      // after the last sample would still give equal bytes.
      EXPECT_EQ(got.result, VA_END) << name << " without flag " << off;
      EXPECT_TRUE(got.bytes == expected) << name << " without flag " << off << ": "
                                         << got.bytes.size() << " bytes, not " << expected.size();
    }
    // With drop-bad-frames and the output choices.
    const sSettings outputs[] = {{VA_DEFAULTS | VA_DROP_BAD_FRAMES},
                                 {VA_DEFAULTS, VA_FLOAT},
                                 {VA_DEFAULTS, VA_INT16, VA_HALF_RATE, VA_MONO},
                                 {VA_DEFAULTS, VA_FLOAT, VA_QUARTER_RATE, VA_STEREO},
                                 {VA_DEFAULTS, VA_INT16, VA_FULL_RATE, VA_MONO_IN_BOTH}};
    for (const sSettings& s : outputs) {
      int opened = 0;
      const std::vector<uint8_t> expected = DecodeCpp(bytes, s, &opened);
      const sDecoded got = DecodeMemory(bytes, s);
      EXPECT_TRUE(got.bytes == expected)
          << name << " encoding " << s.encoding << " rate " << s.rate << " channels " << s.channels;
    }
  }
}

TEST(CInterface, DecodesAsMp3decDoesFromEveryKindOfInput) {
  // The process id in the name keeps test runs going on at the same time from writing to each
  // other's folder.
  const fs::path folder = fs::temp_directory_path() / ("capi-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const char* name : kFixtures) {
    const std::string raw = (folder / "ref.raw").string();
    ASSERT_EQ(RunProgram({MP3DEC_PATH, "--raw", Fixture(name), raw}), 0);
    const std::vector<uint8_t> reference = ReadFileBytes(raw);
    // Without this, a program that wrote nothing would agree with a decoder that gave nothing.
    ASSERT_GT(reference.size(), 1000u);
    va_decoder* d = va_new();
    sDecoded file;
    ASSERT_EQ(va_open_file(d, Fixture(name).c_str()), VA_OK);
    // These reads take 1152 frames while DecodeMemory takes 1000, so the comparison also shows
    // that the size of a read does not change the samples.
    Drain(d, &file, 1152);
    va_delete(d);
    EXPECT_EQ(file.result, VA_END);
    EXPECT_TRUE(file.bytes == reference) << name << " from its path";
    EXPECT_TRUE(DecodeMemory(ReadFileBytes(Fixture(name))).bytes == reference) << name;
  }
  fs::remove_all(folder);
}

TEST(CInterface, PushModeInAnyPiecesGivesTheFileSamples) {
  for (const char* name : kFixtures) {
    const std::vector<uint8_t> bytes = ReadFileBytes(Fixture(name));
    const sDecoded whole = DecodeMemory(bytes);
    // Each seed cuts the file at other places, so frames and their headers are split differently
    // in each round.
    for (unsigned seed = 1; seed <= 6; seed++) {
      const sDecoded pushed = DecodePushed(bytes, seed);
      EXPECT_EQ(pushed.result, VA_END);
      EXPECT_TRUE(pushed.bytes == whole.bytes)
          << name << " seed " << seed << ": " << pushed.bytes.size() << " bytes, not "
          << whole.bytes.size();
    }
    // A byte at a time, and everything at once.
    EXPECT_TRUE(DecodePushed(bytes, 1, 1).bytes == whole.bytes) << name << " byte by byte";
    EXPECT_TRUE(DecodePushed(bytes, 1, bytes.size() * 2).bytes == whole.bytes) << name;
  }
}

TEST(CInterface, PushModeWaitsForWholeFramesAndEndsWhenTold) {
  const std::vector<uint8_t> bytes = ReadFileBytes(Fixture("tone44-stereo.mp3"));
  va_decoder* d = va_new();
  int16_t pcm[2304];
  // The odd start value shows that a read without samples really writes 0 to the count.
  size_t got = 99;
  // Feeding is refused until va_open_feed has put the decoder in push mode. These ten bytes do not
  // count: the file is fed from its first byte below.
  EXPECT_EQ(va_feed(d, bytes.data(), 10), VA_ERR_NOT_PUSH);
  ASSERT_EQ(va_open_feed(d), VA_OK);
  EXPECT_EQ(va_read(d, pcm, 1152, &got), VA_NEED_MORE);
  EXPECT_EQ(got, 0u);
  va_format f;
  EXPECT_EQ(va_get_format(d, &f), VA_NEED_MORE) << "no format before the first frames";
  EXPECT_EQ(va_feed(d, bytes.data(), 2000), VA_OK);
  EXPECT_EQ(va_read(d, pcm, 1152, &got), VA_NEED_MORE) << "two frames are not yet enough";
  // The answer to a seek depends on the state: before the first frames are decoded there is no
  // open stream to seek in, and afterwards, below, the stream is there but cannot be sought.
  EXPECT_EQ(va_seek(d, 0), VA_ERR_NOT_OPEN);
  EXPECT_EQ(va_feed(d, bytes.data() + 2000, bytes.size() - 2000), VA_OK);
  EXPECT_EQ(va_read(d, pcm, 1152, &got), VA_OK);
  EXPECT_EQ(got, 1152u);
  EXPECT_EQ(va_seek(d, 0), VA_ERR_NOT_SEEKABLE);
  ASSERT_EQ(va_get_format(d, &f), VA_OK);
  EXPECT_EQ(f.rate, 44100);
  int r;
  // This reads out all that the fed bytes give. It must stop at VA_NEED_MORE although the whole
  // file is in.
  while ((r = va_read(d, pcm, 1152, &got)) == VA_OK) {}
  EXPECT_EQ(r, VA_NEED_MORE) << "the end is not taken for granted";
  EXPECT_EQ(va_feed_end(d), VA_OK);
  EXPECT_EQ(va_feed(d, bytes.data(), 1), VA_ERR_FED_END);
  // After the end is told, what was held back comes out first and then VA_END, which a further
  // read repeats.
  while ((r = va_read(d, pcm, 1152, &got)) == VA_OK) {}
  EXPECT_EQ(r, VA_END);
  EXPECT_EQ(va_read(d, pcm, 1152, &got), VA_END);
  va_delete(d);
}

TEST(CInterface, SeeksLandOnTheSample) {
  for (const char* name : {"sweep44-vbr-crc.mp3", "tone22-mono.mp3"}) {
    const std::vector<uint8_t> bytes = ReadFileBytes(Fixture(name));
    const sDecoded whole = DecodeMemory(bytes);
    // The output is 16-bit, so a frame takes 2 bytes per channel: 40000 bytes of stereo are 10000
    // frames.
    const int64_t frames = int64_t(whole.bytes.size()) / (2 * whole.channels);
    // The fixed targets go up to 4999, so the stream must be longer than that for them to fall
    // inside it.
    ASSERT_GT(frames, 5000);
    va_decoder* d = va_new();
    ASSERT_EQ(va_open_memory(d, bytes.data(), bytes.size()), VA_OK);
    // The order goes forwards and backwards, so each seek starts from another position. 1151 and
    // 1152 lie on the two sides of an MPEG-1 Layer III frame's edge. The last ones test a short
    // read, the exact end and a target past it, which is taken as the end and not refused.
    for (const int64_t target : {int64_t(577), int64_t(0), int64_t(1152), int64_t(1151),
                                 int64_t(4999), frames - 10, int64_t(3), frames, frames + 100}) {
      ASSERT_EQ(va_seek(d, target), VA_OK) << target;
      EXPECT_EQ(va_tell(d), std::min(target, frames)) << name << " " << target;
      std::vector<uint8_t> got(2000 * 4);
      size_t n = 0;
      const int r = va_read(d, got.data(), 2000, &n);
      // From frames - 10 only 10 frames are left; from frames + 100 the difference is -100, which
      // the clamp makes 0.
      const int64_t expect = std::clamp<int64_t>(frames - target, 0, 2000);
      EXPECT_EQ(int64_t(n), expect) << name << " " << target;
      // A read that gives fewer frames than asked for is still VA_OK; VA_END comes only with no
      // frames at all.
      EXPECT_EQ(r, expect ? VA_OK : VA_END);
      // This is the same position as an offset into the whole decode, so the samples after a seek
      // must equal those of straight reading, bit for bit.
      const size_t at = size_t(std::min(target, frames)) * 2 * whole.channels;
      EXPECT_TRUE(
          std::equal(got.begin(), got.begin() + n * 2 * whole.channels, whole.bytes.begin() + at))
          << name << " after a seek to " << target;
      EXPECT_EQ(va_tell(d), std::min(target, frames) + int64_t(n));
    }
    EXPECT_EQ(va_seek(d, -1), VA_ERR_ARGUMENT);
    va_delete(d);
  }
}

TEST(CInterface, InfoTellsTheStreamItsExactLengthAndCrcs) {
  const std::vector<uint8_t> bytes = ReadFileBytes(Fixture("sweep44-vbr-crc.mp3"));
  const sDecoded whole = DecodeMemory(bytes);
  va_decoder* d = va_new();
  ASSERT_EQ(va_open_memory(d, bytes.data(), bytes.size()), VA_OK);
  va_info info;
  ASSERT_EQ(va_get_info(d, &info), VA_OK);
  EXPECT_EQ(info.layer, 3);
  EXPECT_EQ(info.version, 0);
  EXPECT_EQ(info.stream_rate, 44100);
  sMemoryStream in;
  in.Open(bytes.data(), int32_t(bytes.size()), sMemoryStream::kRandomRead);
  sMpegStream m;
  // The tag is read only when this is set, and the C++ stream's Tag() is what the delay, padding
  // and name are compared with.
  m.Control(kMpegSetXingTag, nullptr, 1);
  ASSERT_EQ(m.Open(&in, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream), 0);
  EXPECT_EQ(info.delay, m.Tag().delay);
  EXPECT_EQ(info.padding, m.Tag().padding);
  EXPECT_EQ(info.bitrate, m.Bitrate());
  EXPECT_STREQ(info.tag_name, m.Tag().name);
  const int64_t frames = int64_t(whole.bytes.size()) / (2 * whole.channels);
  // Only a tag with a frame count can give the exact length before anything is read. Without one,
  // the check has to wait for the read to the end below.
  if (m.Tag().frames > 0) { EXPECT_EQ(info.length, frames) << "exact from the tag"; }
  sDecoded rest;
  // Reading to the end settles the length and lets the CRCs be counted, so the info is fetched a
  // second time afterwards.
  Drain(d, &rest);
  ASSERT_EQ(va_get_info(d, &info), VA_OK);
  EXPECT_EQ(info.length, frames) << "exact once read";
  EXPECT_GT(info.crc_frames, 0);
  EXPECT_EQ(info.crc_failures, 0);
  va_delete(d);
}

// ---- tags ----

std::vector<uint8_t> Syncsafe(uint32_t n) {
  // Each byte carries seven bits with the top bit clear, so a size never looks like an MPEG sync.
  // 200 becomes 0, 0, 1, 72, as 1 * 128 + 72 = 200. Bits above the 28th are lost.
  return {uint8_t(n >> 21 & 127), uint8_t(n >> 14 & 127), uint8_t(n >> 7 & 127), uint8_t(n & 127)};
}

// A literal passed here ends at its first zero byte, as it becomes a std::string on the way. Zeros
// inside a frame are therefore given in braces.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// An ID3v2 frame of the given version: id, size, flags, body.
std::vector<uint8_t> Id3Frame(int version, const std::string& id,
                              const std::vector<uint8_t>& body) {
  // The id must fit the version: three letters for version 2, four for 3 and 4.
  std::vector<uint8_t> f = Bytes(id);
  const uint32_t n = uint32_t(body.size());
  // Version 2 has a three-byte size and no flag bytes, so its frame header is 6 bytes long instead
  // of 10.
  if (version == 2) {
    f.insert(f.end(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  } else {
    // Version 4 writes the size syncsafe and version 3 as a plain big-endian number. They agree up
    // to 127; a body of 200 bytes is 0, 0, 1, 72 in the one and 0, 0, 0, 200 in the other.
    const std::vector<uint8_t> size =
        version == 4
            ? Syncsafe(n)
            : std::vector<uint8_t>{uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    f.insert(f.end(), size.begin(), size.end());
    f.insert(f.end(), {0, 0});
  }
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

std::vector<uint8_t> Id3Tag(int version, const std::vector<std::vector<uint8_t>>& frames,
                            int flags = 0) {
  std::vector<uint8_t> body;
  for (const auto& f : frames) body.insert(body.end(), f.begin(), f.end());
  body.insert(body.end(), 16, 0);  // padding
  std::vector<uint8_t> tag = {'I', 'D', '3', uint8_t(version), 0, uint8_t(flags)};
  // The tag's size is syncsafe in every version, unlike the frames'. It counts the frames and the
  // padding but not the ten header bytes.
  const std::vector<uint8_t> size = Syncsafe(uint32_t(body.size()));
  tag.insert(tag.end(), size.begin(), size.end());
  tag.insert(tag.end(), body.begin(), body.end());
  return tag;
}

// The first byte names the encoding of the rest: 0 for Latin-1, 1 for UTF-16 with a byte order
// mark, 3 for UTF-8.
std::vector<uint8_t> Text(int encoding, const std::vector<uint8_t>& text) {
  std::vector<uint8_t> body = {uint8_t(encoding)};
  body.insert(body.end(), text.begin(), text.end());
  return body;
}

// The mark FF FE says little-endian, so the low byte goes first: U+266B becomes 6B 26. No
// terminating zero is added.
std::vector<uint8_t> Utf16(const std::u16string& s) {
  std::vector<uint8_t> b = {0xFF, 0xFE};
  for (char16_t c : s) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
  return b;
}

TEST(CInterface, TagsGiveTheirTextAndPicture) {
  const std::vector<uint8_t> audio = ReadFileBytes(Fixture("tone44-stereo.mp3"));
  // After the PNG signature comes FF E3, which has the eleven set bits of an MPEG sync. A decoder
  // that searched the tag for audio instead of skipping it could start there.
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0xFF, 0xE3, 1, 2, 3};
  // The body is the encoding byte, the MIME type ended by a zero, the picture type 3, the
  // description ended by a zero, then the image.
  std::vector<uint8_t> apic = {0};
  for (uint8_t c : Bytes("image/png")) apic.push_back(c);
  apic.insert(apic.end(), {0, 3, 'c', 'o', 'v', 'e', 'r', 0});
  apic.insert(apic.end(), png.begin(), png.end());
  // The language's three letters follow the encoding, then an empty description ended by a zero,
  // and after it the comment proper.
  std::vector<uint8_t> comm = {3, 'e', 'n', 'g', 0};
  for (uint8_t c : Bytes("fine \xC3\xA9t\xC3\xA9")) comm.push_back(c);
  // Version 2 names the image format in three letters instead of a MIME type. The test expects
  // "image/png" all the same, so the decoder has to translate it.
  std::vector<uint8_t> pic = {0, 'P', 'N', 'G', 3, 0};
  pic.insert(pic.end(), png.begin(), png.end());

  struct sCase {
    const char* what;
    std::vector<uint8_t> tag;
    // A null here means that the decoder must report a null field, not an empty string.
    const char *title, *artist, *comment;
    bool picture;
  };
  // In the last case the artist frame gives its size as 0x7F000000, over two billion bytes, in a
  // tag of a few dozen. It must be dropped without reading past the tag, while the title before it
  // is kept.
  const sCase cases[] = {
      {"2.3, Latin-1, UTF-16 and a picture",
       Id3Tag(3,
              {Id3Frame(3, "TIT2", Text(0, Bytes("Caf\xE9"))),
               Id3Frame(3, "TPE1", Text(1, Utf16(u"\u00C5sa \u266B"))), Id3Frame(3, "APIC", apic)}),
       "Caf\xC3\xA9", "\xC3\x85sa \xE2\x99\xAB", nullptr, true},
      {"2.4, UTF-8 and a comment",
       Id3Tag(4, {Id3Frame(4, "TIT2", Text(3, Bytes("Title \xE2\x82\xAC"))),
                  Id3Frame(4, "COMM", comm)}),
       "Title \xE2\x82\xAC", nullptr, "fine \xC3\xA9t\xC3\xA9", false},
      {"2.2, three-letter frames",
       Id3Tag(2, {Id3Frame(2, "TT2", Text(0, Bytes("Old"))),
                  Id3Frame(2, "TP1", Text(0, Bytes("Me"))), Id3Frame(2, "PIC", pic)}),
       "Old", "Me", nullptr, true},
      {"a frame that claims more than the tag holds",
       Id3Tag(3, {Id3Frame(3, "TIT2", Text(0, Bytes("Kept"))),
                  {'T', 'P', 'E', '1', 0x7F, 0, 0, 0, 0, 0, 0, 'x'}}),
       "Kept", nullptr, nullptr, false},
  };
  // An ID3v1 tag is exactly 128 bytes with fields at fixed places: title at 3, artist at 33, year
  // at 93, comment at 97. Unused bytes stay zero.
  std::vector<uint8_t> v1(128, 0);
  std::memcpy(v1.data(), "TAG", 3);
  // The spaces after the title are padding, and the checks below expect them to be trimmed.
  std::memcpy(v1.data() + 3, "Old Title     ", 14);
  std::memcpy(v1.data() + 33, "Band", 4);
  std::memcpy(v1.data() + 93, "1999", 4);
  std::memcpy(v1.data() + 97, "note", 4);
  // Byte 125 is still zero, which marks the byte after it as a track number and not as the end of
  // the comment.
  v1[126] = 7;  // ID3v1.1 track

  for (const sCase& c : cases) {
    std::vector<uint8_t> file = c.tag;
    file.insert(file.end(), audio.begin(), audio.end());
    file.insert(file.end(), v1.begin(), v1.end());
    const sDecoded plain = DecodeMemory(audio);
    for (const bool push : {false, true}) {
      va_decoder* d = va_new();
      sDecoded got;
      if (push) {
        ASSERT_EQ(va_open_feed(d), VA_OK);
        ASSERT_EQ(va_feed(d, file.data(), file.size()), VA_OK);
        ASSERT_EQ(va_feed_end(d), VA_OK);
      } else {
        ASSERT_EQ(va_open_memory(d, file.data(), file.size()), VA_OK) << c.what;
      }
      Drain(d, &got);
      EXPECT_TRUE(got.bytes == plain.bytes) << c.what << ": the tags are no audio";
      // The tags are fetched after the whole read because ID3v1 stands in the last 128 bytes,
      // which push mode can recognise only once the end is told.
      va_tags t;
      ASSERT_EQ(va_get_tags(d, &t), VA_OK);
      // Byte 3 of the tag is its major version, so has_id3v2 must give 2, 3 or 4 and not merely 1.
      EXPECT_EQ(t.has_id3v2, c.tag[3]) << c.what;
      const auto same = [&](const char* a, const char* b, const char* field) {
        if (!b) {
          EXPECT_EQ(a, nullptr) << c.what << " " << field;
        } else if (!a) {
          ADD_FAILURE() << c.what << " " << field << " missing";
        } else {
          EXPECT_STREQ(a, b) << c.what << " " << field;
        }
      };
      same(t.id3v2.title, c.title, "title");
      same(t.id3v2.artist, c.artist, "artist");
      same(t.id3v2.comment, c.comment, "comment");
      EXPECT_EQ(t.picture != nullptr, c.picture) << c.what;
      // The pointer is tested again because a failed EXPECT does not stop the test, and the lines
      // below read through it.
      if (c.picture && t.picture) {
        EXPECT_TRUE(std::vector<uint8_t>(t.picture, t.picture + t.picture_size) == png);
        EXPECT_STREQ(t.picture_mime, "image/png");
        EXPECT_EQ(t.picture_type, 3);
      }
      EXPECT_EQ(t.has_id3v1, 1) << c.what << (push ? " pushed" : "");
      same(t.id3v1.title, "Old Title", "v1 title");
      same(t.id3v1.artist, "Band", "v1 artist");
      same(t.id3v1.year, "1999", "v1 year");
      same(t.id3v1.comment, "note", "v1 comment");
      same(t.id3v1.track, "7", "v1 track");
      va_delete(d);
    }
  }
}

TEST(CInterface, GainSetBeforeOpenShapesTheFirstSampleOn) {
  const std::vector<uint8_t> bytes = ReadFileBytes(Fixture("tone44-stereo.mp3"));
  const sSettings floats{VA_DEFAULTS, VA_FLOAT};
  const sDecoded plain = DecodeMemory(bytes, floats);
  va_decoder* d = New(floats);
  ASSERT_EQ(va_set_gain(d, 0.5f), VA_OK);
  ASSERT_EQ(va_open_memory(d, bytes.data(), bytes.size()), VA_OK);
  sDecoded half;
  Drain(d, &half);
  va_delete(d);
  ASSERT_EQ(half.bytes.size(), plain.bytes.size());
  const float* a = reinterpret_cast<const float*>(plain.bytes.data());
  const float* b = reinterpret_cast<const float*>(half.bytes.data());
  // Samples that differ are counted rather than checked one by one, so a fault gives one message
  // and not thousands.
  size_t wrong = 0;
  float largest = 0;
  for (size_t i = 0; i < plain.bytes.size() / 4; i++) {
    wrong += std::abs(b[i] - a[i] * 0.5f) > 1e-6f;
    largest = std::max(largest, std::abs(a[i]));
  }
  EXPECT_EQ(wrong, 0u);
  // Half of silence is silence, so the test would prove nothing if the stream were not audible.
  EXPECT_GT(largest, 0.1f);
  EXPECT_LE(largest, 1.0f) << "floats in +-1.0";
}

// Two files joined: 44.1 kHz stereo, then 48 kHz mono.
TEST(CInterface, AFormatChangeIsAnEventTheCallerGoesOnPast) {
  const std::vector<uint8_t> first = ReadFileBytes(Fixture("tone44-stereo.mp3"));
  const std::vector<uint8_t> second =
      ReadFileBytes(std::string(VARNELLE_SOURCE_DIR) + "/tests/sound/fixtures/tone_48k_mono.mp3");
  ASSERT_FALSE(second.empty());
  std::vector<uint8_t> joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  // Each file decoded by itself gives the samples that its part of the joined stream must have.
  const sDecoded alone[2] = {DecodeMemory(first), DecodeMemory(second)};
  for (const bool push : {false, true}) {
    va_decoder* d = va_new();
    if (push) {
      ASSERT_EQ(va_open_feed(d), VA_OK);
      ASSERT_EQ(va_feed(d, joined.data(), joined.size()), VA_OK);
      ASSERT_EQ(va_feed_end(d), VA_OK);
    } else {
      ASSERT_EQ(va_open_memory(d, joined.data(), joined.size()), VA_OK);
    }
    std::vector<uint8_t> parts[2];
    std::vector<int16_t> pcm(4096 * 2);
    size_t got;
    int r, part = 0;
    int64_t changedAt = -1;
    while ((r = va_read(d, pcm.data(), 4096, &got)) == VA_OK || r == VA_NEW_FORMAT) {
      if (r == VA_NEW_FORMAT) {
        // A second event would index past the two parts, so the test ends there.
        ASSERT_EQ(part, 0) << "one change";
        part = 1;
        // The position does not start again at the change; it is the number of frames given so
        // far, and must equal the first file's length, as checked after the loop.
        changedAt = va_tell(d);
        va_format f;
        ASSERT_EQ(va_get_format(d, &f), VA_OK);
        EXPECT_EQ(f.rate, 48000);
        EXPECT_EQ(f.channels, 1);
        va_change c;
        ASSERT_EQ(va_get_change(d, &c), 1);
        EXPECT_EQ(c.rate, 48000);
        EXPECT_EQ(c.channels, 1);
        EXPECT_EQ(c.output_frame, changedAt);
        EXPECT_EQ(c.ended, 0);
        // The offset counts from the start of the joined bytes, so the second file begins where
        // the first one's size says.
        if (!push) { EXPECT_EQ(c.input_offset, int64_t(first.size())); }
        continue;
      }
      const uint8_t* b = reinterpret_cast<const uint8_t*>(pcm.data());
      // A 16-bit frame takes 4 bytes in the stereo part and 2 in the mono part.
      parts[part].insert(parts[part].end(), b, b + got * (part ? 2 : 4));
    }
    EXPECT_EQ(r, VA_END);
    EXPECT_EQ(changedAt, int64_t(alone[0].bytes.size() / 4)) << "positions go on";
    EXPECT_TRUE(parts[0] == alone[0].bytes) << (push ? "pushed" : "memory");
    EXPECT_TRUE(parts[1] == alone[1].bytes)
        << (push ? "pushed" : "memory") << ": " << parts[1].size() << " bytes, alone "
        << alone[1].bytes.size();
    va_info info;
    ASSERT_EQ(va_get_info(d, &info), VA_OK);
    EXPECT_EQ(info.format_changes, 1);
    EXPECT_EQ(info.stream_rate, 48000);
    va_delete(d);
  }
  // Without the events the output ends at the change, which is told all the same.
  va_decoder* d = New({VA_DEFAULTS & ~VA_FORMAT_EVENTS});
  ASSERT_EQ(va_open_memory(d, joined.data(), joined.size()), VA_OK);
  sDecoded ended;
  Drain(d, &ended);
  EXPECT_EQ(ended.result, VA_END);
  EXPECT_TRUE(ended.bytes == alone[0].bytes);
  va_change c;
  ASSERT_EQ(va_get_change(d, &c), 1);
  EXPECT_EQ(c.ended, 1);
  EXPECT_EQ(c.rate, 48000);
  va_delete(d);
  // Told, not gone on: a seek stays in the first format, and reading goes on from there; with
  // VA_KEEP_CHANNELS the second part keeps two channels.
  d = New({VA_DEFAULTS | VA_KEEP_CHANNELS});
  ASSERT_EQ(va_open_memory(d, joined.data(), joined.size()), VA_OK);
  sDecoded once, again;
  std::vector<int16_t> pcm(4096 * 2);
  size_t got;
  int r;
  // Unlike Drain, this loop stops at the event, so that the state right at the change can be
  // looked at.
  while ((r = va_read(d, pcm.data(), 4096, &got)) == VA_OK) {}
  ASSERT_EQ(r, VA_NEW_FORMAT);
  va_format f;
  ASSERT_EQ(va_get_format(d, &f), VA_OK);
  EXPECT_EQ(f.channels, 2) << "kept";
  // The seek goes back across the change, so the format must return to the first file's 44100 Hz.
  ASSERT_EQ(va_seek(d, 1000), VA_OK);
  ASSERT_EQ(va_get_format(d, &f), VA_OK);
  EXPECT_EQ(f.rate, 44100);
  // 1000 stereo frames are 2000 samples, and the seek to frame 1000 puts them 2000 samples into
  // the first file's decode.
  EXPECT_EQ(va_read(d, pcm.data(), 1000, &got), VA_OK);
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 2000,
                         reinterpret_cast<const int16_t*>(alone[0].bytes.data()) + 2000));
  // Read a second time, the same change must be told again. The Drain after it then collects the
  // second part alone.
  while ((r = va_read(d, pcm.data(), 4096, &got)) == VA_OK) {}
  ASSERT_EQ(r, VA_NEW_FORMAT);
  Drain(d, &again);
  EXPECT_EQ(again.result, VA_END);
  EXPECT_EQ(again.channels, 2);
  EXPECT_EQ(again.bytes.size(), alone[1].bytes.size() * 2) << "the mono part in two channels";
  va_delete(d);
}

// Junk between two files, longer than push mode holds back: the decoder takes the end of what
// was fed for the stream's end, and starts again behind the junk; the second file's samples
// come out as they do from memory, its new format told the same way.
TEST(CInterface, PushModeGoesOnBehindJunkLongerThanItHoldsBack) {
  const std::vector<uint8_t> first = ReadFileBytes(Fixture("tone44-stereo.mp3"));
  for (const char* second : {"tone44-stereo.mp3", "tone22-mono.mp3"}) {
    std::vector<uint8_t> joined = first;
    // Zero bytes hold no sync, so the decoder finds nothing to lock on to until the second file
    // begins.
    joined.insert(joined.end(), 40000, 0x00);
    const std::vector<uint8_t> more = ReadFileBytes(Fixture(second));
    joined.insert(joined.end(), more.begin(), more.end());
    // The reference is the same joined input decoded from memory, not the two files' samples put
    // together, so both ways in have to treat the junk alike.
    const sDecoded memory = DecodeMemory(joined);
    for (unsigned seed = 1; seed <= 3; seed++) {
      const sDecoded pushed = DecodePushed(joined, seed);
      EXPECT_EQ(pushed.result, VA_END) << second;
      EXPECT_TRUE(pushed.bytes == memory.bytes)
          << second << " seed " << seed << ": " << pushed.bytes.size() << " bytes, from memory "
          << memory.bytes.size();
    }
    // Both ways could stop at the junk and still agree, so the output must also be longer than the
    // first file's.
    EXPECT_GT(memory.bytes.size(), DecodeMemory(first).bytes.size()) << "the second file too";
  }
}

TEST(CInterface, ErrorsAreCodesWithTexts) {
  std::vector<std::string> texts;
  // The loop takes the results as consecutive numbers from VA_ERR_INTERNAL up to VA_NEW_FORMAT; a
  // code outside that range is not covered. The sort puts equal texts side by side, where unique
  // finds them.
  for (int r = VA_ERR_INTERNAL; r <= VA_NEW_FORMAT; r++) texts.push_back(va_strerror(r));
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end()) << "one text per result";
  EXPECT_STREQ(va_strerror(12345), "unknown result");

  va_decoder* d = va_new();
  int16_t pcm[16];
  size_t got;
  EXPECT_EQ(va_read(d, pcm, 8, &got), VA_ERR_NOT_OPEN);
  // A missing count pointer is reported even though nothing is open, so the arguments are checked
  // before the state.
  EXPECT_EQ(va_read(d, pcm, 8, nullptr), VA_ERR_ARGUMENT);
  EXPECT_EQ(va_open_file(d, "/nonexistent/song.mp3"), VA_ERR_OPEN);
  EXPECT_EQ(va_set_output(d, 7, 0, 0), VA_ERR_ARGUMENT);
  EXPECT_EQ(va_set_output(d, VA_INT16, 3, 0), VA_ERR_ARGUMENT);
  EXPECT_EQ(va_set_flags(d, 0x8000), VA_ERR_ARGUMENT);
  // NaN makes every ordered comparison false, so a plain range check written as "too small or too
  // large" would let it through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(va_set_gain(d, nan), VA_ERR_ARGUMENT);
  // The bytes are all 0x55, so no sync can be found in them.
  const std::vector<uint8_t> junk(20000, 0x55);
  EXPECT_EQ(va_open_memory(d, junk.data(), junk.size()), VA_ERR_NO_AUDIO);
  EXPECT_EQ(va_tell(d), -1);
  // Push mode: junk until the end is no audio either.
  ASSERT_EQ(va_open_feed(d), VA_OK);
  va_feed(d, junk.data(), junk.size());
  va_feed_end(d);
  // va_open_feed has no data to judge, so the error that va_open_memory gives at once comes here
  // with the first read.
  EXPECT_EQ(va_read(d, pcm, 8, &got), VA_ERR_NO_AUDIO);
  // A read callback that fails.
  const auto failing = [](void*, void*, size_t) -> int64_t { return -1; };
  // The callback's failure shows in the open itself, which already has to read.
  EXPECT_EQ(va_open_callbacks(d, failing, nullptr, -1, nullptr), VA_ERR_READ);
  EXPECT_EQ(va_open_callbacks(d, nullptr, nullptr, -1, nullptr), VA_ERR_ARGUMENT);
  va_delete(d);
  va_delete(nullptr);
  EXPECT_EQ(va_close(nullptr), VA_ERR_ARGUMENT);
}

// Every input the fuzzers keep, and the fixtures and conformance streams, through the three
// ways in: each ends with a result, never a crash (this runs under the sanitizers too).
TEST(CInterface, EveryFuzzCorpusInputEndsCleanly) {
  std::vector<std::string> files;
  const fs::path top(VARNELLE_SOURCE_DIR);
  for (const fs::path& folder : {top / "build-fuzz" / "corpus", top / "tests" / "mpeg" / "fixtures",
                                 fs::path(VARNELLE_VECTORS)}) {
    // The error_code forms report a missing folder instead of throwing, so a tree without a fuzz
    // corpus still tests the other inputs.
    std::error_code e;
    if (folder.empty() || !fs::is_directory(folder, e)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder, e))
      if (entry.is_regular_file() && entry.file_size() < (4 << 20) &&
          entry.path().extension() != ".pcm" && entry.path().extension() != ".sh")
        files.push_back(entry.path().string());
  }
  // Directory order is not specified, and a file's index chooses its settings and its seed.
  // Sorting keeps them the same from run to run while the set of files is unchanged.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  std::vector<uint8_t> buffer(4096 * 8);
  size_t opened = 0;
  for (size_t i = 0; i < files.size(); i++) {
    const std::vector<uint8_t> bytes = ReadFileBytes(files[i]);
    for (int way = 0; way < 3; way++) {
      sSettings s;
      // The index spreads the settings over the files: file 7 opened from memory gets (7 + 1) % 2
      // = 0, 16-bit, rate 3 % 3 = 0 and channels 1 % 4 = 1. The encoding alternates with the way
      // in; rate and channels stay the same for all three.
      s.encoding = (i + way) % 2 ? VA_FLOAT : VA_INT16;
      s.rate = int((i / 2) % 3);
      s.channels = int((i / 6) % 4);
      va_decoder* d = New(s);
      int r = way == 0   ? va_open_file(d, files[i].c_str())
              : way == 1 ? va_open_memory(d, bytes.data(), bytes.size())
                         : va_open_feed(d);
      if (way == 2) {
        std::mt19937 random{unsigned(i)};
        for (size_t at = 0; at < bytes.size();) {
          const size_t n = std::min(bytes.size() - at, size_t(1 + random() % 3000));
          va_feed(d, bytes.data() + at, n);
          at += n;
          size_t got;
          // This stops at any result but VA_OK, a format change included; the next piece, or the
          // loop after va_feed_end, reads on. Its results are not kept, so r is still the open's.
          while (va_read(d, buffer.data(), 4096, &got) == VA_OK) {}
        }
        va_feed_end(d);
      }
      opened += r == VA_OK;
      size_t got = 0, total = 0;
      // A budget: a few frames can stand for much silence.
      while (r == VA_OK || r == VA_NEW_FORMAT) {
        r = va_read(d, buffer.data(), 4096, &got);
        total += got;
        // Leaving here keeps r at VA_OK or VA_NEW_FORMAT, which is why the check below also
        // accepts a total over the budget.
        if (total > (1 << 22)) break;
      }
      EXPECT_TRUE(r == VA_END || r < 0 || total > (1 << 22)) << files[i] << " way " << way;
      // The target is arbitrary but the same on each run. It may lie past the end, and the decoder
      // may have failed before, so neither call's result is checked beyond this.
      if (way != 2 && va_seek(d, int64_t(bytes.size() % 7919)) == VA_OK)
        va_read(d, buffer.data(), 4096, &got);
      // Both are asked whatever state the decoder ended in, even after a failed open. Only that
      // they return matters here.
      va_info info;
      va_tags tags;
      va_get_info(d, &info);
      va_get_tags(d, &tags);
      va_delete(d);
    }
  }
  std::cout << "  " << files.size() << " inputs, " << opened << " opens\n";
  // If nothing could be opened, the loops above would pass without having decoded anything.
  EXPECT_GT(opened, 0u);
}

}  // namespace
