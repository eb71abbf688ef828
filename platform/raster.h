// The software rasteriser behind the Direct3D device: screen-space triangles, already
// transformed and lit, into a 16- or 32-bit colour buffer with an optional depth buffer.
//
// Coverage follows the top-left rule: a pixel belongs to a triangle when its centre lies
// inside, or on a top or left edge, so triangles that share an edge draw each of its pixels
// exactly once. Vertex positions are snapped to 1/16 pixel. Colours are interpolated in
// screen space; texture coordinates with perspective (through rhw) when asked.
#pragma once

#include <cstdint>

// Where the pixels go. Channels are given by shift and width, so that 565, 1555, 4444 and the
// 32-bit layouts are all one case.
struct sRasterTarget {
  uint8_t* pixels = nullptr;
  int32_t pitch = 0;  // bytes from one row to the next
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 2;  // 2 or 4
  uint8_t redShift = 11, redBits = 5;
  uint8_t greenShift = 5, greenBits = 6;
  uint8_t blueShift = 0, blueBits = 5;
  // Depth: 16 or 32 bits a value, 0 is farthest. Null when there is no depth buffer.
  uint8_t* depth = nullptr;
  int32_t depthPitch = 0;
  int32_t depthBits = 16;
};

// A texture of 565 texels, addressed with wrapping.
struct sRasterTexture {
  const uint16_t* texels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;  // texels from one row to the next
};

enum class eRasterCompare : uint8_t { kNever, kLess, kEqual, kLessEqual, kGreater, kNotEqual, kGreaterEqual, kAlways };
enum class eRasterFactor : uint8_t { kZero, kOne, kSourceAlpha, kInverseSourceAlpha };
enum class eRasterTextureBlend : uint8_t { kDecal, kModulate };

struct sRasterState {
  bool gouraud = true;                 // false: every pixel takes the first vertex's colour
  const sRasterTexture* texture = nullptr;
  eRasterTextureBlend textureBlend = eRasterTextureBlend::kModulate;
  bool linearMagnify = false;
  bool perspective = true;
  bool depthTest = false;
  bool depthWrite = false;
  eRasterCompare depthCompare = eRasterCompare::kLessEqual;
  bool blend = false;
  eRasterFactor sourceFactor = eRasterFactor::kOne;
  eRasterFactor destFactor = eRasterFactor::kZero;
};

// The same layout as a transformed-and-lit Direct3D vertex.
struct sRasterVertex {
  float x, y, z, rhw;
  uint32_t color;  // alpha in the top byte, then red, green, blue
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(sRasterVertex) == 32);

void RasterTriangle(const sRasterTarget& target, const sRasterState& state, const sRasterVertex& a,
                    const sRasterVertex& b, const sRasterVertex& c);
// Strip: triangles (i, i+1, i+2). Fan: triangles (0, i+1, i+2).
void RasterStrip(const sRasterTarget& target, const sRasterState& state, const sRasterVertex* v, int count);
void RasterFan(const sRasterTarget& target, const sRasterState& state, const sRasterVertex* v, int count);
