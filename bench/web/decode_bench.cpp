// decode_bench: the show's music decoded as the show decodes it at start-up (16-bit at the
// stream's rate, neutral mix, gain 1 and every spectral line at 1, read in pieces into one
// image), several times over in one process; prints the milliseconds of each run. Built natively
// and for the page of bench/web/run, in the plain and the SIMD128 WebAssembly builds.
//   decode_bench [RUNS] [FILE]        (defaults: 3 runs of kv.mp3)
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
long long DecodeOnce(const char* name, std::vector<unsigned char>& image) {
  sFileStream file;
  if (file.Open(name, sFileStream::kRandomRead) < 0) return -1;
  sMpegStream mp3;
  int rate = 0, stereo = 0;
  if (mp3.Open(&file, &rate, &stereo, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream) != 0)
    return -1;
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
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "usage: decode_bench [RUNS] [FILE]\n"
        "Decodes FILE (default kv.mp3) RUNS times (default 3) as the show does and prints\n"
        "the milliseconds of each run.\n");
    return 0;
  }
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const char* name = argc > 2 ? argv[2] : "kv.mp3";
  if (runs < 1 || runs > 1000 || argc > 3) {
    std::fprintf(stderr, "decode_bench: usage: decode_bench [RUNS 1..1000] [FILE]\n");
    return 2;
  }
  std::vector<unsigned char> image;
  std::printf("decode_bench: %s kernels\n", MpegKernels().name);
  for (int run = 0; run < runs; run++) {
    const auto start = std::chrono::steady_clock::now();
    const long long bytes = DecodeOnce(name, image);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (bytes < 0) {
      std::fprintf(stderr, "decode_bench: cannot decode %s\n", name);
      return 1;
    }
    std::printf("run %d: %.2f ms for %lld bytes\n", run, took.count(), bytes);
  }
  return 0;
}
