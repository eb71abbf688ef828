#include "platform/raster.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kSubPixel = 16;  // vertex positions snap to 1/16 pixel

struct sColor8 {
  int r, g, b, a;
};

sColor8 Unpack(uint32_t c) {
  return {int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255), int(c >> 24)};
}

int Expand(uint32_t value, int bits) {
  if (bits >= 8) return int(value >> (bits - 8)) & 255;
  int out = int(value) << (8 - bits);
  for (int filled = bits; filled < 8; filled += bits) out |= out >> bits;
  return out & 255;
}

uint32_t ReadPixel(const uint8_t* p, int bytes) {
  return bytes == 2 ? *reinterpret_cast<const uint16_t*>(p) : *reinterpret_cast<const uint32_t*>(p);
}

void WritePixel(uint8_t* p, int bytes, uint32_t value) {
  if (bytes == 2)
    *reinterpret_cast<uint16_t*>(p) = uint16_t(value);
  else
    *reinterpret_cast<uint32_t*>(p) = value;
}

uint32_t Channel(int value, int shift, int bits) { return uint32_t(value >> (8 - bits)) << shift; }

sColor8 FromTarget(const sRasterTarget& t, uint32_t pixel) {
  auto field = [&](int shift, int bits) { return Expand((pixel >> shift) & ((1u << bits) - 1), bits); };
  return {field(t.redShift, t.redBits), field(t.greenShift, t.greenBits), field(t.blueShift, t.blueBits), 255};
}

uint32_t ToTarget(const sRasterTarget& t, const sColor8& c) {
  return Channel(c.r, t.redShift, t.redBits) | Channel(c.g, t.greenShift, t.greenBits) |
         Channel(c.b, t.blueShift, t.blueBits);
}

sColor8 Texel565(uint16_t t) { return {Expand(t >> 11, 5), Expand((t >> 5) & 63, 6), Expand(t & 31, 5), 255}; }

int Wrap(int i, int n) {
  i %= n;
  return i < 0 ? i + n : i;
}

sColor8 SampleNearest(const sRasterTexture& tex, float u, float v) {
  int x = Wrap(int(std::floor(u * float(tex.width))), tex.width);
  int y = Wrap(int(std::floor(v * float(tex.height))), tex.height);
  return Texel565(tex.texels[y * tex.pitch + x]);
}

sColor8 SampleLinear(const sRasterTexture& tex, float u, float v) {
  float fx = u * float(tex.width) - 0.5f, fy = v * float(tex.height) - 0.5f;
  float x0f = std::floor(fx), y0f = std::floor(fy);
  int wx = int((fx - x0f) * 256.0f), wy = int((fy - y0f) * 256.0f);
  int x0 = Wrap(int(x0f), tex.width), x1 = Wrap(int(x0f) + 1, tex.width);
  int y0 = Wrap(int(y0f), tex.height), y1 = Wrap(int(y0f) + 1, tex.height);
  sColor8 c00 = Texel565(tex.texels[y0 * tex.pitch + x0]), c10 = Texel565(tex.texels[y0 * tex.pitch + x1]);
  sColor8 c01 = Texel565(tex.texels[y1 * tex.pitch + x0]), c11 = Texel565(tex.texels[y1 * tex.pitch + x1]);
  auto mix = [&](int a, int b, int c, int d) {
    int top = a * (256 - wx) + b * wx, bottom = c * (256 - wx) + d * wx;
    return (top * (256 - wy) + bottom * wy + 32768) >> 16;
  };
  return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b), 255};
}

int Factor(eRasterFactor f, int alpha) {
  switch (f) {
    case eRasterFactor::kZero: return 0;
    case eRasterFactor::kOne: return 255;
    case eRasterFactor::kSourceAlpha: return alpha;
    case eRasterFactor::kInverseSourceAlpha: return 255 - alpha;
  }
  return 255;
}

bool Passes(eRasterCompare f, uint32_t incoming, uint32_t stored) {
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

uint32_t DepthValue(float z, int bits) {
  double clamped = std::clamp(double(z), 0.0, 1.0);
  return bits == 16 ? uint32_t(clamped * 65535.0 + 0.5) : uint32_t(clamped * 4294967295.0 + 0.5);
}

// An edge function in 1/16-pixel units: positive inside. Top and left edges own the pixels
// whose centres lie exactly on them.
struct sEdge {
  int64_t dx, dy;  // change per pixel step in x and y
  int64_t value;   // at the current pixel centre
  int64_t bias;    // 0 for top-left edges, -1 otherwise

  sEdge(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
    int64_t ex = bx - ax, ey = by - ay;
    dx = -ey * kSubPixel;
    dy = ex * kSubPixel;
    value = ex * (py - ay) - ey * (px - ax);
    bool topLeft = ey < 0 || (ey == 0 && ex > 0);
    bias = topLeft ? 0 : -1;
  }
  bool Inside(int64_t v) const { return v + bias >= 0; }
};

}  // namespace

void RasterTriangle(const sRasterTarget& t, const sRasterState& s, const sRasterVertex& first,
                    const sRasterVertex& second, const sRasterVertex& third) {
  const sRasterVertex* v0 = &first;
  const sRasterVertex* v1 = &second;
  const sRasterVertex* v2 = &third;
  auto snap = [](float f) { return int64_t(std::lrint(double(f) * kSubPixel)); };
  int64_t x0 = snap(v0->x), y0 = snap(v0->y), x1 = snap(v1->x), y1 = snap(v1->y), x2 = snap(v2->x), y2 = snap(v2->y);
  int64_t area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
  if (area == 0) return;
  if (area < 0) {  // no culling: turn the triangle round and draw it all the same
    std::swap(v1, v2);
    std::swap(x1, x2);
    std::swap(y1, y2);
    area = -area;
  }

  auto firstPixel = [](int64_t lo) { return int((lo - kSubPixel / 2 + kSubPixel - 1) >> 4); };
  auto lastPixel = [](int64_t hi) { return int((hi - kSubPixel / 2) >> 4); };
  int minX = std::max(0, firstPixel(std::min({x0, x1, x2})));
  int maxX = std::min(t.width - 1, lastPixel(std::max({x0, x1, x2})));
  int minY = std::max(0, firstPixel(std::min({y0, y1, y2})));
  int maxY = std::min(t.height - 1, lastPixel(std::max({y0, y1, y2})));
  if (minX > maxX || minY > maxY) return;

  int64_t px = int64_t(minX) * kSubPixel + kSubPixel / 2, py = int64_t(minY) * kSubPixel + kSubPixel / 2;
  sEdge e12(x1, y1, x2, y2, px, py), e20(x2, y2, x0, y0, px, py), e01(x0, y0, x1, y1, px, py);

  // Attributes are interpolated as a0 + l1 (a1 - a0) + l2 (a2 - a0), with l1 and l2 the weights
  // of the second and third vertex.
  const double inverseArea = 1.0 / double(area);
  const float l1dx = float(double(e20.dx) * inverseArea), l1dy = float(double(e20.dy) * inverseArea);
  const float l2dx = float(double(e01.dx) * inverseArea), l2dy = float(double(e01.dy) * inverseArea);
  float l1Row = float(double(e20.value) * inverseArea), l2Row = float(double(e01.value) * inverseArea);

  sColor8 c0 = Unpack(v0->color), c1 = Unpack(v1->color), c2 = Unpack(v2->color);
  const sColor8 flat = Unpack(first.color);
  const bool perspective = s.texture && s.perspective;
  auto q = [&](const sRasterVertex* v) { return perspective ? v->rhw : 1.0f; };
  float q0 = q(v0), q1 = q(v1), q2 = q(v2);
  float u0 = v0->u * q0, u1 = v1->u * q1, u2 = v2->u * q2;
  float w0 = v0->v * q0, w1 = v1->v * q1, w2 = v2->v * q2;

  // Magnified when the triangle covers more pixels than texels.
  bool linear = false;
  if (s.texture && s.linearMagnify) {
    double tw = s.texture->width, th = s.texture->height;
    double texelArea = std::fabs((double(v1->u) - v0->u) * tw * (double(v2->v) - v0->v) * th -
                                 (double(v1->v) - v0->v) * th * (double(v2->u) - v0->u) * tw);
    linear = texelArea < double(area) / (kSubPixel * kSubPixel);
  }

  for (int y = minY; y <= maxY; y++) {
    int64_t a = e12.value, b = e20.value, c = e01.value;
    float l1 = l1Row, l2 = l2Row;
    uint8_t* row = t.pixels + int64_t(y) * t.pitch;
    uint8_t* depthRow = t.depth ? t.depth + int64_t(y) * t.depthPitch : nullptr;
    for (int x = minX; x <= maxX; x++, a += e12.dx, b += e20.dx, c += e01.dx, l1 += l1dx, l2 += l2dx) {
      if (!e12.Inside(a) || !e20.Inside(b) || !e01.Inside(c)) continue;

      uint32_t depth = 0;
      if (depthRow && (s.depthTest || s.depthWrite)) {
        float z = v0->z + l1 * (v1->z - v0->z) + l2 * (v2->z - v0->z);
        depth = DepthValue(z, t.depthBits);
        uint32_t stored = t.depthBits == 16 ? reinterpret_cast<uint16_t*>(depthRow)[x]
                                             : reinterpret_cast<uint32_t*>(depthRow)[x];
        if (s.depthTest && !Passes(s.depthCompare, depth, stored)) continue;
      }

      sColor8 color = flat;
      if (s.gouraud) {
        auto lerp = [&](int i0, int i1, int i2) { return int(float(i0) + l1 * float(i1 - i0) + l2 * float(i2 - i0) + 0.5f); };
        color = {std::clamp(lerp(c0.r, c1.r, c2.r), 0, 255), std::clamp(lerp(c0.g, c1.g, c2.g), 0, 255),
                 std::clamp(lerp(c0.b, c1.b, c2.b), 0, 255), std::clamp(lerp(c0.a, c1.a, c2.a), 0, 255)};
      }
      if (s.texture) {
        float qq = q0 + l1 * (q1 - q0) + l2 * (q2 - q0);
        float u = (u0 + l1 * (u1 - u0) + l2 * (u2 - u0)) / qq;
        float v = (w0 + l1 * (w1 - w0) + l2 * (w2 - w0)) / qq;
        sColor8 texel = linear ? SampleLinear(*s.texture, u, v) : SampleNearest(*s.texture, u, v);
        if (s.textureBlend == eRasterTextureBlend::kDecal)
          color = texel;
        else
          color = {(texel.r * color.r + 127) / 255, (texel.g * color.g + 127) / 255, (texel.b * color.b + 127) / 255,
                   color.a};
      }

      uint8_t* pixel = row + x * t.bytesPerPixel;
      if (s.blend) {
        sColor8 dest = FromTarget(t, ReadPixel(pixel, t.bytesPerPixel));
        int sf = Factor(s.sourceFactor, color.a), df = Factor(s.destFactor, color.a);
        auto mix = [&](int src, int dst) { return std::min(255, (src * sf + dst * df + 127) / 255); };
        color = {mix(color.r, dest.r), mix(color.g, dest.g), mix(color.b, dest.b), color.a};
      }
      WritePixel(pixel, t.bytesPerPixel, ToTarget(t, color));
      if (depthRow && s.depthWrite) {
        if (t.depthBits == 16)
          reinterpret_cast<uint16_t*>(depthRow)[x] = uint16_t(depth);
        else
          reinterpret_cast<uint32_t*>(depthRow)[x] = depth;
      }
    }
    e12.value += e12.dy;
    e20.value += e20.dy;
    e01.value += e01.dy;
    l1Row += l1dy;
    l2Row += l2dy;
  }
}

void RasterStrip(const sRasterTarget& target, const sRasterState& state, const sRasterVertex* v, int count) {
  for (int i = 0; i + 2 < count; i++) RasterTriangle(target, state, v[i], v[i + 1], v[i + 2]);
}

// A fan's flat colour comes from the second vertex of each triangle, as Direct3D does it.
void RasterFan(const sRasterTarget& target, const sRasterState& state, const sRasterVertex* v, int count) {
  for (int i = 1; i + 1 < count; i++) RasterTriangle(target, state, v[i], v[i + 1], v[0]);
}
