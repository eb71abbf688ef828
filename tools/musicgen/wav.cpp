#include "tools/musicgen/wav.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "tools/bytekit/bytekit.h"
#include "tools/musicgen/dsp.h"

namespace musicgen {

bool WriteWave(const std::string& path, const std::vector<float>& interleaved, int channels,
               int rate) {
  uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * 2);
  std::vector<uint8_t> out =
      bytekit::WaveHeader({bytekit::kWavePcm, channels, rate, 16}, dataBytes);
  out.reserve(out.size() + dataBytes);

  // Dither of two uniform noises, one step of 16 bits wide: the quiet tail of the closing
  // fades into soft noise instead of breaking up.
  sNoise dither(12345u);
  for (float s : interleaved) {
    float d = (dither.White() + dither.White()) * 0.5f;
    float v = std::round(s * 32767.0f + d);
    if (v > 32767.0f) v = 32767.0f;
    if (v < -32768.0f) v = -32768.0f;
    bytekit::PutLe16(out, static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFFFF);
  }

  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace musicgen
