// A shown frame of the null host as 8-bit red, green, blue: palette modes through the frame's
// palette, direct-colour modes through their channel masks, each channel stretched to 0..255.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host_null.h"

// out becomes width x height x 3 bytes, row after row.
void FrameToRgb(const sNullFrame& frame, std::vector<uint8_t>& out);
