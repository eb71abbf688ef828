#include "tools/capture/wav_file.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "tools/bytekit/bytekit.h"

void WriteWav(const std::string& path, const sHostAudioFormat& f, const uint8_t* pcm,
              size_t bytes) {
  const std::vector<uint8_t> header =
      bytekit::WaveHeader({bytekit::kWavePcm, f.channels, f.rate, f.bits}, uint32_t(bytes));

  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw std::runtime_error("cannot write " + path);
  bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size() &&
            (bytes == 0 || std::fwrite(pcm, 1, bytes, file.get()) == bytes);
  ok = std::fclose(file.release()) == 0 && ok;
  if (!ok) throw std::runtime_error("cannot write " + path);
}
