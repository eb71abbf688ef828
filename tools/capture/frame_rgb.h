// A shown frame of the null host as 8-bit red, green, blue: palette modes through the frame's
// palette, direct-colour modes through their channel masks, each channel stretched to 0..255.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/null/host_null.h"
#include "tools/capture/png_writers.h"

// out becomes width x height x 3 bytes, row after row.
void FrameToRgb(const sNullFrame& frame, std::vector<uint8_t>& out);
// The same when out holds what the first form made of previous: of a palette frame with the
// same palette, only the rows that changed are converted again.
void FrameToRgb(const sNullFrame& frame, const sNullFrame& previous, std::vector<uint8_t>& out);

// The frame as a picture for a PNG file: a palette frame keeps its indices and its palette
// (the same colours as FrameToRgb gives, in a third of the bytes), any other its RGB.
sPngWriters::sImage FrameToPicture(const sNullFrame& frame);

// Whether two frames show the same: the same pixels in the same format, and for a palette
// frame the same palette.
bool SameFrame(const sNullFrame& a, const sNullFrame& b);
