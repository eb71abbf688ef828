// The show's palette state and shading. The show draws into an 8-bit palette screen, and most
// of its effects are palette effects: the faders write ranges of ShowPalette and LevelTable, and
// the main loop hands ShowPalette to the display whenever PaletteDirty says a fader changed it.
// ShadeBox darkens what lies under a rectangle onto the grey ramp 0 (black) to 16 (white) by the
// brightness LevelTable gives each palette index.
//
// Palette plan: 0-16 the grey ramp of the shading and the logos, 32-47 a second grey ramp for
// the remapped pictures and the sprite, 64-191 the cubes' environment, 192-255 the noise.
#pragma once

#include <cstdint>

#include "framework/bitmap.h"

class sDisplay;

inline constexpr int32_t kGreyRampLo = 0, kGreyRampHi = 16;
inline constexpr int32_t kPictureRampLo = 32, kPictureRampHi = 47;
inline constexpr int32_t kEnvironmentLo = 64, kEnvironmentHi = 191;
inline constexpr int32_t kNoiseLo = 192, kNoiseHi = 255;

extern sColor ShowPalette[256];  // r, g, b written by the faders; a never
extern bool PaletteDirty;
extern uint8_t LevelTable[256];  // brightness 0 to 16 of each palette index

// Darkens the pixels under the rectangle (1/16 of a pixel at its edges) and fills its inside
// with pixel value 0. An empty rectangle draws nothing.
void ShadeBox(sDisplay* display, float x0, float y0, float x1, float y1);

// Puts ShowPalette, PaletteDirty and LevelTable back as at program start; for tests.
void ResetShowPalette();
