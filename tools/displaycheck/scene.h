// The check picture of the display: one 640 x 480 8-bit frame drawn with every 2D operation
// the display offers in that mode (palette, fills, frames, lines along the axes and across,
// pixels, the clip, the locked bitmap, a processor blit, a registered image, the pointer),
// and the same picture worked out pixel by pixel without the display, to compare with.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/display.h"

constexpr int32_t kSceneWidth = 640;
constexpr int32_t kSceneHeight = 480;

// The pieces the display keeps between frames: the palette, the bitmap and the image.
struct sScene {
  sColor palette[256];
  sBitmap* sprite = nullptr;  // drawn with DrawBitmap; owned here
  sImage tile = {};           // registered; its bitmap belongs to the display once added
};

// Sets 640 x 480 in kIndex8 through FindMode, registers and uploads the image. False when the
// display offers no such mode.
bool StartScene(sDisplay& display, sScene& scene);
// One frame, from BeginFrame to Flip.
void DrawScene(sDisplay& display, sScene& scene);
void EndScene(sDisplay& display, sScene& scene);

// What the screen shows after DrawScene: palette indices row by row, and the palette.
void ExpectedScene(std::vector<uint8_t>& pixels, sColor palette[256]);
