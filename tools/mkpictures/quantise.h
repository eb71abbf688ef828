// Turning the generator's smooth fields into the few pixel values the show can display, by
// error diffusion (Floyd-Steinberg, alternating row direction), which keeps gradients smooth.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mkpictures/canvas.h"

struct sRgb {
  double r, g, b;  // 0 .. 255
};

// Levels 0 .. levels - 1 for brightness 0 .. 1.
std::vector<uint8_t> QuantiseGrey(const sCanvas& canvas, int levels);

// For each pixel the index of a palette colour; only indices for which allowed is true are
// used. image holds width x height colours, row after row.
std::vector<uint8_t> QuantiseColour(const std::vector<sRgb>& image, int width, int height,
                                    const std::vector<sRgb>& palette,
                                    const std::vector<bool>& allowed);
