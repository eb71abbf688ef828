#include "tools/d3dcheck/scene.h"

#include <algorithm>
#include <cmath>

#include "platform/pixel_formats.h"

namespace {

// The camera at the origin looks along +Z with +Y up; a point at distance Z lands kFocal / Z
// pixels per unit from the centre. Depth and rhw are both 1 / Z: nearer is larger, as the
// display's depth test wants, and all of it lies between 0 and 1.
constexpr float kFocal = 400, kCentreX = 320, kCentreY = 240;

constexpr float kPi = 3.14159265358979f;

constexpr uint32_t kDecalDepth = kShadeDecal | kDepthTestWrite,
                   kModulateDepth = kShadeModulate | kDepthTestWrite,
                   kFilteredDepth = kShadeModulateFiltered | kDepthTestWrite,
                   kGouraudDepth = kShadeGouraud | kDepthTestWrite,
                   kTranslucent = kShadeFlat | kDepthTest | kBlendAlpha,
                   kGlow = kShadeGouraud | kDepthTest | kBlendAdd;

constexpr int32_t kRimPoints = 24;
constexpr int32_t kRoadRows = 8;

sScenePoint Project(float x, float y, float z, sColor color = {255, 255, 255, 255}, float u = 0,
                    float v = 0) {
  const float w = 1 / z;
  return {kCentreX + kFocal * x * w, kCentreY - kFocal * y * w, w, w, color, u, v};
}

uint16_t Pack565(int32_t r, int32_t g, int32_t b) {
  return uint16_t(PackRgb(kFormat565, uint32_t(r), uint32_t(g), uint32_t(b)));
}

template <typename Texel>
void MakeTexture(sSceneTexture& texture, int32_t size, Texel texel) {
  texture.width = texture.height = size;
  texture.texels.resize(size_t(size) * size);
  for (int32_t y = 0; y < size; y++)
    for (int32_t x = 0; x < size; x++) texture.texels[size_t(y) * size + x] = texel(x, y);
}

void MakeTextures(sScene& scene) {
  // Squares of four texels with a dark rim: nearest texels show their edges crisply.
  MakeTexture(scene.checker, 32, [](int32_t x, int32_t y) {
    if (x == 0 || y == 0) return Pack565(60, 30, 20);
    return (x / 4 + y / 4) % 2 ? Pack565(240, 140, 40) : Pack565(250, 232, 190);
  });
  MakeTexture(scene.stripes, 32, [](int32_t x, int32_t y) {
    return ((x + y) / 4) % 2 ? Pack565(40, 80, 200) : Pack565(230, 240, 255);
  });
  // Smooth enough that linear filtering shows as soft tiles.
  MakeTexture(scene.tiles, 16, [](int32_t x, int32_t y) {
    const float s = std::sin(2 * kPi * float(x) / 16), c = std::cos(2 * kPi * float(y) / 16);
    const int32_t light = int32_t(150 + 90 * s * c);
    return Pack565(light, light * 3 / 4 + 40, 120);
  });
}

void Register(sDisplay& display, sSceneTexture& texture) {
  auto* bitmap = new sBitmap;
  bitmap->Create(texture.width, texture.height, k0565, 1);
  for (int32_t y = 0; y < texture.height; y++)
    for (int32_t x = 0; x < texture.width; x++)
      bitmap->SetPixel(texture.texels[size_t(y) * texture.width + x], x, y, 0);
  texture.image = {};
  texture.image.bitmap = bitmap;
  texture.image.use = kImageTexture;
  display.AddImage(&texture.image);
}

// A square wall of half-size h standing at (x, y, z), turned by angle about the vertical, with
// its texture twice across.
sScenePrimitive Wall(uint32_t mode, sSceneTexture& texture, float x, float y, float z, float angle,
                     sColor top, sColor bottom) {
  constexpr float h = 1.2f;
  const float c = std::cos(angle), s = std::sin(angle);
  auto corner = [&](float lx, float ly, float u, float v) {
    return Project(x + lx * c, y + ly, z + lx * s, ly > 0 ? top : bottom, u, v);
  };
  return {mode,
          &texture,
          {255, 255, 255, 255},
          false,
          {corner(-h, h, 0, 0), corner(h, h, 2, 0), corner(h, -h, 2, 2), corner(-h, -h, 0, 2)}};
}

// A disc facing the camera as a fan: the centre, then the rim round and back to its start.
sScenePrimitive Disc(uint32_t mode, float x, float y, float z, float radius, sColor centre,
                     bool rainbow) {
  sScenePrimitive disc = {mode, nullptr, {255, 255, 255, 255}, false, {Project(x, y, z, centre)}};
  for (int32_t k = 0; k <= kRimPoints; k++) {
    const float angle = 2 * kPi * float(k % kRimPoints) / kRimPoints;
    sColor rim = {0, 0, 0, 255};
    if (rainbow) {
      auto wave = [&](float phase) { return uint8_t(127.5f + 127.5f * std::cos(angle - phase)); };
      rim = {wave(0), wave(2 * kPi / 3), wave(4 * kPi / 3), 255};
    }
    disc.points.push_back(
        Project(x + radius * std::cos(angle), y + radius * std::sin(angle), z, rim));
  }
  return disc;
}

// The road to the horizon as one strip, left and right edge row by row, fading with distance.
sScenePrimitive Road(sSceneTexture& tiles) {
  sScenePrimitive road = {kFilteredDepth, &tiles, {255, 255, 255, 255}, true, {}};
  constexpr float kNear = 2.4f, kFar = 14, kHalfWidth = 1.7f, kLevel = -1.3f;
  for (int32_t k = 0; k <= kRoadRows; k++) {
    const float t = float(k) / kRoadRows;
    const float z = kNear * std::pow(kFar / kNear, t);
    const uint8_t fade = uint8_t(255 - 170 * t);
    const sColor color = {fade, uint8_t(fade * 15 / 16), uint8_t(110 + 145 * (1 - t)), 255};
    const float v = (z - kNear) * 0.15f;
    road.points.push_back(Project(-kHalfWidth, kLevel, z, color, 0, v));
    road.points.push_back(Project(kHalfWidth, kLevel, z, color, 2, v));
  }
  return road;
}

// A flat panel facing the camera.
sScenePrimitive Panel(uint32_t mode, float x0, float y0, float x1, float y1, float z,
                      sColor color) {
  return {mode,
          nullptr,
          color,
          false,
          {Project(x0, y1, z), Project(x1, y1, z), Project(x1, y0, z), Project(x0, y0, z)}};
}

void BuildFrame(sScene& scene) {
  const float turn = 0.8f + 0.01f * float(scene.frame);
  scene.primitives.clear();
  scene.primitives.push_back(Road(scene.tiles));
  scene.primitives.push_back(Wall(kDecalDepth, scene.checker, -0.3f, 0.1f, 6, turn,
                                  {255, 255, 255, 255}, {255, 255, 255, 255}));
  scene.primitives.push_back(Wall(kModulateDepth, scene.stripes, 0.3f, 0, 6, -turn,
                                  {255, 230, 160, 255}, {170, 200, 255, 255}));
  scene.primitives.push_back(
      Disc(kGouraudDepth, 1.5f, 0.7f, 7.2f, 0.8f, {255, 255, 255, 255}, true));
  scene.primitives.push_back(
      Panel(kTranslucent, -2.0f, -1.0f, -0.5f, 0.2f, 4.2f, {40, 170, 255, 120}));
  scene.primitives.push_back(Disc(kGlow, -1.9f, 1.4f, 8.5f, 1.0f, {210, 150, 60, 255}, false));
}

uint32_t VertexColor(const sColor& c) {
  return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

}  // namespace

sColor SkyColor(int32_t y) {
  // Night blue at the top, a dusky rose at the horizon, dark below it.
  auto mix = [](int32_t a, int32_t b, int32_t t, int32_t range) {
    return uint8_t(a + (b - a) * t / range);
  };
  if (y < 240) return {mix(12, 150, y, 240), mix(16, 96, y, 240), mix(48, 128, y, 240), 255};
  const int32_t t = y - 240;
  return {mix(150, 40, t, 240), mix(96, 30, t, 240), mix(128, 56, t, 240), 255};
}

bool StartScene(sDisplay& display, sScene& scene) {
  sDisplayMode mode;
  mode.Init(kSceneWidth, kSceneHeight, k0565);
  mode.zBuffer = true;
  mode.direct3D = true;
  if (!display.FindMode(mode) || mode.width != kSceneWidth || mode.height != kSceneHeight ||
      mode.kind != k0565)
    return false;
  display.SetDisplayMode(mode);
  MakeTextures(scene);
  Register(display, scene.checker);
  Register(display, scene.stripes);
  Register(display, scene.tiles);
  display.PrepareImages(mode);
  display.UploadImages();
  return true;
}

void DrawScene(sDisplay& display, sScene& scene) {
  BuildFrame(scene);
  display.BeginFrame(nullptr);
  for (int32_t y = 0; y < kSceneHeight; y++)
    display.HLine(display.ColorToIndex(SkyColor(y)), 0, kSceneWidth - 1, y);

  display.Begin3D(nullptr);
  size_t most = 0;
  for (const sScenePrimitive& p : scene.primitives) most = std::max(most, p.points.size());
  display.SetVertexCount(int32_t(most));
  for (const sScenePrimitive& p : scene.primitives) {
    // Colour and mode first: both overwrite the vertex colours of the flat modes.
    display.SetColor(p.color);
    display.SetTexture(p.texture ? &p.texture->image : nullptr);
    display.SetRenderMode(p.mode);
    const int32_t count = int32_t(p.points.size());
    sVertex* v = display.GetVertices(count);
    const bool gouraud = (p.mode & kShadeGouraud) != 0;
    for (int32_t i = 0; i < count; i++) {
      const sScenePoint& point = p.points[size_t(i)];
      v[i].x = point.x, v[i].y = point.y, v[i].z = point.z, v[i].rhw = point.rhw;
      v[i].u = point.u, v[i].v = point.v;
      if (gouraud) v[i].color = VertexColor(point.color);
    }
    if (p.strip)
      display.DrawStrip(count);
    else
      display.DrawFan(count);
  }
  display.End3D();
  display.Flip();
  scene.frame++;
}

// The primitives of the frame drawn last stay for ExpectedPixel.
void EndScene(sDisplay& display, sScene& scene) { display.FreeImages(); }
