// Helpers of the decoder tests: inputs in memory, files, decoding to samples, and
// the comparison the compliance tests use.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/mpeg.h"
#include "audio/stream.h"
// The layers' own headers: the tests look inside the decoder as well as at its stream.
#include "audio/mpeg_frame.h"
#include "audio/mpeg_layer12.h"
#include "audio/mpeg_layer3.h"
#include "audio/mpeg_synthesis.h"
#include "audio/mpeg_tables.h"
#include "counting_stream.h"
#include "tests/common/file_bytes.h"

inline bool FileExists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

inline std::string VectorsFolder() { return VARNELLE_VECTORS; }

// Everything an open stream delivers, read in pieces of `piece` bytes.
inline std::vector<uint8_t> ReadToEnd(sStream& s, int piece = 4608) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(piece);
  for (;;) {
    const int got = s.Read(buffer.data(), piece);
    if (got <= 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    if (got < piece) break;
  }
  return out;
}

inline std::vector<float> AsFloats(const std::vector<uint8_t>& bytes) {
  std::vector<float> f(bytes.size() / 4);
  std::memcpy(f.data(), bytes.data(), f.size() * 4);
  return f;
}

inline std::vector<int16_t> AsShorts(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); i++) s[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return s;
}

// Decodes a whole stream in memory with float output.
struct sDecoded {
  int opened = -1;
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;
};

inline sDecoded DecodeFloats(std::vector<uint8_t> bytes, int downsample = kMpegFullRate,
                             int channels = kMpegChannelsAsStream) {
  sCountingStream input(std::move(bytes), true);
  sMpegStream mpeg;
  sDecoded d;
  int stereo = 0;
  d.opened = mpeg.Open(&input, &d.rate, &stereo, kMpegFloat32, downsample, channels);
  if (d.opened != 0) return d;
  d.channels = stereo ? 2 : 1;
  d.samples = AsFloats(ReadToEnd(mpeg, kMpegLargestBlockBytes * 4));
  return d;
}

// The difference of float output, rounded to 16 bits, from a 16-bit reference, in 16-bit steps,
// over their common part; decoded samples before `skip` are left out. References clip at
// +-32767.
struct sDifference {
  size_t compared = 0;
  double rms = 0;
  double maximum = 0;
};

inline sDifference CompareRounded(const std::vector<float>& decoded,
                                  const std::vector<int16_t>& reference, size_t skip = 0) {
  sDifference d;
  const size_t n = decoded.size() > skip ? std::min(decoded.size() - skip, reference.size()) : 0;
  double sum = 0;
  for (size_t i = 0; i < n; i++) {
    const double rounded =
        std::fmax(-32767.0, std::fmin(32767.0, std::nearbyint(double(decoded[i + skip]))));
    const double e = std::fabs(rounded - reference[i]);
    sum += e * e;
    d.maximum = std::fmax(d.maximum, e);
  }
  d.compared = n;
  d.rms = n ? std::sqrt(sum / n) : 0;
  return d;
}

// The difference of two float outputs in 16-bit steps, without rounding.
inline sDifference CompareFloats(const std::vector<float>& a, const std::vector<float>& b) {
  sDifference d;
  const size_t n = std::min(a.size(), b.size());
  double sum = 0;
  for (size_t i = 0; i < n; i++) {
    const double e = std::fabs(double(a[i]) - double(b[i]));
    sum += e * e;
    d.maximum = std::fmax(d.maximum, e);
  }
  d.compared = n;
  d.rms = n ? std::sqrt(sum / n) : 0;
  return d;
}
