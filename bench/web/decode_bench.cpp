// decode_bench: the show's music decoded as the show decodes it at start-up (16-bit at the
// stream's rate, neutral mix, gain 1 and every spectral line at 1, read in pieces into one
// image), several times over in one process; prints the milliseconds of each run. Built natively,
// in the cross builds (scripts/cross-test: mp3dec needs libsamplerate, which they lack) and for
// the page of bench/web/run, in the plain and the SIMD128 WebAssembly builds.
//   decode_bench [--float] [--out PCM] [RUNS] [FILE]     (defaults: 3 runs of kv.mp3)
// --out writes the last run's samples, raw; --float decodes to 32-bit floats instead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/file_stream.h"
#include "audio/mpeg.h"
#include "audio/mpeg_kernels.h"

namespace {

constexpr int kPieceBytes = 64 * 1024;

// One whole decode; the bytes it gave, or -1 where the file is no MPEG audio.
long long DecodeOnce(const char* name, int format, std::vector<unsigned char>& image) {
  sFileStream file;
  if (file.Open(name, sFileStream::kRandomRead) < 0) return -1;
  sMpegStream mp3;
  int rate = 0, stereo = 0;
  if (mp3.Open(&file, &rate, &stereo, format, kMpegFullRate, kMpegChannelsAsStream) != 0) return -1;
  float matrix[9] = {1, 0, 1, 0, 1, 1, 0.5f, 0.5f, 1};
  mp3.Control(kMpegSetMixMatrix, matrix, 0);
  float gain = 1.0f;
  mp3.Control(kMpegSetGain, &gain, 0);
  static float lineGains[576];
  for (float& g : lineGains) g = 1.0f;
  mp3.Control(kMpegSetLineGains, lineGains, 0);
  long long total = 0;
  for (;;) {
    if (image.size() < size_t(total) + kPieceBytes) image.resize(image.size() * 2 + kPieceBytes);
    const int got = mp3.Read(image.data() + total, kPieceBytes);
    if (got <= 0) break;
    total += got;
  }
  mp3.Close();
  file.Close();
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  int format = kMpegPcm16;
  const char* out = nullptr;
  int at = 1;
  for (; at < argc && argv[at][0] == '-'; at++) {
    if (std::strcmp(argv[at], "--help") == 0 || std::strcmp(argv[at], "-h") == 0) {
      std::printf(
          "usage: decode_bench [--float] [--out PCM] [RUNS] [FILE]\n"
          "Decodes FILE (default kv.mp3) RUNS times (default 3) as the show does and prints\n"
          "the milliseconds of each run; --out writes the last run's samples to PCM (raw),\n"
          "--float makes them 32-bit floats.\n");
      return 0;
    }
    if (std::strcmp(argv[at], "--float") == 0) {
      format = kMpegFloat32;
    } else if (std::strcmp(argv[at], "--out") == 0 && at + 1 < argc) {
      out = argv[++at];
    } else {
      std::fprintf(stderr, "decode_bench: unknown option %s (see --help)\n", argv[at]);
      return 2;
    }
  }
  const int runs = at < argc ? std::atoi(argv[at]) : 3;
  const char* name = at + 1 < argc ? argv[at + 1] : "kv.mp3";
  if (runs < 1 || runs > 1000 || at + 2 < argc) {
    std::fprintf(stderr,
                 "decode_bench: usage: decode_bench [--float] [--out PCM] [RUNS 1..1000] [FILE]\n");
    return 2;
  }
  std::vector<unsigned char> image;
  long long bytes = 0;
  std::printf("decode_bench: %s kernels\n", MpegKernels().name);
  for (int run = 0; run < runs; run++) {
    const auto start = std::chrono::steady_clock::now();
    bytes = DecodeOnce(name, format, image);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (bytes < 0) {
      std::fprintf(stderr, "decode_bench: cannot decode %s\n", name);
      return 1;
    }
    std::printf("run %d: %.2f ms for %lld bytes\n", run, took.count(), bytes);
  }
  if (out) {
    std::FILE* file = std::fopen(out, "wb");
    const bool written = file && std::fwrite(image.data(), 1, size_t(bytes), file) == size_t(bytes);
    if (!file || std::fclose(file) != 0 || !written) {
      std::fprintf(stderr, "decode_bench: cannot write %s\n", out);
      std::remove(out);
      return 1;
    }
  }
  return 0;
}
