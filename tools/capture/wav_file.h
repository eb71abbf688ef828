// PCM as a RIFF/WAVE file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host.h"

// Throws std::runtime_error naming the path and the reason when the file cannot be written;
// the file appears whole or not at all.
void WriteWav(const std::string& path, const sHostAudioFormat& format, const uint8_t* pcm,
              size_t bytes);
