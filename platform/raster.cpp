#include "platform/raster.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kSubPixelShift = 4;  // vertex positions snap to 1/16 pixel
constexpr int64_t kSubPixel = 1 << kSubPixelShift;
// Beyond this many pixels from the target a vertex is garbage; the products of the edge
// functions stay far inside 64 bits below it.
constexpr float kFarthestCoordinate = float(1 << 22);
// Texture coordinates beyond this many texels carry no position any more.
constexpr float kFarthestTexel = float(1 << 30);

// The helpers of the pixel loops go inline into each version of it.
#define RASTER_INLINE [[gnu::always_inline]] inline

struct sColor8 {
  int r, g, b, a;
};

sColor8 Unpack(uint32_t c) {
  return {int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255), int(c >> 24)};
}

RASTER_INLINE uint32_t Load(const uint8_t* p, int bytes) {
  uint32_t value = uint32_t(p[0]) | uint32_t(p[1]) << 8;
  if (bytes > 2) value |= uint32_t(p[2]) << 16;
  if (bytes > 3) value |= uint32_t(p[3]) << 24;
  return value;
}

RASTER_INLINE void Store(uint8_t* p, int bytes, uint32_t value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  if (bytes > 2) p[2] = uint8_t(value >> 16);
  if (bytes > 3) p[3] = uint8_t(value >> 24);
}

// A channel of a pixel widened to 8 bits, its top bits repeated into the low ones so that the
// largest value becomes 255.
RASTER_INLINE int Expand(uint32_t pixel, sRasterChannel c, int none) {
  if (c.bits == 0) return none;
  const uint32_t value = (pixel >> c.shift) & ((uint32_t(1) << c.bits) - 1);
  if (c.bits == 8) return int(value);
  // Four bits and more need the top bits once; fewer need them again and again.
  if (c.bits >= 4) return int(value << (8 - c.bits) | value >> (2 * c.bits - 8));
  int out = int(value) << (8 - c.bits);
  for (int filled = c.bits; filled < 8; filled += c.bits) out |= out >> c.bits;
  return out & 255;
}

RASTER_INLINE sColor8 FromTarget(const sRasterTarget& t, uint32_t pixel) {
  return {Expand(pixel, t.red, 0), Expand(pixel, t.green, 0), Expand(pixel, t.blue, 0),
          Expand(pixel, t.alpha, 255)};
}

RASTER_INLINE sColor8 Texel(const sRasterTexture& tex, int x, int y) {
  const uint32_t t =
      Load(tex.texels + int64_t(y) * tex.pitch + int64_t(x) * tex.bytesPerTexel, tex.bytesPerTexel);
  return {Expand(t, tex.red, 0), Expand(t, tex.green, 0), Expand(t, tex.blue, 0),
          Expand(t, tex.alpha, 255)};
}

RASTER_INLINE int Wrap(int i, int n) {
  if ((n & (n - 1)) == 0) return i & (n - 1);  // the usual sizes: no division
  i %= n;
  return i < 0 ? i + n : i;
}

// Texel position t (in texels) as a whole texel and the fraction past it, wrapped; a position
// that is not a number or too far off to mean anything is texel 0.
RASTER_INLINE int WholeTexel(float t, int n, float* fraction = nullptr) {
  if (!(t > -kFarthestTexel && t < kFarthestTexel)) t = 0;
  const float whole = std::floor(t);
  if (fraction) *fraction = t - whole;
  return Wrap(int(whole), n);
}

RASTER_INLINE int Factor(eRasterFactor f, int alpha) {
  switch (f) {
    case eRasterFactor::kZero: return 0;
    case eRasterFactor::kOne: return 255;
    case eRasterFactor::kSourceAlpha: return alpha;
    case eRasterFactor::kInverseSourceAlpha: return 255 - alpha;
  }
  return 255;
}

RASTER_INLINE bool Passes(eRasterCompare f, uint32_t incoming, uint32_t stored) {
  switch (f) {
    case eRasterCompare::kNever: return false;
    case eRasterCompare::kLess: return incoming < stored;
    case eRasterCompare::kEqual: return incoming == stored;
    case eRasterCompare::kLessEqual: return incoming <= stored;
    case eRasterCompare::kGreater: return incoming > stored;
    case eRasterCompare::kNotEqual: return incoming != stored;
    case eRasterCompare::kGreaterEqual: return incoming >= stored;
    case eRasterCompare::kAlways: return true;
  }
  return true;
}

// z from 0 to 1 as a depth value of the given width; outside that range it is held at the ends.
RASTER_INLINE uint32_t DepthValue(float z, int bits) {
  const double clamped = z > 0.0f ? (z < 1.0f ? double(z) : 1.0) : 0.0;  // NaN goes to 0
  const double largest = bits >= 32 ? 4294967295.0 : double((uint32_t(1) << bits) - 1);
  return uint32_t(clamped * largest + 0.5);
}

int64_t FloorDivide(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// An edge function in 1/16-pixel units, positive inside. Top and left edges own the pixels
// whose centres lie exactly on them.
struct sEdge {
  int64_t dx, dy;  // change per pixel step in x and y
  int64_t value;   // at the centre of the first pixel of the box
  int64_t bias;    // 0 for top-left edges, -1 otherwise

  sEdge(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
    const int64_t ex = bx - ax, ey = by - ay;
    dx = -ey * kSubPixel;
    dy = ex * kSubPixel;
    value = ex * (py - ay) - ey * (px - ax);
    const bool topLeft = ey < 0 || (ey == 0 && ex > 0);
    bias = topLeft ? 0 : -1;
  }

  // Narrows [first, last] (pixel offsets from the box's left) to where the edge holds the
  // centre in the row whose first value is rowValue.
  void Span(int64_t rowValue, int64_t& first, int64_t& last) const {
    const int64_t need = -(rowValue + bias);  // inside when dx * k >= need
    if (dx > 0) {
      first = std::max(first, -FloorDivide(-need, dx));
    } else if (dx < 0) {
      last = std::min(last, FloorDivide(-need, -dx));
    } else if (need > 0) {
      last = first - 1;
    }
  }
};

// An attribute across the triangle: its value at the centre of the box's first pixel and its
// change per pixel step.
struct sPlane {
  float base = 0, dx = 0, dy = 0;
  float Row(int j) const { return base + dy * float(j); }
};

struct sWeights {
  double base1, dx1, dy1;  // of the second vertex
  double base2, dx2, dy2;  // of the third vertex
  sPlane Plane(float a0, float a1, float a2) const {
    const double d1 = double(a1) - a0, d2 = double(a2) - a0;
    return {float(a0 + base1 * d1 + base2 * d2), float(dx1 * d1 + dx2 * d2),
            float(dy1 * d1 + dy2 * d2)};
  }
};

bool Usable(const sRasterVertex& v) {
  return std::fabs(v.x) < kFarthestCoordinate && std::fabs(v.y) < kFarthestCoordinate;
}

enum class eSampling { kNone, kNearest, kLinear };

// The channels of the target as shifts: down from 8 bits to the channel's width, then up to its
// place; a channel the pixel lacks is masked out.
struct sPacker {
  int down[4] = {}, up[4] = {};
  uint32_t keep[4] = {};
  sPacker() = default;
  explicit sPacker(const sRasterTarget& t) {
    const sRasterChannel channels[4] = {t.red, t.green, t.blue, t.alpha};
    for (int i = 0; i < 4; i++) {
      const int bits = std::min<int>(channels[i].bits, 8);
      down[i] = 8 - bits;
      up[i] = channels[i].shift;
      keep[i] = bits ? ~uint32_t(0) : 0;
    }
  }
  uint32_t Pack(const sColor8& c) const {
    return (uint32_t(c.r) >> down[0] << up[0] & keep[0]) |
           (uint32_t(c.g) >> down[1] << up[1] & keep[1]) |
           (uint32_t(c.b) >> down[2] << up[2] & keep[2]) |
           (uint32_t(c.a) >> down[3] << up[3] & keep[3]);
  }
};

// What the pixels of one triangle need, worked out once for it.
struct sSetup {
  const sRasterTarget* target;
  sPacker packer;
  const sRasterState* state;
  const sRasterTexture* texture;
  bool texture565;    // the usual texels, decoded without looking at the channels
  bool textureAlpha;  // the texture has an alpha channel
  sColor8 flat;
  sPlane z, red, green, blue, alpha, uq, vq, q;
  int minX, minY;
};

RASTER_INLINE sColor8 Texel565(uint32_t t) {
  const int r = int(t >> 11), g = int(t >> 5) & 63, b = int(t) & 31;
  return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255};
}

template <eSampling kSampling>
RASTER_INLINE sColor8 Sample(const sSetup& d, float u, float v) {
  const sRasterTexture& tex = *d.texture;
  auto texel = [&](int x, int y) {
    const uint8_t* p = tex.texels + int64_t(y) * tex.pitch + int64_t(x) * tex.bytesPerTexel;
    return d.texture565 ? Texel565(uint32_t(p[0] | p[1] << 8)) : Texel(tex, x, y);
  };
  if constexpr (kSampling == eSampling::kNearest)
    return texel(WholeTexel(u * float(tex.width), tex.width),
                 WholeTexel(v * float(tex.height), tex.height));
  // Texel centres lie at half-texel positions; the four around the sample are mixed.
  float fx, fy;
  const int x0 = WholeTexel(u * float(tex.width) - 0.5f, tex.width, &fx);
  const int y0 = WholeTexel(v * float(tex.height) - 0.5f, tex.height, &fy);
  const int x1 = x0 + 1 == tex.width ? 0 : x0 + 1, y1 = y0 + 1 == tex.height ? 0 : y0 + 1;
  const int wx = std::clamp(int(fx * 256.0f), 0, 256), wy = std::clamp(int(fy * 256.0f), 0, 256);
  const sColor8 c00 = texel(x0, y0), c10 = texel(x1, y0), c01 = texel(x0, y1), c11 = texel(x1, y1);
  auto mix = [&](int a, int b, int c, int e) {
    const int top = a * (256 - wx) + b * wx, bottom = c * (256 - wx) + e * wx;
    return (top * (256 - wy) + bottom * wy + 32768) >> 16;
  };
  return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g),
          mix(c00.b, c10.b, c01.b, c11.b), mix(c00.a, c10.a, c01.a, c11.a)};
}

// One row of a triangle, from pixel offset first to last (from the box's left). A version for
// each combination of the features that cost, so that a pixel pays only for what it uses.
template <bool kGouraud, eSampling kSampling, bool kDepth, bool kBlend>
void Span(const sSetup& d, int y, int64_t first, int64_t last) {
  const sRasterTarget& t = *d.target;
  const sRasterState& s = *d.state;
  const int j = y - d.minY, bytes = t.bytesPerPixel, depthBytes = t.depthBits / 8;
  const float zRow = d.z.Row(j), rRow = d.red.Row(j), gRow = d.green.Row(j);
  const float bRow = d.blue.Row(j), aRow = d.alpha.Row(j);
  const float uRow = d.uq.Row(j), vRow = d.vq.Row(j), qRow = d.q.Row(j);
  uint8_t* pixel = t.pixels + int64_t(y) * t.pitch + (d.minX + first) * bytes;
  uint8_t* depthAt =
      kDepth ? t.depth + int64_t(y) * t.depthPitch + (d.minX + first) * depthBytes : nullptr;
  for (int64_t k = first; k <= last; k++, pixel += bytes, depthAt += kDepth ? depthBytes : 0) {
    const float i = float(k);
    uint32_t depthValue = 0;
    if constexpr (kDepth) {
      depthValue = DepthValue(zRow + d.z.dx * i, t.depthBits);
      if (s.depthTest && !Passes(s.depthCompare, depthValue, Load(depthAt, depthBytes))) continue;
    }

    sColor8 color = d.flat;
    if constexpr (kGouraud) {
      auto channel = [&](float row, const sPlane& p) {
        return std::clamp(int(row + p.dx * i + 0.5f), 0, 255);
      };
      color = {channel(rRow, d.red), channel(gRow, d.green), channel(bRow, d.blue),
               channel(aRow, d.alpha)};
    }
    if constexpr (kSampling != eSampling::kNone) {
      const float toTexture = 1.0f / (qRow + d.q.dx * i);
      const sColor8 texel =
          Sample<kSampling>(d, (uRow + d.uq.dx * i) * toTexture, (vRow + d.vq.dx * i) * toTexture);
      if (s.textureBlend == eRasterTextureBlend::kDecal) {
        color = texel;
      } else {
        color = {(texel.r * color.r + 127) / 255, (texel.g * color.g + 127) / 255,
                 (texel.b * color.b + 127) / 255, d.textureAlpha ? texel.a : color.a};
      }
    }

    if constexpr (kBlend) {
      const sColor8 dest = FromTarget(t, Load(pixel, bytes));
      const int sf = Factor(s.sourceFactor, color.a), df = Factor(s.destFactor, color.a);
      auto mix = [&](int src, int dst) { return std::min(255, (src * sf + dst * df + 127) / 255); };
      color = {mix(color.r, dest.r), mix(color.g, dest.g), mix(color.b, dest.b),
               mix(color.a, dest.a)};
    }
    Store(pixel, bytes, d.packer.Pack(color));
    if constexpr (kDepth) {
      if (s.depthWrite) Store(depthAt, depthBytes, depthValue);
    }
  }
}

// Flat, untextured, unblended and without depth: one pixel value for the whole row.
void FillSpan(const sSetup& d, int y, int64_t first, int64_t last) {
  const sRasterTarget& t = *d.target;
  const uint32_t value = d.packer.Pack(d.flat);
  uint8_t* pixel = t.pixels + int64_t(y) * t.pitch + (d.minX + first) * t.bytesPerPixel;
  for (int64_t k = first; k <= last; k++, pixel += t.bytesPerPixel)
    Store(pixel, t.bytesPerPixel, value);
}

using SpanFunction = void (*)(const sSetup&, int, int64_t, int64_t);

template <bool kGouraud, eSampling kSampling>
SpanFunction PickSpan(bool depth, bool blend) {
  if (depth)
    return blend ? Span<kGouraud, kSampling, true, true> : Span<kGouraud, kSampling, true, false>;
  return blend ? Span<kGouraud, kSampling, false, true> : Span<kGouraud, kSampling, false, false>;
}

template <bool kGouraud>
SpanFunction PickSpan(eSampling sampling, bool depth, bool blend) {
  switch (sampling) {
    case eSampling::kNone: return PickSpan<kGouraud, eSampling::kNone>(depth, blend);
    case eSampling::kNearest: return PickSpan<kGouraud, eSampling::kNearest>(depth, blend);
    case eSampling::kLinear: break;
  }
  return PickSpan<kGouraud, eSampling::kLinear>(depth, blend);
}

SpanFunction PickSpan(bool gouraud, eSampling sampling, bool depth, bool blend) {
  if (!gouraud && sampling == eSampling::kNone && !depth && !blend) return FillSpan;
  return gouraud ? PickSpan<true>(sampling, depth, blend) : PickSpan<false>(sampling, depth, blend);
}

bool Is565(const sRasterTexture& t) {
  return t.bytesPerTexel == 2 && t.red.shift == 11 && t.red.bits == 5 && t.green.shift == 5 &&
         t.green.bits == 6 && t.blue.shift == 0 && t.blue.bits == 5 && t.alpha.bits == 0;
}

// Which way the triangle turns decides culling; reversed tells that its vertices come in the
// opposite order to the one culling goes by (every second triangle of a strip).
void Triangle(const sRasterTarget& t, const sRasterState& s, const sRasterVertex& first,
              const sRasterVertex& second, const sRasterVertex& third, bool reversed) {
  if (!t.pixels || t.width <= 0 || t.height <= 0) return;
  if (!Usable(first) || !Usable(second) || !Usable(third)) return;
  const sRasterVertex* v0 = &first;
  const sRasterVertex* v1 = &second;
  const sRasterVertex* v2 = &third;
  auto snap = [](float f) { return int64_t(std::lrint(double(f) * kSubPixel)); };
  int64_t x0 = snap(v0->x), y0 = snap(v0->y), x1 = snap(v1->x), y1 = snap(v1->y);
  int64_t x2 = snap(v2->x), y2 = snap(v2->y);
  int64_t area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
  if (area == 0) return;
  // With y downwards a positive area turns clockwise on the screen.
  const bool clockwise = (area > 0) != reversed;
  if (s.cull == eRasterCull::kClockwise && clockwise) return;
  if (s.cull == eRasterCull::kCounterClockwise && !clockwise) return;
  if (area < 0) {  // turned round, so that the inside is positive for every edge
    std::swap(v1, v2);
    std::swap(x1, x2);
    std::swap(y1, y2);
    area = -area;
  }

  const int64_t half = kSubPixel / 2;
  auto firstPixel = [&](int64_t lo) { return int((lo - half + kSubPixel - 1) >> kSubPixelShift); };
  auto lastPixel = [&](int64_t hi) { return int((hi - half) >> kSubPixelShift); };
  const int minX = std::max(0, firstPixel(std::min({x0, x1, x2})));
  const int maxX = std::min(t.width - 1, lastPixel(std::max({x0, x1, x2})));
  const int minY = std::max(0, firstPixel(std::min({y0, y1, y2})));
  const int maxY = std::min(t.height - 1, lastPixel(std::max({y0, y1, y2})));
  if (minX > maxX || minY > maxY) return;

  const int64_t px = int64_t(minX) * kSubPixel + half, py = int64_t(minY) * kSubPixel + half;
  const sEdge e12(x1, y1, x2, y2, px, py), e20(x2, y2, x0, y0, px, py), e01(x0, y0, x1, y1, px, py);

  // Attributes are a0 + l1 (a1 - a0) + l2 (a2 - a0), with l1 and l2 the weights of the second
  // and third vertex: the edge functions opposite them over the area.
  const double inverseArea = 1.0 / double(area);
  const sWeights w = {double(e20.value) * inverseArea, double(e20.dx) * inverseArea,
                      double(e20.dy) * inverseArea,    double(e01.value) * inverseArea,
                      double(e01.dx) * inverseArea,    double(e01.dy) * inverseArea};

  sSetup d = {};
  d.target = &t;
  d.packer = sPacker(t);
  d.state = &s;
  d.minX = minX;
  d.minY = minY;
  d.flat = Unpack(first.color);
  const bool depth = t.depth && (s.depthTest || s.depthWrite);
  if (depth) d.z = w.Plane(v0->z, v1->z, v2->z);
  if (s.gouraud) {
    const sColor8 c0 = Unpack(v0->color), c1 = Unpack(v1->color), c2 = Unpack(v2->color);
    d.red = w.Plane(float(c0.r), float(c1.r), float(c2.r));
    d.green = w.Plane(float(c0.g), float(c1.g), float(c2.g));
    d.blue = w.Plane(float(c0.b), float(c1.b), float(c2.b));
    d.alpha = w.Plane(float(c0.a), float(c1.a), float(c2.a));
  }

  eSampling sampling = eSampling::kNone;
  const sRasterTexture* tex = s.texture;
  if (tex && tex->texels && tex->width > 0 && tex->height > 0) {
    d.texture = tex;
    d.texture565 = Is565(*tex);
    d.textureAlpha = tex->alpha.bits > 0;
    auto weight = [&](const sRasterVertex* v) {
      return s.perspective && std::isfinite(v->rhw) && v->rhw > 0 ? v->rhw : 1.0f;
    };
    const float q0 = weight(v0), q1 = weight(v1), q2 = weight(v2);
    d.uq = w.Plane(v0->u * q0, v1->u * q1, v2->u * q2);
    d.vq = w.Plane(v0->v * q0, v1->v * q1, v2->v * q2);
    d.q = q0 != q1 || q0 != q2 ? w.Plane(q0, q1, q2) : sPlane{1, 0, 0};
    // Magnified when the triangle covers more pixels than texels.
    const double tw = tex->width, th = tex->height;
    const double texels = std::fabs((double(v1->u) - v0->u) * tw * (double(v2->v) - v0->v) * th -
                                    (double(v1->v) - v0->v) * th * (double(v2->u) - v0->u) * tw);
    const bool magnified = texels < double(area) / double(kSubPixel * kSubPixel);
    sampling =
        (magnified ? s.linearMagnify : s.linearMinify) ? eSampling::kLinear : eSampling::kNearest;
  }
  const SpanFunction span = PickSpan(s.gouraud, sampling, depth, s.blend);

  int64_t row12 = e12.value, row20 = e20.value, row01 = e01.value;
  for (int y = minY; y <= maxY; y++, row12 += e12.dy, row20 += e20.dy, row01 += e01.dy) {
    int64_t firstX = 0, lastX = maxX - minX;
    e12.Span(row12, firstX, lastX);
    e20.Span(row20, firstX, lastX);
    e01.Span(row01, firstX, lastX);
    if (firstX <= lastX) span(d, y, firstX, lastX);
  }
}

}  // namespace

void RasterTriangle(const sRasterTarget& target, const sRasterState& state, const sRasterVertex& a,
                    const sRasterVertex& b, const sRasterVertex& c) {
  Triangle(target, state, a, b, c, false);
}

void RasterStrip(const sRasterTarget& target, const sRasterState& state, const sRasterVertex* v,
                 int count) {
  for (int i = 0; i + 2 < count; i++) Triangle(target, state, v[i], v[i + 1], v[i + 2], i & 1);
}

// Vertex i+1 leads each triangle of a fan, so that it gives the flat colour, as Direct3D has
// it; the order turns the same way as (0, i+1, i+2).
void RasterFan(const sRasterTarget& target, const sRasterState& state, const sRasterVertex* v,
               int count) {
  for (int i = 0; i + 2 < count; i++) Triangle(target, state, v[i + 1], v[i + 2], v[0], false);
}

void RasterList(const sRasterTarget& target, const sRasterState& state, const sRasterVertex* v,
                int count) {
  for (int i = 0; i + 2 < count; i += 3) Triangle(target, state, v[i], v[i + 1], v[i + 2], false);
}
