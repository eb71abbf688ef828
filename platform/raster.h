// The software rasteriser behind the Direct3D device: screen-space triangles, already
// transformed and lit, into a 16-, 24- or 32-bit colour buffer with an optional depth buffer.
//
// Coverage follows the top-left rule: a pixel belongs to a triangle when its centre lies
// inside, or on a top or left edge, so triangles that share an edge draw each of its pixels
// exactly once. Vertex positions are snapped to 1/16 pixel. Colours and depth are interpolated
// in screen space, texture coordinates with perspective (through rhw) when asked. Textures
// wrap. Nothing is written outside the target, whatever the vertices: triangles are clipped to
// it, and a triangle with a coordinate that is not a number or lies absurdly far off the target
// is left out.
//
// Usage: describe the target (and the texture) once, set a state, then RasterTriangle,
// RasterStrip, RasterFan or RasterList. The calls keep nothing between them.
#pragma once

#include <cstdint>

// One colour channel of a pixel: bits wide (at most 8), starting at shift. Width 0: the pixel
// has none.
struct sRasterChannel {
  uint8_t shift = 0;
  uint8_t bits = 0;
};

// Where the pixels go.
struct sRasterTarget {
  uint8_t* pixels = nullptr;
  int32_t pitch = 0;  // bytes from one row to the next
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 2;  // 2, 3 or 4
  sRasterChannel red = {11, 5}, green = {5, 6}, blue = {0, 5};
  sRasterChannel alpha = {};  // written with the drawn alpha where the pixel has one
  // Depth: 16, 24 or 32 bits a value, 0 is farthest. Null when there is no depth buffer.
  uint8_t* depth = nullptr;
  int32_t depthPitch = 0;
  int32_t depthBits = 16;
};

// A texture: texels of 2, 3 or 4 bytes in the channels given (565 unless told otherwise). A
// texture without an alpha channel is opaque.
struct sRasterTexture {
  const uint8_t* texels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;  // bytes from one row to the next
  int32_t bytesPerTexel = 2;
  sRasterChannel red = {11, 5}, green = {5, 6}, blue = {0, 5};
  sRasterChannel alpha = {};
};

enum class eRasterCompare : uint8_t {
  kNever,
  kLess,
  kEqual,
  kLessEqual,
  kGreater,
  kNotEqual,
  kGreaterEqual,
  kAlways
};
enum class eRasterFactor : uint8_t { kZero, kOne, kSourceAlpha, kInverseSourceAlpha };
// Decal: the texel as it is, alpha included. Modulate: the texel times the colour; the alpha is
// the texel's when the texture has one, else the colour's.
enum class eRasterTextureBlend : uint8_t { kDecal, kModulate };
// Which triangles are left out, by their turn on the screen (y downwards).
enum class eRasterCull : uint8_t { kNone, kClockwise, kCounterClockwise };

struct sRasterState {
  bool gouraud = true;  // false: every pixel takes the colour of the triangle's first vertex
  const sRasterTexture* texture = nullptr;
  eRasterTextureBlend textureBlend = eRasterTextureBlend::kModulate;
  // Filters for a triangle that shows its texels larger (magnify) or smaller than pixels.
  bool linearMagnify = false;
  bool linearMinify = false;
  bool perspective = true;
  bool depthTest = false;
  bool depthWrite = false;
  eRasterCompare depthCompare = eRasterCompare::kLessEqual;
  bool blend = false;
  eRasterFactor sourceFactor = eRasterFactor::kOne;
  eRasterFactor destFactor = eRasterFactor::kZero;
  eRasterCull cull = eRasterCull::kNone;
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
// Strip: triangles (i, i+1, i+2), every second one turned round for culling so that a strip
// keeps one turn. Fan: triangles (0, i+1, i+2), flat-shaded with the colour of vertex i+1.
// List: triangles (3i, 3i+1, 3i+2); a partial triangle at the end is left out.
void RasterStrip(const sRasterTarget& target, const sRasterState& state, const sRasterVertex* v,
                 int count);
void RasterFan(const sRasterTarget& target, const sRasterState& state, const sRasterVertex* v,
               int count);
void RasterList(const sRasterTarget& target, const sRasterState& state, const sRasterVertex* v,
                int count);
