/*
 * Appends numbers, tags and chunks to a growing byte vector, lowest byte first, and builds WAVE
 * headers from these pieces. The header states the data size up front, so the caller must know it
 * before the samples are written.
 */
#include "tools/bytekit/bytekit.h"

namespace bytekit {

void PutLe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, value >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

void PutChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& body) {
  PutTag(out, tag);
  PutLe32(out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  // The pad byte keeps the next chunk on an even offset and is not counted in the size field.
  if (body.size() & 1) out.push_back(0);
}

std::vector<uint8_t> WaveFormatChunk(const sWaveFormat& f) {
  const uint32_t frameBytes = uint32_t(f.channels * f.bits / 8);
  std::vector<uint8_t> body;
  PutLe16(body, f.tag);
  PutLe16(body, uint32_t(f.channels));
  PutLe32(body, uint32_t(f.rate));
  PutLe32(body, uint32_t(f.rate) * frameBytes);
  PutLe16(body, frameBytes);
  PutLe16(body, uint32_t(f.bits));
  return body;
}

std::vector<uint8_t> WaveHeader(const sWaveFormat& f, uint32_t dataBytes) {
  const bool floats = f.tag == kWaveFloat;
  // 12 bytes of RIFF head, 24 of format chunk and 8 of data head make 44; floats add 2 for the
  // extension size and 12 for "fact".
  const uint32_t headerBytes = floats ? 58 : 44;
  std::vector<uint8_t> h;
  h.reserve(headerBytes);
  PutTag(h, "RIFF");
  PutLe32(h, headerBytes - 8 + dataBytes);
  PutTag(h, "WAVE");
  std::vector<uint8_t> format = WaveFormatChunk(f);
  if (floats) PutLe16(format, 0);  // no further extension
  PutChunk(h, "fmt ", format);
  if (floats) {
    PutTag(h, "fact");
    PutLe32(h, 4);
    PutLe32(h, dataBytes / uint32_t(f.channels * f.bits / 8));
  }
  PutTag(h, "data");
  PutLe32(h, dataBytes);
  return h;
}

}  // namespace bytekit
