// mp3dec: decodes an MPEG audio file (Layer I, II or III) to WAV or raw PCM.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/file_stream.h"
#include "audio/mpeg.h"
#include "tools/bytekit/bytekit.h"

namespace {

// Keep this in step with ParseOptions and ChooseDecoding, which give the options their effect.
const char kUsage[] =
    "usage: mp3dec [options] IN OUT\n"
    "Decodes the MPEG audio file IN (MPEG-1, 2 or 2.5, Layer I, II or III) into OUT.\n"
    "IN or OUT may be '-' for standard input or output.\n"
    "  --raw           raw interleaved little-endian samples instead of a WAV file\n"
    "  --float         32-bit float samples, full scale +-1.0 (WAV format 3)\n"
    "  --downsample N  0, 1 or 2: divide the sampling rate by 1, 2 or 4\n"
    "  --channels N    0 as in the stream, 1 mono, 2 stereo, -2 stereo carrying the mono mix\n"
    "  --info          print layer, version, rate, channels, bitrate, duration, tag and CRCs; no "
    "OUT\n"
    "  --no-gapless    keep the encoder delay and padding that a LAME tag names\n"
    "  --drop-bad      a frame whose CRC fails gives silence\n"
    "  --strict        the decoder library's defaults: the input must start with a frame (or an\n"
    "                  ID3v2 tag), a Xing/Info frame decodes as silence, the flushed block after\n"
    "                  the last frame is kept, free format and frames of another channel mode are\n"
    "                  not decoded, CRCs are not checked, 16-bit samples are truncated, not\n"
    "                  rounded\n"
    "  --help          this text\n";

// Filled by ParseOptions. in and out point into argv or stay null, so nothing here has to be
// freed.
struct sOptions {
  bool raw = false;
  bool floats = false;
  bool info = false;
  bool strict = false;
  bool gapless = true;
  bool dropBad = false;
  int downsample = kMpegFullRate;  // the option numbers are the library's values
  int channels = kMpegChannelsAsStream;
  const char* in = nullptr;
  const char* out = nullptr;
};

// Returns the exit status for a wrong command line, so that callers can return the call itself;
// failures while opening or writing give 1 instead.
int Usage(const char* problem) {
  std::fprintf(stderr, "mp3dec: %s (try --help)\n", problem);
  return 2;
}

// Accepts a whole decimal number from low to high and leaves *value alone when it fails.
bool ParseNumber(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // The tests catch overflow, text without a number, trailing characters such as "2x" and values
  // out of range. The last one cuts -1 out of the --channels range, which otherwise runs from -2
  // to 2.
  if (errno || end == text || *end || v < low || v > high || (low == -2 && v == -1)) return false;
  *value = int(v);
  return true;
}

// The options; -1 when the program goes on, else its exit status.
int ParseOptions(int argc, char** argv, sOptions* o) {
  std::vector<const char*> names;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    // Help ends the parsing at once, so a mistake later on the command line is not reported.
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--raw") {
      o->raw = true;
    } else if (a == "--float") {
      o->floats = true;
    } else if (a == "--info") {
      o->info = true;
    } else if (a == "--strict") {
      o->strict = true;
    } else if (a == "--no-gapless") {
      o->gapless = false;
    } else if (a == "--drop-bad") {
      o->dropBad = true;
    } else if (a == "--downsample" || a == "--channels") {
      if (i + 1 >= argc) return Usage((a + " needs a value").c_str());
      const bool down = a == "--downsample";
      // The value is consumed here by ++i, so the -2 of "--channels -2" is never looked at as an
      // option.
      if (!ParseNumber(argv[++i], down ? 0 : -2, 2, down ? &o->downsample : &o->channels))
        return Usage((a + " takes " + (down ? "0, 1 or 2" : "0, 1, 2 or -2")).c_str());
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else {
      // A lone "-" also arrives here, because the option test above asks for more than one
      // character.
      names.push_back(argv[i]);
    }
  }
  if (o->info && names.size() != 1) return Usage("--info takes one file");
  if (!o->info && names.size() < 2) return Usage("needs IN and OUT");
  if (!o->info && names.size() > 2)
    return Usage(("one IN and one OUT only; " + std::string(names[2]) + " is a third").c_str());
  // The checks above guarantee one name with --info and exactly two without, so both accesses are
  // in range.
  o->in = names[0];
  o->out = o->info ? nullptr : names[1];
  return -1;
}

// Everything the decoder can do for files as people have them, unless --strict.
void ChooseDecoding(sMpegStream& mpeg, const sOptions& o) {
  // main calls this before it opens the stream, so that the settings already hold when the decoder
  // looks for the first frame.
  const bool on = !o.strict;
  mpeg.Control(kMpegSetResync, nullptr, on);
  mpeg.Control(kMpegSetXingTag, nullptr, on);
  mpeg.Control(kMpegSetGapless, nullptr, on && o.gapless);
  mpeg.Control(kMpegSetNoTail, nullptr, on);
  mpeg.Control(kMpegSetFreeFormat, nullptr, on);
  mpeg.Control(kMpegSetModeChanges, nullptr, on);
  // A frame can only be dropped for its CRC if CRCs are checked, so --drop-bad turns checking on
  // even under --strict.
  mpeg.Control(kMpegSetCheckCrc, nullptr, on || o.dropBad);
  mpeg.Control(kMpegSetDropBadFrames, nullptr, o.dropBad);
  mpeg.Control(kMpegSetRounding, nullptr, on);
}

// The data size a header gives when the size is not known: the largest whose RIFF total still
// fits 32 bits. Readers take it as "read to the end".
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu - 64;

// A RIFF/WAVE header for data bytes of PCM or floats.
std::vector<uint8_t> WaveHeader(uint32_t dataBytes, int rate, int channels, bool floats) {
  return bytekit::WaveHeader(
      {floats ? bytekit::kWaveFloat : bytekit::kWavePcm, channels, rate, floats ? 32 : 16},
      dataBytes);
}

// version indexes the table unchecked and must be 0, 1 or 2.
const char* VersionName(int version) {
  static const char* const kNames[3] = {"MPEG-1", "MPEG-2", "MPEG-2.5"};
  return kNames[version];
}

// One line about the stream. Unless strict, the whole stream is decoded for its exact length
// and its CRCs.
int PrintInfo(sMpegStream& mpeg, const sOptions& o, int rate, int channels) {
  const sMpegXingTag& tag = mpeg.Tag();
  // The bytes of one sample across all output channels: 4 for 16-bit stereo, 8 for float stereo.
  const int frameBytes = (o.floats ? 4 : 2) * channels;
  int64_t length = mpeg.Control(kControlLength);
  // Without a full decode the length counts as exact only if the tag gives a frame count;
  // otherwise it is printed as "about".
  bool exact = tag.frames > 0;
  if (!o.strict) {
    // The decoded blocks are thrown away; only their byte count matters here, and the CRC counters
    // that are printed further down.
    std::vector<uint8_t> block(kMpegLargestBlockBytes * 8);
    int64_t total = 0;
    for (int got; (got = mpeg.Read(block.data(), int(block.size()))) > 0;) total += got;
    length = total;
    exact = true;
  }
  std::printf("layer %d, %s, %d Hz, %d channel%s, ", mpeg.Layer(), VersionName(mpeg.Version()),
              mpeg.StreamRate(), mpeg.StreamChannels(), mpeg.StreamChannels() == 2 ? "s" : "");
  if (mpeg.FreeFormat()) std::printf("free format ");
  std::printf("%d kbps", mpeg.Bitrate() / 1000);
  if (std::strcmp(tag.name, "Xing") == 0 && tag.frames > 0) std::printf(" average");
  // Samples are counted per channel at the output rate, which --downsample can make lower than the
  // stream rate printed above. For 16-bit stereo at 44100 Hz, 176400 bytes are 44100 samples or
  // 1.000 s.
  const int64_t samples = length / frameBytes;
  if (exact)
    std::printf(", %.3f s (%lld samples)", double(samples) / rate, static_cast<long long>(samples));
  else if (length > 0)
    std::printf(", about %.1f s", double(samples) / rate);
  else
    std::printf(", length unknown");
  // Strict has not read the stream through, so the line ends before the CRC counts, which would
  // not cover the whole file.
  if (o.strict) {
    std::printf("\n");
    return 0;
  }
  if (tag.name[0]) std::printf(", %s tag", tag.name);
  if (tag.encoder[0]) std::printf(", %s", tag.encoder);
  if (tag.delay >= 0) std::printf(" delay %d padding %d", tag.delay, tag.padding);
  if (!tag.name[0]) std::printf(", no tag");
  if (mpeg.DataStart() > 0) std::printf(", audio from byte %d", mpeg.DataStart());
  // These counts are complete only because the loop above has already decoded everything.
  const int checked = mpeg.Control(kMpegCrcFrames);
  if (checked > 0)
    std::printf(", CRC in %d frames, %d failed\n", checked, mpeg.Control(kMpegCrcMismatches));
  else
    std::printf(", no CRC\n");
  return 0;
}

// Writes header and samples in one pass, with a counting pass before it if the output cannot be
// rewound but the input can. Returns the exit status.
int Decode(sMpegStream& mpeg, const sOptions& o, int rate, int channels) {
  const bool toStdout = std::strcmp(o.out, "-") == 0;
  // Opening truncates an existing file. main gets here only after the input has opened as MPEG
  // audio, so an unusable input leaves OUT untouched.
  FILE* out = toStdout ? stdout : std::fopen(o.out, "wb");
  if (!out) {
    std::fprintf(stderr, "mp3dec: %s: cannot create: %s\n", o.out, std::strerror(errno));
    return 1;
  }
  // A file gets the true size written over its header at the end. A pipe cannot be rewound:
  // from a seekable input it gets the size of a first, counting pass; else the size that tells
  // readers to take what comes.
  const bool seekable = !toStdout || std::ftell(out) >= 0;
  std::vector<uint8_t> block(kMpegLargestBlockBytes * 8);
  if (!o.raw) {
    // For a seekable output the 0 only holds the place until the header is rewritten after the
    // last block.
    uint32_t size = seekable ? 0 : kUnknownSize;
    // Counting uses up the input, so it is done only where the stream can go back to the start
    // afterwards.
    if (!seekable && (mpeg.Flags() & kStreamRandomAccess)) {
      uint64_t counted = 0;
      for (int got; (got = mpeg.Read(block.data(), int(block.size()))) > 0;)
        counted += uint64_t(got);
      if (mpeg.Seek(0) == 0) size = uint32_t(std::min<uint64_t>(counted, kUnknownSize));
    }
    const std::vector<uint8_t> header = WaveHeader(size, rate, channels, o.floats);
    std::fwrite(header.data(), 1, header.size(), out);
  }

  uint64_t total = 0;
  bool failed = false;
  for (;;) {
    const int got = mpeg.Read(block.data(), int(block.size()));
    if (got <= 0) break;
    if (o.floats) {
      // The decoder's floats keep the 16-bit scale; files want +-1.0.
      for (int i = 0; i + 4 <= got; i += 4) {
        float v;
        // Copying through a float avoids reading the byte buffer through a float pointer. A
        // decoded 16384.0 is written as 0.5.
        std::memcpy(&v, &block[i], 4);
        v *= 1.0f / 32768;
        std::memcpy(&block[i], &v, 4);
      }
    }
    if (std::fwrite(block.data(), 1, got, out) != size_t(got)) {
      failed = true;
      break;
    }
    total += got;
  }
  // The rewrite relies on the header having the same length as the first one, or it would run into
  // the samples. After a failed write it is skipped.
  if (!o.raw && seekable && !failed && std::fseek(out, 0, SEEK_SET) == 0) {
    const std::vector<uint8_t> header =
        WaveHeader(uint32_t(std::min<uint64_t>(total, kUnknownSize)), rate, channels, o.floats);
    std::fwrite(header.data(), 1, header.size(), out);
  }
  // Output is buffered, so a full disk may show up only here or in fclose; this also covers the
  // header writes, whose results are not looked at. Standard output is flushed but not closed.
  if (std::fflush(out) != 0) failed = true;
  if (!toStdout && std::fclose(out) != 0) failed = true;
  if (failed) {
    std::fprintf(stderr, "mp3dec: %s: cannot write\n", o.out);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  sOptions o;
  if (const int status = ParseOptions(argc, argv, &o); status >= 0) return status;

  // Standard input is read as it comes: the sequential, non-seekable case. So is any other
  // input that cannot seek; the file stream knows which.
  const bool fromStdin = std::strcmp(o.in, "-") == 0;
  // Declared before mpeg, which is given its address: locals are destroyed in reverse order, so
  // the file outlives the decoder.
  sFileStream file;
  // Cleared so that a failed Open that sets no system error is reported as "not a file" and not
  // with a stale message.
  errno = 0;
  if (file.Open(fromStdin ? "/dev/stdin" : o.in,
                fromStdin ? sFileStream::kSequentialRead : sFileStream::kRandomRead) != 0) {
    std::fprintf(stderr, "mp3dec: %s: cannot open: %s\n", o.in,
                 errno ? std::strerror(errno) : "not a file");
    return 1;
  }
  sMpegStream mpeg;
  ChooseDecoding(mpeg, o);
  int rate = 0, stereo = 0;
  if (mpeg.Open(&file, &rate, &stereo, o.floats ? kMpegFloat32 : kMpegPcm16, o.downsample,
                o.channels) != 0) {
    std::fprintf(stderr, "mp3dec: %s: no MPEG audio frame that can be decoded\n", o.in);
    return 1;
  }
  // This is the output's channel count, which --channels can make different from the stream's own.
  const int channels = stereo ? 2 : 1;
  return o.info ? PrintInfo(mpeg, o, rate, channels) : Decode(mpeg, o, rate, channels);
}
