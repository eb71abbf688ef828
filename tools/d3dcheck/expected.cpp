// The check scene worked out at one pixel centre: which primitives cover it, which of them is
// nearest, what colour each gives there (Gouraud and texture coordinates from the barycentric
// weights, the latter with perspective), and how the blends lay them over each other. Every
// step is done in double precision from its definition; where the outcome could tip either way
// on rounding the pixel is left unchecked.
#include <algorithm>
#include <cmath>

#include "tools/d3dcheck/scene.h"

namespace {

constexpr double kEdgeMargin = 0.75;     // pixels from an outline
constexpr double kTexelMargin = 0.03;    // of a texel, from the border between two
constexpr double kDepthMargin = 0.0005;  // between two depths

struct sRgba {
  double r, g, b, a;  // 0 to 255
};

sRgba Of(const sColor& c) { return {double(c.r), double(c.g), double(c.b), double(c.a)}; }

sRgba Expand565(uint16_t t) {
  const int r = t >> 11, g = (t >> 5) & 63, b = t & 31;
  return {double(r << 3 | r >> 2), double(g << 2 | g >> 4), double(b << 3 | b >> 2), 255};
}

// What a colour becomes once it lies on a 565 screen and is read back.
sRgba OnScreen(const sRgba& c) {
  auto field = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
  return Expand565(uint16_t((field(c.r) >> 3) << 11 | (field(c.g) >> 2) << 5 | field(c.b) >> 3));
}

// The convex outline of a primitive's points, turning the same way as the screen's y axis.
std::vector<sScenePoint> Outline(const std::vector<sScenePoint>& points) {
  std::vector<sScenePoint> sorted = points;
  std::sort(sorted.begin(), sorted.end(), [](const sScenePoint& a, const sScenePoint& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  auto cross = [](const sScenePoint& o, const sScenePoint& a, const sScenePoint& b) {
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
  };
  std::vector<sScenePoint> hull;
  for (int pass = 0; pass < 2; pass++) {
    const size_t start = hull.size();
    for (const sScenePoint& p : sorted) {
      while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0)
        hull.pop_back();
      hull.push_back(p);
    }
    hull.pop_back();
    std::reverse(sorted.begin(), sorted.end());
  }
  return hull;
}

enum class eCover { kOut, kIn, kUnsure };

eCover Cover(const std::vector<sScenePoint>& hull, double x, double y) {
  double nearest = 1e30;
  for (size_t i = 0; i < hull.size(); i++) {
    const sScenePoint& a = hull[i];
    const sScenePoint& b = hull[(i + 1) % hull.size()];
    const double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
    const double distance = (ex * (y - a.y) - ey * (x - a.x)) / std::hypot(ex, ey);
    if (distance < -kEdgeMargin) return eCover::kOut;
    nearest = std::min(nearest, distance);
  }
  return nearest > kEdgeMargin ? eCover::kIn : eCover::kUnsure;
}

// The barycentric weights of the primitive's triangle that holds (x, y) best.
struct sWeights {
  const sScenePoint* p[3];
  double w[3];
  template <typename Field>
  double Mix(Field field) const {
    return w[0] * field(*p[0]) + w[1] * field(*p[1]) + w[2] * field(*p[2]);
  }
};

sWeights Weigh(const sScenePrimitive& primitive, double x, double y) {
  const std::vector<sScenePoint>& v = primitive.points;
  sWeights best = {};
  double bestLeast = -1e30;
  for (size_t i = 0; i + 2 < v.size(); i++) {
    const sScenePoint* t[3] = {primitive.strip ? &v[i] : &v[0], &v[i + 1], &v[i + 2]};
    const double area = (double(t[1]->x) - t[0]->x) * (double(t[2]->y) - t[0]->y) -
                        (double(t[1]->y) - t[0]->y) * (double(t[2]->x) - t[0]->x);
    if (area == 0) continue;
    auto edge = [&](const sScenePoint* a, const sScenePoint* b) {
      return ((double(b->x) - a->x) * (y - a->y) - (double(b->y) - a->y) * (x - a->x)) / area;
    };
    const double w0 = edge(t[1], t[2]), w1 = edge(t[2], t[0]), w2 = edge(t[0], t[1]);
    const double least = std::min({w0, w1, w2});
    if (least > bestLeast) {
      bestLeast = least;
      best = {{t[0], t[1], t[2]}, {w0, w1, w2}};
    }
  }
  return best;
}

int Wrap(double whole, int n) {
  const int i = int(std::fmod(whole, double(n)));
  return i < 0 ? i + n : i;
}

bool Nearest(const sSceneTexture& t, double u, double v, sRgba& out) {
  const double tx = u * t.width, ty = v * t.height;
  const double fx = tx - std::floor(tx), fy = ty - std::floor(ty);
  if (fx < kTexelMargin || fx > 1 - kTexelMargin || fy < kTexelMargin || fy > 1 - kTexelMargin)
    return false;
  out = Expand565(
      t.texels[size_t(Wrap(std::floor(ty), t.height)) * t.width + Wrap(std::floor(tx), t.width)]);
  return true;
}

// Bilinear between the four texel centres round the sample.
sRgba Linear(const sSceneTexture& t, double u, double v) {
  const double tx = u * t.width - 0.5, ty = v * t.height - 0.5;
  const double x0 = std::floor(tx), y0 = std::floor(ty), fx = tx - x0, fy = ty - y0;
  auto texel = [&](double x, double y) {
    return Expand565(t.texels[size_t(Wrap(y, t.height)) * t.width + Wrap(x, t.width)]);
  };
  const sRgba a = texel(x0, y0), b = texel(x0 + 1, y0), c = texel(x0, y0 + 1),
              d = texel(x0 + 1, y0 + 1);
  auto mix = [&](double pa, double pb, double pc, double pd) {
    return (pa * (1 - fx) + pb * fx) * (1 - fy) + (pc * (1 - fx) + pd * fx) * fy;
  };
  return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), 255};
}

// The colour a primitive gives at the point, before blending; false when it hangs on rounding.
bool Shade(const sScenePrimitive& primitive, const sWeights& at, sRgba& out) {
  const uint32_t shading = primitive.mode & kShadingMask;
  sRgba color = Of(primitive.color);
  if (shading & kShadeGouraud) {
    color = {at.Mix([](const sScenePoint& p) { return double(p.color.r); }),
             at.Mix([](const sScenePoint& p) { return double(p.color.g); }),
             at.Mix([](const sScenePoint& p) { return double(p.color.b); }),
             at.Mix([](const sScenePoint& p) { return double(p.color.a); })};
  } else if (shading >= kShadeDecal) {
    color = {255, 255, 255, 255};
  }
  if (shading >= kShadeDecal) {
    const double q = at.Mix([](const sScenePoint& p) { return double(p.rhw); });
    const double u = at.Mix([](const sScenePoint& p) { return double(p.u) * p.rhw; }) / q;
    const double v = at.Mix([](const sScenePoint& p) { return double(p.v) * p.rhw; }) / q;
    sRgba texel;
    if (shading >= kShadeDecalFiltered)
      texel = Linear(*primitive.texture, u, v);
    else if (!Nearest(*primitive.texture, u, v, texel))
      return false;
    if (shading & kShadeGouraud)
      color = {texel.r * color.r / 255, texel.g * color.g / 255, texel.b * color.b / 255, color.a};
    else
      color = texel;
  }
  out = color;
  return true;
}

}  // namespace

namespace {

bool Expect(const sScene& scene, const std::vector<std::vector<sScenePoint>>& outlines, int32_t x,
            int32_t y, sColor& out) {
  const double px = x + 0.5, py = y + 0.5;
  sRgba pixel = Of(SkyColor(y));
  double depth = 0;  // the depth buffer, cleared to the farthest
  for (size_t i = 0; i < scene.primitives.size(); i++) {
    const sScenePrimitive& primitive = scene.primitives[i];
    const eCover cover = Cover(outlines[i], px, py);
    if (cover == eCover::kOut) continue;
    if (cover == eCover::kUnsure) return false;
    const sWeights at = Weigh(primitive, px, py);
    // Every primitive of the scene tests greater-or-equal.
    const double z = at.Mix([](const sScenePoint& p) { return double(p.z); });
    if (std::fabs(z - depth) < kDepthMargin) return false;
    if (z < depth) continue;
    sRgba color;
    if (!Shade(primitive, at, color)) return false;
    const sRgba under = OnScreen(pixel);
    switch (primitive.mode & kBlendMask) {
      case kBlendAlpha: {
        const double a = color.a / 255;
        pixel = {color.r * a + under.r * (1 - a), color.g * a + under.g * (1 - a),
                 color.b * a + under.b * (1 - a), 255};
        break;
      }
      case kBlendAdd:
        pixel = {std::min(255.0, color.r + under.r), std::min(255.0, color.g + under.g),
                 std::min(255.0, color.b + under.b), 255};
        break;
      default: pixel = color; break;
    }
    if (primitive.mode & kDepthWrite) depth = z;
  }
  auto byte = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
  out = {byte(pixel.r), byte(pixel.g), byte(pixel.b), 255};
  return true;
}

}  // namespace

std::vector<sExpectedPixel> ExpectedFrame(const sScene& scene) {
  std::vector<std::vector<sScenePoint>> outlines;
  for (const sScenePrimitive& primitive : scene.primitives)
    outlines.push_back(Outline(primitive.points));
  std::vector<sExpectedPixel> frame(size_t(kSceneWidth) * kSceneHeight);
  for (int32_t y = 0; y < kSceneHeight; y++)
    for (int32_t x = 0; x < kSceneWidth; x++) {
      sExpectedPixel& pixel = frame[size_t(y) * kSceneWidth + x];
      pixel.known = Expect(scene, outlines, x, y, pixel.color);
    }
  return frame;
}
