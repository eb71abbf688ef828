// The show's actor kinds, all but the cube cluster (kv/cubes.h). Coordinates are screen
// pixels, x to the right and y downwards; the fields are what the script sets and what its
// tracks drive. Logos and sprites are placed by their lower right corner. An actor owns its
// bitmaps, except a picture's once the display has taken it as an image.
//
// The picture, logo and sprite actors are in kv/moveit.cpp, the others in kv/actors_*.cpp.
#pragma once

#include <cstdint>

#include "framework/bitmap.h"
#include "framework/display.h"
#include "kv/timeline.h"

// Grey noise (palette 192 up) over a rectangle, with a brighter band that moves up.
class sNoiseActor : public sActor {
 public:
  void Draw(sDisplay* display, float time) override;

  float x0 = 100, y0 = 100, x1 = 200, y1 = 200;
  float phase = 0;               // where the band is, 0 to 100
  uint32_t noise = 0x9E3779B9u;  // generator state; every show starts the same noise
};

// ShadeBox over its rectangle.
class sBoxActor : public sActor {
 public:
  void Draw(sDisplay* display, float time) override;

  float x0 = 0, y0 = 0, x1 = 640, y1 = 480;
};

// Writes the palette entries first to last: the gradient colorA to colorB, mixed with fadeColor
// by factor (1 all gradient, 0 all fadeColor). Only a change of more than 0.02 since the last
// write is written.
class sFaderActor : public sActor {
 public:
  void Draw(sDisplay* display, float time) override;

  float applied = -1;  // the factor written last
  float factor = 1;
  float first = 0, last = 16;
  sColor colorA = {0, 0, 0, 0}, colorB = {255, 255, 255, 0}, fadeColor = {0, 0, 0, 0};
};

// A full picture registered with the display as an image and blitted at (0, 0).
class sPictureActor : public sActor {
 public:
  sPictureActor() = default;
  ~sPictureActor() override;
  sPictureActor(const sPictureActor&) = delete;
  sPictureActor& operator=(const sPictureActor&) = delete;

  void Draw(sDisplay* display, float time) override;
  void Prepare(sDisplay* display) override;
  void Load(const char* name);
  // Moves the picture into the palette entries lo to hi by the red of its own palette.
  void Remap(int32_t lo, int32_t hi);

  sBitmap* bitmap = nullptr;
  sImage image = {};  // use 0 until Prepare hands the bitmap to the display
};

// A picture drawn at a quarter of its size as grey levels 0 to 16, with four phase bitmaps, each
// shifted right by another quarter pixel, so that it moves smoothly in x.
class sLogoActor : public sActor {
 public:
  sLogoActor() = default;
  ~sLogoActor() override;
  sLogoActor(const sLogoActor&) = delete;
  sLogoActor& operator=(const sLogoActor&) = delete;

  void Draw(sDisplay* display, float time) override;
  void Load(const char* name);

  sBitmap* bitmap = nullptr;
  sBitmap* phases[4] = {};
  float x = 320, y = 240;
  float clipX0 = 0, clipY0 = 0, clipX1 = 640, clipY1 = 480;
};

// A small picture drawn by the processor at its place.
class sSpriteActor : public sActor {
 public:
  sSpriteActor() = default;
  ~sSpriteActor() override;
  sSpriteActor(const sSpriteActor&) = delete;
  sSpriteActor& operator=(const sSpriteActor&) = delete;

  void Draw(sDisplay* display, float time) override;
  void Load(const char* name);
  void Remap(int32_t lo, int32_t hi);

  sBitmap* bitmap = nullptr;
  float x = 320, y = 240;
};

// A 2-pixel frame that grows from a 2 x 2 square at the centre of the rectangle (progress 0) to
// the rectangle widened by 2 pixels on every side (progress 1).
class sGrowFrameActor : public sActor {
 public:
  void Draw(sDisplay* display, float time) override;

  float x0 = 100, y0 = 100, x1 = 300, y1 = 300;
  float progress = 1;
};

// A 2-pixel frame inside the rectangle that draws itself clockwise from the top left corner,
// each side taking the share of the progress that its length has of the perimeter.
class sTraceFrameActor : public sActor {
 public:
  void Draw(sDisplay* display, float time) override;

  float x0 = 100, y0 = 100, x1 = 300, y1 = 300;
  float progress = 1;
};
