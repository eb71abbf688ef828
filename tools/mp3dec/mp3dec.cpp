// mp3dec: decodes an MPEG audio file (Layer I, II or III) to WAV or raw PCM.
#include <samplerate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/varnelle_audio.h"
#include "tools/bytekit/bytekit.h"

namespace {

const char kUsage[] =
    "usage: mp3dec [options] IN OUT\n"
    "Decodes the MPEG audio file IN (MPEG-1, 2 or 2.5, Layer I, II or III) into OUT.\n"
    "IN or OUT may be '-' for standard input or output. Files joined end to end decode as\n"
    "each does alone, one after another; parts at another sampling rate are resampled to the\n"
    "first part's rate. OUT is written under a temporary name beside it and appears complete\n"
    "or not at all.\n"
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
    "                  rounded, and the output ends where the sampling rate, layer or version\n"
    "                  changes\n"
    "  --help          this text\n";

struct sOptions {
  bool raw = false;
  bool floats = false;
  bool info = false;
  bool strict = false;
  bool gapless = true;
  bool dropBad = false;
  int downsample = VA_FULL_RATE;  // the option numbers are the library's values
  int channels = 0;               // -2 is VA_MONO_IN_BOTH
  const char* in = nullptr;
  const char* out = nullptr;
};

int Usage(const char* problem) {
  std::fprintf(stderr, "mp3dec: %s (try --help)\n", problem);
  return 2;
}

bool ParseNumber(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < low || v > high || (low == -2 && v == -1)) return false;
  *value = int(v);
  return true;
}

// The options; -1 when the program goes on, else its exit status.
int ParseOptions(int argc, char** argv, sOptions* o) {
  std::vector<const char*> names;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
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
      if (!ParseNumber(argv[++i], down ? 0 : -2, 2, down ? &o->downsample : &o->channels))
        return Usage((a + " takes " + (down ? "0, 1 or 2" : "0, 1, 2 or -2")).c_str());
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else {
      names.push_back(argv[i]);
    }
  }
  if (o->info && names.size() != 1) return Usage("--info takes one file");
  if (!o->info && names.size() < 2) return Usage("needs IN and OUT");
  if (!o->info && names.size() > 2)
    return Usage(("one IN and one OUT only; " + std::string(names[2]) + " is a third").c_str());
  o->in = names[0];
  o->out = o->info ? nullptr : names[1];
  return -1;
}

// Everything the decoder can do for files as people have them (its defaults, each later part
// in the first part's channels), unless --strict: the library's C++ stream as it is.
void ChooseDecoding(va_decoder* d, const sOptions& o) {
  unsigned flags =
      o.strict ? 0u : (VA_DEFAULTS | VA_KEEP_CHANNELS) & ~(o.gapless ? 0u : VA_GAPLESS);
  if (o.dropBad) flags |= VA_CHECK_CRC | VA_DROP_BAD_FRAMES;
  va_set_flags(d, flags);
  va_set_output(d, o.floats ? VA_FLOAT : VA_INT16, o.downsample,
                o.channels == -2 ? VA_MONO_IN_BOTH : o.channels);
}

// The most bytes one read takes: 8 blocks of 1152 sample frames of two float channels.
constexpr size_t kReadBytes = 8 * 9216;

// The data size a header gives when the size is not known: the largest whose RIFF total still
// fits 32 bits. Readers take it as "read to the end".
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu - 64;

// A RIFF/WAVE header for data bytes of PCM or floats.
std::vector<uint8_t> WaveHeader(uint32_t dataBytes, int rate, int channels, bool floats) {
  return bytekit::WaveHeader(
      {floats ? bytekit::kWaveFloat : bytekit::kWavePcm, channels, rate, floats ? 32 : 16},
      dataBytes);
}

const char* VersionName(int version) {
  static const char* const kNames[3] = {"MPEG-1", "MPEG-2", "MPEG-2.5"};
  return kNames[version];
}

// One line about the stream. Unless strict, the whole stream is decoded for its exact length
// and its CRCs.
int PrintInfo(va_decoder* d, const sOptions& o, int rate) {
  va_info info;
  va_get_info(d, &info);
  int64_t samples = std::max<int64_t>(info.length_estimate, 0);
  bool exact = info.tag_frames > 0;
  std::printf("layer %d, %s, %d Hz, %d channel%s, ", info.layer, VersionName(info.version),
              info.stream_rate, info.stream_channels, info.stream_channels == 2 ? "s" : "");
  if (info.free_format) std::printf("free format ");
  std::printf("%d kbps", info.bitrate / 1000);
  if (info.vbr && info.tag_frames > 0) std::printf(" average");
  // Every part, each at its own rate when the format changes.
  std::vector<std::pair<int64_t, int>> parts;
  if (!o.strict) {
    std::vector<uint8_t> block(kReadBytes);
    for (int partRate = rate;;) {
      int64_t total = 0;
      va_format f;
      va_get_format(d, &f);
      size_t got;
      int r;
      while ((r = va_read(d, block.data(), block.size() / f.bytes_per_frame, &got)) == VA_OK)
        total += int64_t(got);
      parts.push_back({total, partRate});
      if (r != VA_NEW_FORMAT) break;
      va_get_format(d, &f);
      partRate = f.rate;
    }
    samples = parts[0].first;
    exact = true;
  }
  if (parts.size() > 1) {
    double seconds = 0;
    for (const auto& [count, partRate] : parts) seconds += double(count) / partRate;
    std::printf(", %.3f s (", seconds);
    for (size_t i = 0; i < parts.size(); i++)
      std::printf("%s%lld samples at %d Hz", i ? ", then " : "",
                  static_cast<long long>(parts[i].first), parts[i].second);
    std::printf(")");
  } else if (exact) {
    std::printf(", %.3f s (%lld samples)", double(samples) / rate, static_cast<long long>(samples));
  } else if (samples > 0) {
    std::printf(", about %.1f s", double(samples) / rate);
  } else {
    std::printf(", length unknown");
  }
  if (o.strict) {
    std::printf("\n");
    return 0;
  }
  va_get_info(d, &info);  // the CRCs of every frame, now that all were read
  if (info.tag_name[0]) std::printf(", %s tag", info.tag_name);
  if (info.encoder[0]) std::printf(", %s", info.encoder);
  if (info.delay >= 0) std::printf(" delay %d padding %d", info.delay, info.padding);
  if (!info.tag_name[0]) std::printf(", no tag");
  if (info.data_start > 0)
    std::printf(", audio from byte %lld", static_cast<long long>(info.data_start));
  if (info.crc_frames > 0)
    std::printf(", CRC in %d frames, %d failed\n", info.crc_frames, info.crc_failures);
  else
    std::printf(", no CRC\n");
  return 0;
}

// The output file. A named file is written under a temporary name beside it and renamed into
// place once complete, so that an error or a signal leaves no half-written file; standard
// output, devices and FIFOs are written as they are.
class sOutput {
 public:
  // False with the message printed.
  bool Open(const char* name) {
    target = name;
    if (std::strcmp(name, "-") == 0) {
      file = stdout;
      return true;
    }
    struct stat info;
    if (stat(name, &info) == 0 && !S_ISREG(info.st_mode)) {
      file = std::fopen(name, "wb");
      if (!file) return Fail("cannot create");
      return true;
    }
    const std::string folder = Folder(name);
    std::snprintf(temporary, sizeof temporary, "%s/.%s.mp3dec-XXXXXX", folder.c_str(),
                  Base(name).c_str());
    const int fd = mkstemp(temporary);
    if (fd < 0) {
      temporary[0] = 0;
      return Fail("cannot create");
    }
    // As the file would be created by an ordinary open.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file = fdopen(fd, "wb");
    if (!file) {
      ::close(fd);
      Discard();
      return Fail("cannot create");
    }
    return true;
  }
  bool Seekable() { return file != stdout || std::ftell(file) >= 0; }
  bool Write(const void* data, size_t bytes) {
    if (std::fwrite(data, 1, bytes, file) == bytes) return true;
    if (!error) error = errno ? errno : EIO;
    return false;
  }
  bool Rewind() { return std::fseek(file, 0, SEEK_SET) == 0; }
  // Completes the file: flushed, closed, renamed into place. False with the message printed
  // (and nothing left behind).
  bool Finish() {
    if (std::fflush(file) != 0 && !error) error = errno;
    if (file != stdout && std::fclose(file) != 0 && !error) error = errno;
    file = nullptr;
    if (!error && temporary[0] && std::rename(temporary, target) != 0) error = errno;
    if (error) {
      Discard();
      errno = error;
      return Fail("cannot write");
    }
    temporary[0] = 0;
    return true;
  }
  // After an error elsewhere: nothing is kept.
  void Abandon() {
    if (file && file != stdout) std::fclose(file);
    file = nullptr;
    Discard();
  }
  // What a signal handler may do: remove the temporary file.
  static void DiscardFromSignal() {
    if (temporary[0]) unlink(temporary);
  }

 private:
  static std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
  }
  static std::string Base(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  void Discard() {
    if (temporary[0]) unlink(temporary);
    temporary[0] = 0;
  }
  bool Fail(const char* what) const {
    std::fprintf(stderr, "mp3dec: %s: %s: %s\n", target, what, std::strerror(errno));
    return false;
  }

  FILE* file = nullptr;
  const char* target = "";
  int error = 0;
  static char temporary[4096];  // read by the signal handler
};
char sOutput::temporary[4096] = {};

void OnSignal(int signal) {
  sOutput::DiscardFromSignal();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Later parts at another rate are brought to the first part's rate, so that one file holds
// all of the audio.
class sResampler {
 public:
  ~sResampler() {
    if (state) src_delete(state);
  }
  // From rate `from` to `to`, in channels; false when the library cannot.
  bool Start(int from, int to, int channelCount, bool floatSamples) {
    if (state) src_delete(state);
    int error = 0;
    state = src_new(SRC_SINC_MEDIUM_QUALITY, channelCount, &error);
    ratio = double(to) / from;
    channels = channelCount;
    floats = floatSamples;
    return state != nullptr;
  }
  // The decoder's samples (bytes of them) in, the resampled ones appended to out in the same
  // format; last: the part ends here.
  void Process(const uint8_t* data, size_t bytes, bool last, std::vector<uint8_t>* out) {
    const size_t count = bytes / (floats ? 4 : 2);
    in.resize(count);
    if (floats)
      std::memcpy(in.data(), data, count * 4);  // in +-1.0 already
    else
      for (size_t i = 0; i < count; i++)
        in[i] = float(int16_t(data[2 * i] | data[2 * i + 1] << 8)) * (1.0f / 32768);
    SRC_DATA job = {};
    job.data_in = in.data();
    job.input_frames = long(count / channels);
    job.src_ratio = ratio;
    job.end_of_input = last;
    for (;;) {
      resampled.resize(size_t(job.input_frames * ratio + 64) * channels);
      job.data_out = resampled.data();
      job.output_frames = long(resampled.size() / channels);
      if (src_process(state, &job) != 0) return;
      Append(job.output_frames_gen, out);
      job.data_in += job.input_frames_used * channels;
      job.input_frames -= job.input_frames_used;
      if (job.input_frames == 0 && (!last || job.output_frames_gen == 0)) return;
    }
  }

 private:
  void Append(long frames, std::vector<uint8_t>* out) const {
    const size_t count = size_t(frames) * channels;
    const size_t at = out->size();
    out->resize(at + count * (floats ? 4 : 2));
    for (size_t i = 0; i < count; i++) {
      const float v = resampled[i] * 32768;
      if (floats) {
        std::memcpy(out->data() + at + 4 * i, &resampled[i], 4);
      } else {
        const long s = std::clamp(std::lrint(v), -32768L, 32767L);
        (*out)[at + 2 * i] = uint8_t(s);
        (*out)[at + 2 * i + 1] = uint8_t(uint16_t(s) >> 8);
      }
    }
  }

  SRC_STATE* state = nullptr;
  double ratio = 1;
  int channels = 1;
  bool floats = false;
  std::vector<float> in, resampled;
};

// Where the output stands, for the messages.
std::string Seconds(uint64_t frames, int rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", double(frames) / rate);
  return text;
}

// The decoded PCM of the whole input, block by block, to write: every part at the first part's
// format (unless strict), with the one-line notes on what was done.
class sDecoding {
 public:
  sDecoding(va_decoder* decoder, const sOptions& options, int rate, int channelCount)
      : d(decoder), o(options), firstRate(rate), partRate(rate), channels(channelCount) {}

  // The next piece of output (bytes of samples); 0 bytes at the end.
  std::pair<uint8_t*, size_t> Next() {
    block.resize(kReadBytes);
    uint8_t* data = block.data();
    size_t bytes = 0;
    while (bytes == 0 && !done) {
      const size_t got = Read();
      const bool partEnds = got < kReadBytes;
      if (resampling) {
        // Resampled on the way.
        piece.clear();
        resampler.Process(block.data(), got, partEnds, &piece);
        data = piece.data();
        bytes = piece.size();
      } else {
        data = block.data();
        bytes = got;
      }
      written += bytes / ((o.floats ? 4 : 2) * channels);
      if (partEnds && !MoreParts()) done = true;
    }
    return {data, bytes};
  }

 private:
  // Bytes of samples into block; fewer than it holds where a part ends, and then `ended` holds
  // what the read after the last sample said (VA_NEW_FORMAT, VA_END or an error) once known.
  size_t Read() {
    va_format f;
    if (va_get_format(d, &f) != VA_OK) return ended = VA_END, 0;
    size_t frames = 0;
    const int r = va_read(d, block.data(), kReadBytes / f.bytes_per_frame, &frames);
    ended = r == VA_OK ? kNotYet : r;
    return frames * f.bytes_per_frame;
  }

  // At a part's end: goes on at a changed format, resampled to the first rate. False at the
  // input's end.
  bool MoreParts() {
    if (ended == kNotYet) {  // the part ended inside the last read: the next one says how
      std::vector<uint8_t> one(8);
      size_t none = 0;
      ended = va_read(d, one.data(), 1, &none);
      if (ended == VA_OK) return false;  // a part that ended does not go on
    }
    va_change change;
    if (va_get_change(d, &change) != 1 || (ended != VA_NEW_FORMAT && !change.ended)) return false;
    const int from = partRate;
    const int newRate = change.rate >> o.downsample;
    if (o.strict) {
      std::fprintf(stderr, "mp3dec: the %s changes at %s s; the rest is not decoded (--strict)\n",
                   newRate != from ? "rate" : "format", Seconds(written, firstRate).c_str());
      return false;
    }
    if (ended != VA_NEW_FORMAT) return false;
    va_format now;
    va_get_format(d, &now);
    partRate = now.rate;
    if (now.rate != firstRate) {
      if (!resampler.Start(now.rate, firstRate, channels, o.floats)) return false;
      std::fprintf(stderr, "mp3dec: the rate changes from %d to %d Hz at %s s; resampled\n", from,
                   now.rate, Seconds(written, firstRate).c_str());
      resampling = true;
    } else {
      resampling = false;
    }
    return true;
  }

  static constexpr int kNotYet = 100;
  va_decoder* d;
  const sOptions& o;
  int firstRate, partRate, channels;  // partRate: of the part being read
  int ended = kNotYet;
  std::vector<uint8_t> block, piece;
  sResampler resampler;
  bool resampling = false, done = false;
  uint64_t written = 0;
};

// One line at the end when frames failed their CRC.
void ReportCrc(va_decoder* d, const sOptions& o) {
  va_info info;
  if (va_get_info(d, &info) != VA_OK || info.crc_failures == 0) return;
  std::fprintf(stderr, "mp3dec: %d of %d frames failed their CRC check; %s\n", info.crc_failures,
               info.crc_frames, o.dropBad ? "silenced" : "decoded as they are");
}

int Decode(va_decoder* d, const sOptions& o, int rate, int channels) {
  sOutput out;
  if (!out.Open(o.out)) return 1;
  // A file gets the true size written over its header at the end. A pipe cannot be rewound:
  // from a seekable input it gets the size of a first, counting pass (unless the format
  // changes, whose resampled length only the real pass knows); else the size that tells
  // readers to take what comes.
  const bool seekable = out.Seekable();
  if (!o.raw) {
    uint32_t size = seekable ? 0 : kUnknownSize;
    va_info info;
    if (!seekable && va_get_info(d, &info) == VA_OK && info.seekable) {
      std::vector<uint8_t> block(kReadBytes);
      const size_t frameBytes = size_t(o.floats ? 4 : 2) * channels;
      uint64_t counted = 0;
      size_t got;
      while (va_read(d, block.data(), block.size() / frameBytes, &got) == VA_OK)
        counted += uint64_t(got) * frameBytes;
      va_change change;
      const bool changes = va_get_change(d, &change) == 1;
      if (va_seek(d, 0) == VA_OK && va_tell(d) == 0 && !changes)
        size = uint32_t(std::min<uint64_t>(counted, kUnknownSize));
    }
    const std::vector<uint8_t> header = WaveHeader(size, rate, channels, o.floats);
    if (!out.Write(header.data(), header.size())) {
      out.Finish();
      return 1;
    }
  }

  sDecoding decoding(d, o, rate, channels);
  uint64_t total = 0;
  bool failed = false;
  for (;;) {
    const auto [data, bytes] = decoding.Next();
    if (bytes == 0) break;
    if (!out.Write(data, bytes)) {
      failed = true;
      break;
    }
    total += bytes;
  }
  if (!o.raw && seekable && !failed && out.Rewind()) {
    const std::vector<uint8_t> header =
        WaveHeader(uint32_t(std::min<uint64_t>(total, kUnknownSize)), rate, channels, o.floats);
    out.Write(header.data(), header.size());
  }
  if (!out.Finish()) return 1;
  ReportCrc(d, o);
  return 0;
}

// Standard input, as it comes.
int64_t ReadStandardInput(void*, void* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(0, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

int main(int argc, char** argv) {
  sOptions o;
  if (const int status = ParseOptions(argc, argv, &o); status >= 0) return status;

  // Standard input is read as it comes: the sequential, non-seekable case. So is any other
  // input that cannot seek; the library finds out which.
  const bool fromStdin = std::strcmp(o.in, "-") == 0;
  va_decoder* d = va_new();
  if (!d) {
    std::fprintf(stderr, "mp3dec: out of memory\n");
    return 1;
  }
  ChooseDecoding(d, o);
  errno = 0;
  const int opened = fromStdin ? va_open_callbacks(d, ReadStandardInput, nullptr, -1, nullptr)
                               : va_open_file(d, o.in);
  if (opened == VA_ERR_OPEN) {
    std::fprintf(stderr, "mp3dec: %s: cannot open: %s\n", o.in,
                 errno ? std::strerror(errno) : "not a file");
    va_delete(d);
    return 1;
  }
  if (opened != VA_OK) {
    if (opened == VA_ERR_NO_AUDIO)
      std::fprintf(stderr, "mp3dec: %s: no MPEG audio frame that can be decoded\n", o.in);
    else
      std::fprintf(stderr, "mp3dec: %s: %s\n", o.in, va_strerror(opened));
    va_delete(d);
    return 1;
  }
  va_format format;
  va_get_format(d, &format);
  int status;
  if (o.info) {
    status = PrintInfo(d, o, format.rate);
  } else {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, OnSignal);
    // A file size limit makes the write fail, with its reason, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    status = Decode(d, o, format.rate, format.channels);
  }
  va_delete(d);
  return status;
}
