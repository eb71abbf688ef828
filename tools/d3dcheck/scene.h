// The check scene of the display's 3D operations: 640 x 480 in k0565 with Direct3D and a
// Z-buffer, a sky drawn in 2D, then a textured road drawn as a strip with linear filtering and
// a Gouraud fade, two textured walls that cut through each other (one decal, one modulated by
// a tint), a Gouraud disc half behind them, a translucent panel and an additive glow, all with
// the depth test. The walls turn a little from frame to frame.
//
// The same scene is also worked out point by point without the display (ExpectedFrame), from
// the geometry, the texels and the definitions of the filters and blends, so that the frame the
// screen shows can be checked pixel by pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/display.h"

constexpr int32_t kSceneWidth = 640;
constexpr int32_t kSceneHeight = 480;

// A vertex on the screen: position, depth (larger is nearer), rhw, colour, texture position.
struct sScenePoint {
  float x, y, z, rhw;
  sColor color;
  float u, v;
};

// A texture as the scene made it: 565 texels, row after row.
struct sSceneTexture {
  int32_t width = 0, height = 0;
  std::vector<uint16_t> texels;
  sImage image = {};  // registered with the display; its bitmap belongs to the display
};

// One primitive, drawn as a fan or a strip of its points with one render mode word.
struct sScenePrimitive {
  uint32_t mode;
  sSceneTexture* texture;  // null: none
  sColor color;            // for the flat modes
  bool strip;
  std::vector<sScenePoint> points;
};

struct sScene {
  sSceneTexture checker, stripes, tiles;
  std::vector<sScenePrimitive> primitives;  // of the frame drawn last, in drawing order
  int32_t frame = 0;                        // frames drawn; the walls turn with it
};

// FindMode and SetDisplayMode for 640 x 480 k0565 with Direct3D and a Z-buffer, then the
// textures registered, prepared and uploaded. False when no such mode is offered.
bool StartScene(sDisplay& display, sScene& scene);
// One frame, from BeginFrame to Flip.
void DrawScene(sDisplay& display, sScene& scene);
void EndScene(sDisplay& display, sScene& scene);

// The sky's colour in row y.
sColor SkyColor(int32_t y);

// What the frame drawn last should show, pixel by pixel, row after row, in 8-bit channels.
// Unknown where the answer hangs on rounding: a pixel centre next to an edge, at the border
// between two texels, or where two surfaces meet in depth.
struct sExpectedPixel {
  bool known;
  sColor color;
};
std::vector<sExpectedPixel> ExpectedFrame(const sScene& scene);
