/*
 * Puts a header built from the audio format and byte count ahead of the unchanged samples.
 */
#include "tools/capture/wav_file.h"

#include <stdexcept>

#include "tools/bytekit/bytekit.h"
#include "tools/filekit/file_out.h"

void WriteWav(const std::string& path, const sHostAudioFormat& f, const uint8_t* pcm,
              size_t bytes) {
  const std::vector<uint8_t> header =
      bytekit::WaveHeader({bytekit::kWavePcm, f.channels, f.rate, f.bits}, uint32_t(bytes));
  filekit::sFileOut file(path);
  // The first failing step skips the rest, so Commit runs only after both writes succeed.
  if (!(file.Open() && file.Write(header.data(), header.size()) && file.Write(pcm, bytes) &&
        file.Commit()))
    throw std::runtime_error(file.Error());
}
