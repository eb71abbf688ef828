// The actors that show pictures: full-screen pictures blitted from video memory, logos that
// slide with quarter-pixel smoothness, and the sprite.
//
// This is the unit kv/moveit, the name its assertions carry ("Assertion in line 416, file
// kv/moveit"), so the file keeps that name beside the actors_*.cpp of the other actor kinds.
#include <cstdint>

#include "framework/bitmap.h"
#include "framework/display.h"
#include "framework/helpers.h"
#include "framework/system/errors.h"
#include "kv/actors.h"

namespace {

// The numbers the assertion messages carry, not lines of this file: they stay (AssertFailed).
constexpr const char* kMoveitFile = "kv/moveit";
constexpr int32_t kLinePictureKind = 416;
constexpr int32_t kLinePictureRemap = 421;
constexpr int32_t kLinePictureDraw = 441;
constexpr int32_t kLineLogoKind = 494;
constexpr int32_t kLineLogoPhase = 564;
constexpr int32_t kLineSpriteKind = 626;
constexpr int32_t kLineSpriteRemap = 631;
constexpr int32_t kLineSpriteDraw = 647;

inline int32_t Trunc(float v) { return static_cast<int32_t>(v); }

// Into the actor's field before the check, so that the actor owns it either way.
void LoadPicture(sBitmap*& bitmap, const char* name, int32_t wrongKindLine) {
  bitmap = new sBitmap;
  bitmap->Load(name);
  if (bitmap->kind != kIndex8) AssertFailed(wrongKindLine, kMoveitFile);
}

// The whole bitmap with its lower right corner at (x, y), trimmed to the clip.
void DrawCornered(sDisplay* display, sBitmap& bitmap, float x, float y, const sRect& clip) {
  const int32_t w = bitmap.width, h = bitmap.height;
  sBlitRect blit = {0, 0, Trunc(x - w), Trunc(y - h), w, h};
  if (ClipBlit(blit, clip, w, h)) display->DrawBitmap(bitmap, blit);
}

}  // namespace

// ---- pictures ----

// Once registered, the bitmap is the display's: FreeImages deletes it.
sPictureActor::~sPictureActor() {
  if (image.use == 0) delete bitmap;
}

void sPictureActor::Load(const char* name) { LoadPicture(bitmap, name, kLinePictureKind); }

void sPictureActor::Remap(int32_t lo, int32_t hi) {
  if (!bitmap) AssertFailed(kLinePictureRemap, kMoveitFile);
  bitmap->ScaleIndices(lo, hi);
}

void sPictureActor::Prepare(sDisplay* display) {
  image.bitmap = bitmap;
  image.fileName = nullptr;
  image.callerTag = -1;
  image.use = kImageBlit;
  image.callerFlagA = 0;
  image.callerFlagB = 0;
  display->AddImage(&image);
}

void sPictureActor::Draw(sDisplay* display, float time) {
  if (!bitmap) AssertFailed(kLinePictureDraw, kMoveitFile);
  sBlitRect whole = {0, 0, 0, 0, bitmap->width, bitmap->height};
  display->DrawImage(image, whole);
}

// ---- logos ----

sLogoActor::~sLogoActor() {
  delete bitmap;
  for (sBitmap* phase : phases) delete phase;
}

void sLogoActor::Load(const char* name) {
  LoadPicture(bitmap, name, kLineLogoKind);
  sBitmap& source = *bitmap;
  const int32_t w = source.width, h = source.height;

  // Darkness 0 (white) to 8 (black) of every pixel, by the red of its palette entry.
  for (int32_t y = 0; y < h; y++) {
    uint8_t* p = source.PixelAddress(0, y, 0);
    for (int32_t x = 0; x < w; x++)
      p[x] = static_cast<uint8_t>((255 - source.palette[p[x]].r) * 8 / 255);
  }

  // Each phase sums 4 x 4 source pixels (at most 128) into one, the source shifted right by
  // i quarter pixels, and turns the sum into a grey level: 16 white, 0 black.
  for (int32_t i = 0; i < 4; i++) {
    sBitmap* phase = new sBitmap;
    phase->Create((w + 3) / 4 + 1, (h + 3) / 4, kIndex8, 1);
    phase->Fill(0);
    for (int32_t y = 0; y < h; y++) {
      const uint8_t* from = source.PixelAddress(0, y, 0);
      uint8_t* to = phase->PixelAddress(0, y / 4, 0);
      for (int32_t x = 0; x < w; x++)
        to[(x + i) / 4] = static_cast<uint8_t>(to[(x + i) / 4] + from[x]);
    }
    for (int32_t y = 0; y < phase->height; y++) {
      uint8_t* p = phase->PixelAddress(0, y, 0);
      for (int32_t x = 0; x < phase->width; x++) p[x] = static_cast<uint8_t>(16 - p[x] / 8);
    }
    phases[i] = phase;
  }
}

void sLogoActor::Draw(sDisplay* display, float time) {
  sBitmap* phase = phases[Trunc(4 * x) & 3];
  if (!phase) AssertFailed(kLineLogoPhase, kMoveitFile);
  const sRect clip = {Trunc(clipX0), Trunc(clipY0), Trunc(clipX1), Trunc(clipY1)};
  DrawCornered(display, *phase, x, y, clip);
}

// ---- the sprite ----

sSpriteActor::~sSpriteActor() { delete bitmap; }

void sSpriteActor::Load(const char* name) { LoadPicture(bitmap, name, kLineSpriteKind); }

void sSpriteActor::Remap(int32_t lo, int32_t hi) {
  if (!bitmap) AssertFailed(kLineSpriteRemap, kMoveitFile);
  bitmap->ScaleIndices(lo, hi);
}

void sSpriteActor::Draw(sDisplay* display, float time) {
  if (!bitmap) AssertFailed(kLineSpriteDraw, kMoveitFile);
  constexpr sRect kScreen = {0, 0, 640, 480};
  DrawCornered(display, *bitmap, x, y, kScreen);
}
