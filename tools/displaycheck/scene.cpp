/*
 * Draws one fixed picture twice, through the display's calls and on a plain array of palette
 * indices, so that the two can be compared. StartScene must succeed before DrawScene draws any
 * frame, and EndScene comes last; ExpectedScene needs neither the display nor the other three.
 * Both drawings share the palette, the named positions and the functions for pixel values and line
 * ends, but many coordinates are written out in each. Later shapes cover earlier ones, so a change
 * of numbers or order in one drawing must be made in the other.
 */
#include "tools/displaycheck/scene.h"

#include <cmath>
#include <cstdlib>

namespace {

// Palette indices of the picture.
constexpr uint8_t kOutline = 1;  // the pointer's outline in 8-bit modes
constexpr uint8_t kBackground = 16;
constexpr uint8_t kBandFirst = 32, kBandLast = 127;
constexpr uint8_t kWheelFirst = 128;
constexpr uint8_t kWhite = 255;

constexpr sRect kBorder = {8, 8, 632, 472};
constexpr int32_t kBandX0 = 24, kBandX1 = 616, kBandY0 = 24, kBandY1 = 100;
constexpr sRect kClip = {420, 230, 620, 330};
constexpr int32_t kFanX = 160, kFanY = 340, kFanRadius = 100, kFanLines = 24;
constexpr int32_t kSpriteSize = 64, kTileSize = 48;
constexpr int32_t kSpriteX = 440, kSpriteY = 350;
constexpr int32_t kEdgeX = 600, kEdgeY = 440;  // the sprite again, cut by the screen's edge
constexpr int32_t kTileX = 270, kTileY = 360;
constexpr int32_t kPointerX = 500, kPointerY = 400;

// The pointer as the display draws it: '1' all bits set, '2' the value 1, '0' transparent.
constexpr const char* kPointer[10] = {
    "222222220000000", "211111120000000", "211111200000000", "211112000000000", "211111200000000",
    "211211120000000", "212021112000000", "220002111200000", "000000212000000", "000000020000000",
};

// The single indices are tested before the ranges: 255 would also pass the test for the wheel and
// come out as {255, 0, 255} instead of white.
sColor PaletteEntry(int32_t i) {
  if (i == 0) return {0, 0, 0, 255};
  if (i == kOutline) return {8, 8, 8, 255};
  if (i == kBackground) return {20, 24, 48, 255};
  if (i == kWhite) return {255, 255, 255, 255};
  if (i >= kBandFirst && i <= kBandLast) {
    // Index 32 has t = 0 and gives {0, 60, 255}; index 127 has t = 255 and gives {85, 251, 128}.
    const int32_t t = (i - kBandFirst) * 255 / (kBandLast - kBandFirst);
    return {uint8_t(t / 3), uint8_t(60 + t * 3 / 4), uint8_t(255 - t / 2), 255};
  }
  if (i >= kWheelFirst) {
    // Round the hue circle in six pieces.
    const int32_t h = (i - kWheelFirst) * 6 * 255 / (kWhite - kWheelFirst);
    // Index 254 has h = 1517, so piece 5 and f = 242, which gives {255, 0, 13}.
    const int32_t piece = h / 255, f = h % 255;
    const uint8_t up = uint8_t(f), down = uint8_t(255 - f);
    switch (piece) {
      case 0: return {255, up, 0, 255};
      case 1: return {down, 255, 0, 255};
      case 2: return {0, 255, up, 255};
      case 3: return {0, down, 255, 255};
      case 4: return {up, 0, 255, 255};
      default: return {255, 0, down, 255};
    }
  }
  // Left over are 2 to 15 and 17 to 31, a grey ramp; 31 * 8 = 248 still fits a byte.
  return {uint8_t(i * 8), uint8_t(i * 8), uint8_t(i * 8), 255};
}

// The divisor is the distance to the last column, 591, not the width, so that x = 24 gives 32 and
// x = 615 gives exactly 127.
uint8_t BandValue(int32_t x) {
  return uint8_t(kBandFirst + (x - kBandX0) * (kBandLast - kBandFirst) / (kBandX1 - 1 - kBandX0));
}

// Inside the disc the values run from 200 to 215; outside it the background's index is an ordinary
// value, which the canvas writes over what was there.
uint8_t SpritePixel(int32_t x, int32_t y) {
  const int32_t dx = x - 32, dy = y - 32;
  return dx * dx + dy * dy < 900 ? uint8_t(200 + ((x ^ y) & 15)) : kBackground;
}

uint8_t TilePixel(int32_t x, int32_t y) { return (x / 8 + y / 8) % 2 ? kWhite : 136; }

void FanEnd(int32_t k, int32_t& x, int32_t& y) {
  const double angle = k * 2 * 3.14159265358979 / kFanLines;
  x = kFanX + int32_t(std::lround(kFanRadius * std::cos(angle)));
  y = kFanY + int32_t(std::lround(kFanRadius * std::sin(angle)));
}

// The caller takes over the new bitmap: EndScene deletes the sprite's, while the tile's goes to
// the display with its image.
sBitmap* MakeBitmap(int32_t size, uint8_t (*pixel)(int32_t, int32_t)) {
  auto* bitmap = new sBitmap;
  bitmap->Create(size, size, kIndex8, 1);
  for (int32_t y = 0; y < size; y++)
    for (int32_t x = 0; x < size; x++) bitmap->SetPixel(pixel(x, y), x, y, 0);
  return bitmap;
}

// The picture worked out without the display: a plain canvas with its own clip.
class sCanvas {
 public:
  explicit sCanvas(std::vector<uint8_t>& pixels) : pixels_(pixels) {
    pixels_.assign(size_t(kSceneWidth) * kSceneHeight, 0);
    NoClip();
  }
  // Stored as given, so the rectangle must lie within the scene: Put tests a point against nothing
  // else before indexing the array.
  void Clip(const sRect& rect) { clip_ = rect; }
  void NoClip() { clip_ = {0, 0, kSceneWidth, kSceneHeight}; }
  void Put(int32_t x, int32_t y, uint8_t value) {
    if (Contains(clip_, x, y)) pixels_[size_t(y) * kSceneWidth + x] = value;
  }
  void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value) {
    for (int32_t y = y0; y < y1; y++)
      for (int32_t x = x0; x < x1; x++) Put(x, y, value);
  }
  void Frame(const sRect& r, uint8_t value) {
    for (int32_t x = r.x0; x < r.x1; x++) {
      Put(x, r.y0, value);
      Put(x, r.y1 - 1, value);
    }
    for (int32_t y = r.y0; y < r.y1; y++) {
      Put(r.x0, y, value);
      Put(r.x1 - 1, y, value);
    }
  }
  // Ends slid onto the clip's edges along the line, then stepped along the longer axis from the
  // end with the smaller coordinate there.
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value) {
    // Taken before the ends move, so both slide along the slope of the whole line.
    const int32_t dx = x1 - x0, dy = y1 - y0;
    if ((x0 < clip_.x0 && x1 < clip_.x0) || (y0 < clip_.y0 && y1 < clip_.y0) ||
        (x0 >= clip_.x1 && x1 >= clip_.x1) || (y0 >= clip_.y1 && y1 >= clip_.y1))
      return;
    // For (400, 340) to (640, 200) in kClip, the first end moves to x = 420 and y = 340 - 11 =
    // 329, the second to y = 230 and x = 640 - 51 = 589. At the right and bottom the crossing is
    // worked out for the exclusive edge, but the end is put one pixel inside it.
    for (int32_t* end : {&x0, &x1}) {
      int32_t& x = *end;
      int32_t& y = end == &x0 ? y0 : y1;
      if (x < clip_.x0 && dx) {
        y -= (x - clip_.x0) * dy / dx;
        x = clip_.x0;
      }
      if (y < clip_.y0 && dy) {
        x -= (y - clip_.y0) * dx / dy;
        y = clip_.y0;
      }
      if (x >= clip_.x1 && dx) {
        y -= (x - clip_.x1) * dy / dx;
        x = clip_.x1 - 1;
      }
      if (y >= clip_.y1 && dy) {
        x -= (y - clip_.y1) * dx / dy;
        y = clip_.y1 - 1;
      }
    }
    // A line at exactly 45 degrees counts as not wide and is stepped along y.
    const bool wide = std::abs(x1 - x0) > std::abs(y1 - y0);
    if (wide ? x0 > x1 : y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int32_t along = wide ? x1 - x0 : y1 - y0;
    const int32_t across = std::abs(wide ? y1 - y0 : x1 - x0);
    const int32_t step = (wide ? y1 - y0 : x1 - x0) > 0 ? 1 : -1;
    // Starting at half the length centres the sideways steps. With along = 97 and across = 26, e
    // goes 48, 74, 100; 100 exceeds 97, so the third pixel is the first one moved sideways, and e
    // drops to 3.
    int32_t e = along / 2, side = wide ? y0 : x0;
    for (int32_t i = 0; i <= along; i++) {
      if (wide)
        Put(x0 + i, side, value);
      else
        Put(side, y0 + i, value);
      e += across;
      if (e > along) {
        side += step;
        e -= along;
      }
    }
  }
  void Picture(int32_t x, int32_t y, int32_t size, uint8_t (*pixel)(int32_t, int32_t)) {
    for (int32_t j = 0; j < size; j++)
      for (int32_t i = 0; i < size; i++) Put(x + i, y + j, pixel(i, j));
  }

 private:
  std::vector<uint8_t>& pixels_;
  sRect clip_;
};

}  // namespace

bool StartScene(sDisplay& display, sScene& scene) {
  sDisplayMode mode;
  mode.Init(kSceneWidth, kSceneHeight, kIndex8);
  // The mode is looked at again after FindMode succeeds, so one of another size or depth is
  // refused, before any bitmap has been made.
  if (!display.FindMode(mode) || mode.kind != kIndex8 || mode.width != kSceneWidth ||
      mode.height != kSceneHeight)
    return false;
  display.SetDisplayMode(mode);
  for (int32_t i = 0; i < 256; i++) scene.palette[i] = PaletteEntry(i);
  scene.sprite = MakeBitmap(kSpriteSize, SpritePixel);
  scene.tile = {};
  scene.tile.bitmap = MakeBitmap(kTileSize, TilePixel);
  scene.tile.use = kImageBlit;
  scene.tile.callerTag = -1;
  // The image is added, prepared and uploaded in this order, once the mode is set, so that
  // DrawScene can draw it in every frame.
  display.AddImage(&scene.tile);
  display.PrepareImages(mode);
  display.UploadImages();
  return true;
}

void DrawScene(sDisplay& display, sScene& scene) {
  display.BeginFrame(nullptr);
  display.SetPalette(scene.palette);
  display.FillRect(kBackground, sRect{0, 0, kSceneWidth, kSceneHeight});

  sBitmap screen;
  // The band is written straight into the locked bitmap, and no other drawing call comes before
  // UnlockBitmap.
  display.LockBitmap(screen);
  for (int32_t y = kBandY0; y < kBandY1; y++)
    for (int32_t x = kBandX0; x < kBandX1; x++) screen.SetPixel(BandValue(x), x, y, 0);
  display.UnlockBitmap();

  for (int32_t i = 0; i < 8; i++)
    display.FillRect(uint32_t(kWheelFirst + i * 16), 24 + i * 74, 120, 90 + i * 74, 200);
  display.FrameRect(kWhite, kBorder);
  display.FrameRect(250, 20, 20, 620, 104);
  display.HLine(kWhite, 24, 615, 212);
  display.VLine(kWhite, 320, 220, 460);
  for (int32_t k = 0; k < kFanLines; k++) {
    int32_t x, y;
    FanEnd(k, x, y);
    display.Line(uint32_t(kWheelFirst + k * 5), kFanX, kFanY, x, y);
  }
  for (int32_t j = 0; j < 12; j++)
    for (int32_t i = 0; i < 12; i++) display.PutPixel(kWhite, 340 + 6 * i, 228 + 6 * j);

  // The shapes up to ClearClip reach past kClip on purpose: the fill from x = 400 may show only
  // from 420, and the pixel at x = 410 not at all.
  display.SetClip(&kClip);
  display.FillRect(140, 400, 210, 520, 280);
  display.Line(kWhite, 400, 340, 640, 200);
  display.HLine(250, 380, 700, 300);
  display.VLine(200, 600, 200, 400);
  display.PutPixel(kWhite, 410, 300);  // outside the clip
  display.ClearClip();

  sBlitRect blit = {0, 0, kSpriteX, kSpriteY, kSpriteSize, kSpriteSize};
  display.DrawBitmap(*scene.sprite, blit);
  display.SetClip(nullptr);
  // Only the sprite's first 40 columns and 40 rows fit on the screen here.
  blit = {0, 0, kEdgeX, kEdgeY, kSpriteSize, kSpriteSize};
  display.DrawBitmap(*scene.sprite, blit);
  display.ClearClip();
  blit = {0, 0, kTileX, kTileY, kTileSize, kTileSize};
  display.DrawImage(scene.tile, blit);

  display.SetPointer(true, kPointerX, kPointerY);
  display.Flip();
}

void EndScene(sDisplay& display, sScene& scene) {
  display.FreeImages();
  delete scene.sprite;
  scene.sprite = nullptr;
}

// Replaces whatever pixels held; palette must have room for 256 entries.
void ExpectedScene(std::vector<uint8_t>& pixels, sColor palette[256]) {
  for (int32_t i = 0; i < 256; i++) palette[i] = PaletteEntry(i);
  sCanvas canvas(pixels);
  canvas.Fill(0, 0, kSceneWidth, kSceneHeight, kBackground);
  for (int32_t y = kBandY0; y < kBandY1; y++)
    for (int32_t x = kBandX0; x < kBandX1; x++) canvas.Put(x, y, BandValue(x));
  for (int32_t i = 0; i < 8; i++)
    canvas.Fill(24 + i * 74, 120, 90 + i * 74, 200, uint8_t(kWheelFirst + i * 16));
  canvas.Frame(kBorder, kWhite);
  canvas.Frame({20, 20, 620, 104}, 250);
  // HLine and VLine include their last pixel, while Fill stops before its end, hence 616 for 615
  // and 461 for 460.
  canvas.Fill(24, 212, 616, 213, kWhite);
  canvas.Fill(320, 220, 321, 461, kWhite);
  for (int32_t k = 0; k < kFanLines; k++) {
    int32_t x, y;
    FanEnd(k, x, y);
    canvas.Line(kFanX, kFanY, x, y, uint8_t(kWheelFirst + k * 5));
  }
  for (int32_t j = 0; j < 12; j++)
    for (int32_t i = 0; i < 12; i++) canvas.Put(340 + 6 * i, 228 + 6 * j, kWhite);

  canvas.Clip(kClip);
  canvas.Fill(400, 210, 520, 280, 140);
  canvas.Line(400, 340, 640, 200, kWhite);
  canvas.Fill(380, 300, 701, 301, 250);
  canvas.Fill(600, 200, 601, 401, 200);
  canvas.NoClip();

  canvas.Picture(kSpriteX, kSpriteY, kSpriteSize, SpritePixel);
  canvas.Picture(kEdgeX, kEdgeY, kSpriteSize, SpritePixel);
  canvas.Picture(kTileX, kTileY, kTileSize, TilePixel);
  // The pointer goes on last, over the sprite's corner; its '0' cells leave the picture as it is.
  for (int32_t y = 0; y < 10; y++)
    for (int32_t x = 0; x < 15; x++) {
      const char c = kPointer[y][x];
      if (c != '0') canvas.Put(kPointerX + x, kPointerY + y, c == '1' ? kWhite : kOutline);
    }
}
