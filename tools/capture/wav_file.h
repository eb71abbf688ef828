// PCM as a RIFF/WAVE file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host.h"

// Throws std::runtime_error naming the path when the file cannot be written.
void WriteWav(const std::string& path, const sHostAudioFormat& format, const uint8_t* pcm,
              size_t bytes);
