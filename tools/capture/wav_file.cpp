#include "tools/capture/wav_file.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Tag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

}  // namespace

void WriteWav(const std::string& path, const sHostAudioFormat& f, const uint8_t* pcm,
              size_t bytes) {
  const uint32_t frameBytes = uint32_t(f.channels * f.bits / 8);
  std::vector<uint8_t> header;
  Tag(header, "RIFF");
  Put32(header, uint32_t(36 + bytes));
  Tag(header, "WAVE");
  Tag(header, "fmt ");
  Put32(header, 16);
  Put16(header, 1);  // integer PCM
  Put16(header, uint32_t(f.channels));
  Put32(header, uint32_t(f.rate));
  Put32(header, uint32_t(f.rate) * frameBytes);
  Put16(header, frameBytes);
  Put16(header, uint32_t(f.bits));
  Tag(header, "data");
  Put32(header, uint32_t(bytes));

  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw std::runtime_error("cannot write " + path);
  bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size() &&
            (bytes == 0 || std::fwrite(pcm, 1, bytes, file.get()) == bytes);
  ok = std::fclose(file.release()) == 0 && ok;
  if (!ok) throw std::runtime_error("cannot write " + path);
}
