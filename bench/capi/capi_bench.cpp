// capi_bench: decodes a file in memory to the end, through the C++ stream or the C interface,
// for bench/capi/run to count with callgrind side by side.
//   capi_bench cpp|cpp+scale|c FILE [float]
// cpp opens sMpegStream with the choices that make the C interface's defaults and reads blocks
// of 1152 sample frames (cpp+scale also brings floats to +-1.0 as the C interface does); c reads
// the same blocks through va_read. Prints the bytes decoded.
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/memory_stream.h"
#include "audio/mpeg.h"
#include "audio/varnelle_audio.h"
#include "tests/common/file_bytes.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::puts("usage: capi_bench cpp|cpp+scale|c FILE [float]");
    return 0;
  }
  const bool scale = std::strcmp(argv[1], "cpp+scale") == 0;
  if (argc < 3 || (std::strcmp(argv[1], "cpp") != 0 && std::strcmp(argv[1], "c") != 0 && !scale)) {
    std::fprintf(stderr, "capi_bench: usage: capi_bench cpp|cpp+scale|c FILE [float]\n");
    return 2;
  }
  const bool floats = argc > 3 && std::strcmp(argv[3], "float") == 0;
  const std::vector<uint8_t> bytes = ReadFileBytes(argv[2]);
  std::vector<uint8_t> block(1152 * 8);
  long long total = 0;
  if (std::strcmp(argv[1], "c") != 0) {
    sMemoryStream in;
    in.Open(bytes.data(), int32_t(bytes.size()), sMemoryStream::kRandomRead);
    sMpegStream m;
    for (uint32_t code :
         {kMpegSetResync, kMpegSetXingTag, kMpegSetGapless, kMpegSetNoTail, kMpegSetFreeFormat,
          kMpegSetModeChanges, kMpegSetCheckCrc, kMpegSetRounding})
      m.Control(code, nullptr, 1);
    int rate, stereo;
    if (m.Open(&in, &rate, &stereo, floats ? kMpegFloat32 : kMpegPcm16, kMpegFullRate,
               kMpegChannelsAsStream) != 0)
      return std::fprintf(stderr, "capi_bench: %s: no audio\n", argv[2]), 1;
    const int piece = 1152 * (floats ? 4 : 2) * (stereo ? 2 : 1);
    for (int got; (got = m.Read(block.data(), piece)) > 0;) {
      total += got;
      // cpp+scale: the floats to +-1.0 as the C interface gives them, with its loop.
      if (scale) {
        float* f = reinterpret_cast<float*>(block.data());
        int i = 0;
        for (; i + 8 <= got / 4; i += 8)
          for (int k = 0; k < 8; k++) f[i + k] *= 1.0f / 32768;
        for (; i < got / 4; i++) f[i] *= 1.0f / 32768;
      }
    }
  } else {
    va_decoder* d = va_new();
    va_set_output(d, floats ? VA_FLOAT : VA_INT16, VA_FULL_RATE, VA_CHANNELS_AS_STREAM);
    if (va_open_memory(d, bytes.data(), bytes.size()) != VA_OK)
      return std::fprintf(stderr, "capi_bench: %s: no audio\n", argv[2]), 1;
    va_format f;
    va_get_format(d, &f);
    size_t got;
    while (va_read(d, block.data(), 1152, &got) == VA_OK) total += got * f.bytes_per_frame;
    va_delete(d);
  }
  std::printf("%lld\n", total);
  return 0;
}
