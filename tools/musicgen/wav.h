// Writes 16-bit PCM WAVE files.
#pragma once

#include <string>
#include <vector>

namespace musicgen {

// Interleaved float samples in [-1, 1] become 16-bit PCM with triangular dither. Returns false
// (with errno set) when the file cannot be written.
bool WriteWave(const std::string& path, const std::vector<float>& interleaved, int channels,
               int rate);

}  // namespace musicgen
