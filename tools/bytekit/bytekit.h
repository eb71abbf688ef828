// bytekit: little-endian numbers and RIFF/WAVE headers, for the tools and tests that write
// files byte by byte (sound files, the framework's data files) and read them back.
//
//   std::vector<uint8_t> wav = bytekit::WaveHeader({bytekit::kWavePcm, 2, 44100, 16}, dataBytes);
//   for (int16_t s : samples) bytekit::PutLe16(wav, uint16_t(s));
//
// A WAVE header here is the plain one: "RIFF", "WAVE", a "fmt " chunk and the head of the
// "data" chunk, 44 bytes; for floats the format chunk carries its extension size and a "fact"
// chunk (the sample frames) follows, as that format asks: 58 bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace bytekit {

void PutLe16(std::vector<uint8_t>& out, uint32_t value);  // the low 16 bits
void PutLe32(std::vector<uint8_t>& out, uint32_t value);
void PutTag(std::vector<uint8_t>& out, const char* tag);  // its first four characters
// A RIFF chunk: the tag, the body's size, the body and, behind an odd body, one pad byte.
void PutChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& body);

inline uint32_t GetLe16(const uint8_t* at) { return at[0] | uint32_t(at[1]) << 8; }
inline uint32_t GetLe32(const uint8_t* at) { return GetLe16(at) | GetLe16(at + 2) << 16; }

enum : uint16_t { kWavePcm = 1, kWaveFloat = 3 };

struct sWaveFormat {
  uint16_t tag = kWavePcm;
  int channels = 2;
  int rate = 44100;
  int bits = 16;
};

// The body of a "fmt " chunk without extension: 16 bytes.
std::vector<uint8_t> WaveFormatChunk(const sWaveFormat& format);
// Everything in front of dataBytes of samples; the RIFF size counts them.
std::vector<uint8_t> WaveHeader(const sWaveFormat& format, uint32_t dataBytes);

}  // namespace bytekit
