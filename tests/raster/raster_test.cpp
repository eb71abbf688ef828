/*
 * Draws triangles, lists, strips and fans into small buffers in memory and compares single pixels
 * or the number of covered ones with values worked out by hand. Frame owns the buffers and
 * describes them as an sRasterTarget, V builds a vertex, and Flat gives a state without colour
 * interpolation on which most tests switch on just the feature they check. Expected values rest on
 * two rules: a pixel is sampled at its centre, and a centre lying exactly on an edge belongs to
 * only one of the two triangles that share it.
 */
#include "platform/raster.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// A small 32-bit frame (8 bits a channel) with an optional 16-bit depth buffer.
struct Frame {
  // The size of the buffer, kept apart from target.width and target.height: a test can narrow the
  // target and still read the pixels beyond it through At.
  int width, height;
  std::vector<uint32_t> pixels;
  std::vector<uint16_t> depth;
  // Points into the vectors above, so the target of a copied Frame would still draw into the
  // original.
  sRasterTarget target;

  // Pixels and depth start at zero. With a greater-or-equal compare a depth of 0 is the farthest,
  // so the first triangle passes. Pitches are in bytes. The channels fill the low 24 bits, so
  // white reads back as 0x00FFFFFF.
  Frame(int w, int h, bool withDepth = false)
      : width(w), height(h), pixels(size_t(w * h)), depth(withDepth ? size_t(w * h) : 0) {
    target.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    target.pitch = w * 4;
    target.width = w;
    target.height = h;
    target.bytesPerPixel = 4;
    target.red = {16, 8};
    target.green = {8, 8};
    target.blue = {0, 8};
    if (withDepth) {
      target.depth = reinterpret_cast<uint8_t*>(depth.data());
      target.depthPitch = w * 2;
      target.depthBits = 16;
    }
  }
  uint32_t At(int x, int y) const { return pixels[size_t(y * width + x)]; }
  // Counts pixels that are not zero, so black drawn on the cleared frame would not show; the tests
  // that use it draw in V's default white.
  int Covered() const {
    int n = 0;
    for (uint32_t p : pixels) n += p != 0;
    return n;
  }
};

// With rhw 1 at every vertex, perspective changes nothing; the tests that need other depths set
// rhw afterwards.
sRasterVertex V(float x, float y, uint32_t color = 0xFFFFFFFF, float u = 0, float v = 0,
                float z = 0) {
  return {x, y, z, 1.0f, color, 0, u, v};
}

// Gouraud shading is on in a default state, so it has to be switched off here.
sRasterState Flat() {
  sRasterState s;
  s.gouraud = false;
  return s;
}

TEST(Raster, FlatTriangleCoversPixelCentresInsideAndOnTopLeftEdgesOnly) {
  Frame f(8, 8);
  // Pixel (1, 1) has its centre at 1.5 + 1.5 = 3 and is drawn; pixel (1, 2) has 1.5 + 2.5 = 4,
  // exactly on the long edge, and is left out.
  RasterTriangle(f.target, Flat(), V(0, 0), V(4, 0), V(0, 4));
  // Centres with x + y + 1 < 4 are inside; those on the long edge (x + y = 3) belong to the
  // neighbour across it.
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) EXPECT_EQ(f.At(x, y) != 0, x + y <= 2) << x << "," << y;
  EXPECT_EQ(f.At(0, 0), 0x00FFFFFFu);
}

TEST(Raster, TrianglesSharingAnEdgeCoverItOnce) {
  // Corners in order around the quad; it is cut along a to c, the edge that both triangles share.
  struct Quad {
    sRasterVertex a, b, c, d;
  };
  // The first diagonal runs exactly through pixel centres, the second quad has fractional corners,
  // and the third is a diamond whose corners lie outside the frame.
  const Quad quads[] = {
      {V(0, 0), V(8, 0), V(8, 8), V(0, 8)},
      {V(0.3f, 0.7f), V(7.9f, 1.2f), V(6.6f, 6.1f), V(2.2f, 7.6f)},
      {V(4, -1), V(9, 4), V(4, 9), V(-1, 4)},
  };
  sRasterState add = Flat();
  // Adding the source to the target turns each pixel into a counter of how often it was drawn.
  add.blend = true;
  add.sourceFactor = eRasterFactor::kOne;
  add.destFactor = eRasterFactor::kOne;
  for (const Quad& q : quads) {
    Frame f(8, 8);
    sRasterVertex a = q.a, b = q.b, c = q.c, d = q.d;
    // One step in each channel: a pixel drawn twice would read 0x00020202. Zero is accepted below
    // because two of the quads leave parts of the frame uncovered.
    a.color = b.color = c.color = d.color = 0x00010101;
    RasterTriangle(f.target, add, a, b, c);
    RasterTriangle(f.target, add, a, c, d);
    for (uint32_t p : f.pixels) EXPECT_TRUE(p == 0 || p == 0x00010101u) << std::hex << p;
  }
}

TEST(Raster, GouraudMatchesTheVertexColoursAtTheCornersAndBlendsBetween) {
  Frame f(16, 16);
  sRasterState s;
  // The vertices sit on pixel centres, so pixel (0, 0) gets pure red. Pixel (4, 0) lies 4 of 8
  // pixels along the edge from red to green, and half of 255 rounds to 0x80 in both channels.
  RasterTriangle(f.target, s, V(0.5f, 0.5f, 0xFFFF0000), V(8.5f, 0.5f, 0xFF00FF00),
                 V(0.5f, 8.5f, 0xFF0000FF));
  EXPECT_EQ(f.At(0, 0), 0x00FF0000u);
  EXPECT_EQ(f.At(4, 0), 0x00808000u);
  EXPECT_EQ(f.At(0, 4), 0x00800080u);
  EXPECT_EQ(f.At(8, 0), 0u);  // the far corners lie on the long edge, owned by the neighbour
}

// A 2 x 2 texture: red, green / blue, white.
const uint16_t kTexels[] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
// Width, height and row pitch in bytes: two texels of 16 bits make 4. The channels are left at
// their defaults, which these tests read as 565.
const sRasterTexture kTexture{reinterpret_cast<const uint8_t*>(kTexels), 2, 2, 4};

// Stretches the texture once over 4 x 4 pixels, so that each texel fills 2 x 2 of them. Pixel (1,
// 3) has u = 1.5 / 4 = 0.375 and v = 3.5 / 4 = 0.875, which is the left texel of the lower row:
// blue.
void TexturedQuad(Frame& f, const sRasterState& s, uint32_t color) {
  sRasterVertex a = V(0, 0, color, 0, 0), b = V(4, 0, color, 1, 0), c = V(4, 4, color, 1, 1),
                d = V(0, 4, color, 0, 1);
  RasterTriangle(f.target, s, a, b, c);
  RasterTriangle(f.target, s, a, c, d);
}

TEST(Raster, DecalShowsTexelsAndModulateScalesThemByTheVertexColour) {
  sRasterState decal = Flat();
  decal.texture = &kTexture;
  decal.textureBlend = eRasterTextureBlend::kDecal;
  Frame f(4, 4);
  TexturedQuad(f, decal, 0xFF000000);  // decal ignores the (black) vertex colour
  EXPECT_EQ(f.At(0, 0), 0x00FF0000u);
  EXPECT_EQ(f.At(3, 0), 0x0000FF00u);
  EXPECT_EQ(f.At(1, 3), 0x000000FFu);
  EXPECT_EQ(f.At(2, 2), 0x00FFFFFFu);

  sRasterState modulate = decal;
  modulate.textureBlend = eRasterTextureBlend::kModulate;
  Frame g(4, 4);
  TexturedQuad(g, modulate, 0xFF808040);
  // The red texel keeps only the vertex colour's red, 0x80. The white texel at (3, 3) gives the
  // vertex colour back unchanged.
  EXPECT_EQ(g.At(0, 0), 0x00800000u);
  EXPECT_EQ(g.At(3, 3), 0x00808040u);
}

TEST(Raster, LinearMagnificationBlendsNeighbouringTexels) {
  const uint16_t blackWhite[] = {0x0000, 0xFFFF};
  const sRasterTexture tex{reinterpret_cast<const uint8_t*>(blackWhite), 2, 1, 4};
  sRasterState s = Flat();
  s.texture = &tex;
  s.textureBlend = eRasterTextureBlend::kDecal;
  s.linearMagnify = true;
  // Texel centres lie at u 0.25 and 0.75. Pixel 0 has u = 0.25 + 0.5 / 32 = 0.266, about 3 percent
  // white or 8 of 255; pixel 15 mirrors it with about 247, and pixel 8 comes to about 135. The
  // limits below leave room for rounding.
  Frame f(16, 1);
  // u runs over the inner half so that no wrapped neighbour takes part.
  sRasterVertex a = V(0, 0, 0, 0.25f, 0), b = V(16, 0, 0, 0.75f, 0), c = V(16, 1, 0, 0.75f, 1),
                d = V(0, 1, 0, 0.25f, 1);
  RasterTriangle(f.target, s, a, b, c);
  RasterTriangle(f.target, s, a, c, d);
  for (int x = 1; x < 16; x++) EXPECT_GE(f.At(x, 0) & 255, f.At(x - 1, 0) & 255) << x;
  EXPECT_LT(f.At(0, 0) & 255, 20u);
  EXPECT_GT(f.At(15, 0) & 255, 235u);
  EXPECT_NEAR(int(f.At(8, 0) & 255), 128, 12);
}

TEST(Raster, DepthTestGreaterOrEqualWithWritesHidesAFartherTriangleDrawnLater) {
  Frame f(8, 8, true);
  sRasterState s = Flat();
  // Both are needed: without the write, the buffer would stay at 0 and the farther triangle would
  // pass the test too.
  s.depthTest = s.depthWrite = true;
  // A larger z is nearer: 0.4 is rejected against the stored 0.5, and 0.6 replaces it.
  s.depthCompare = eRasterCompare::kGreaterEqual;
  RasterTriangle(f.target, s, V(0, 0, 0xFFFF0000, 0, 0, 0.5f), V(8, 0, 0xFFFF0000, 0, 0, 0.5f),
                 V(0, 8, 0xFFFF0000, 0, 0, 0.5f));
  EXPECT_EQ(f.At(1, 1), 0x00FF0000u);
  RasterTriangle(f.target, s, V(0, 0, 0xFF00FF00, 0, 0, 0.4f), V(8, 0, 0xFF00FF00, 0, 0, 0.4f),
                 V(0, 8, 0xFF00FF00, 0, 0, 0.4f));
  EXPECT_EQ(f.At(1, 1), 0x00FF0000u);
  RasterTriangle(f.target, s, V(0, 0, 0xFF0000FF, 0, 0, 0.6f), V(8, 0, 0xFF0000FF, 0, 0, 0.6f),
                 V(0, 8, 0xFF0000FF, 0, 0, 0.6f));
  EXPECT_EQ(f.At(1, 1), 0x000000FFu);
}

TEST(Raster, AlphaAndAdditiveBlends) {
  struct Case {
    eRasterFactor source, dest;
    uint32_t color, expected;
  };
  // On white, alpha 0x80 gives red 128 + 127 = 255, while green and blue keep 127 = 0x7F. One plus
  // one goes past 255 in every channel and has to saturate rather than wrap. One and zero replaces
  // the pixel, and the source alpha of 0x10 plays no part.
  const Case cases[] = {
      {eRasterFactor::kSourceAlpha, eRasterFactor::kInverseSourceAlpha, 0x80FF0000, 0x00FF7F7Fu},
      {eRasterFactor::kOne, eRasterFactor::kOne, 0xFF204060, 0x00FFFFFFu},
      {eRasterFactor::kOne, eRasterFactor::kZero, 0x10204060, 0x00204060u},
  };
  for (const Case& c : cases) {
    Frame f(4, 4);
    std::fill(f.pixels.begin(), f.pixels.end(), 0x00FFFFFFu);
    sRasterState s = Flat();
    s.blend = true;
    s.sourceFactor = c.source;
    s.destFactor = c.dest;
    RasterTriangle(f.target, s, V(0, 0, c.color), V(4, 0, c.color), V(0, 4, c.color));
    EXPECT_EQ(f.At(0, 0), c.expected);
    // Outside the triangle, so the background must survive every blend.
    EXPECT_EQ(f.At(3, 3), 0x00FFFFFFu);
  }
}

TEST(Raster, SixteenBitTargetsPackAndReadBackTheirChannels) {
  std::vector<uint16_t> pixels(16, 0xFFFF);
  // Bytes per pixel and channels keep their defaults, 16 bits in 565, so four pixels make a pitch
  // of 8 bytes.
  sRasterTarget t;
  t.pixels = reinterpret_cast<uint8_t*>(pixels.data());
  t.pitch = 8, t.width = 4, t.height = 4;
  sRasterState s = Flat();
  s.blend = true;
  s.sourceFactor = eRasterFactor::kSourceAlpha;
  s.destFactor = eRasterFactor::kInverseSourceAlpha;
  // Black with alpha 128 leaves 127 of 255 of the white. Cut to five and six bits this is 127 >> 3
  // = 15 and 127 >> 2 = 31.
  RasterTriangle(t, s, V(0, 0, 0x80000000), V(4, 0, 0x80000000), V(0, 4, 0x80000000));
  // Half of white in 565: red 15 of 31, green 31 of 63, blue 15.
  EXPECT_EQ(pixels[0], (15 << 11) | (31 << 5) | 15);
}

TEST(Raster, TrianglesReachingPastTheTargetAreClippedToIt) {
  Frame f(8, 8);
  // The triangle encloses the whole frame, so all 8 x 8 = 64 pixels must be drawn.
  RasterTriangle(f.target, Flat(), V(-100, -100), V(300, -50), V(-20, 400));
  EXPECT_EQ(f.Covered(), 64);
  // With a count of 0 the vertex pointer must not be read.
  RasterStrip(f.target, Flat(), nullptr, 0);
  Frame g(8, 8);
  RasterTriangle(g.target, Flat(), V(20, 20), V(30, 20), V(20, 30));
  EXPECT_EQ(g.Covered(), 0);
}

TEST(Raster, StripsAndFansDrawEveryTriangleOfTheirVertices) {
  Frame strip(8, 8), fan(8, 8);
  // A strip goes zigzag, each new vertex forming a triangle with the two before it. The fan below
  // goes around the quad, with its first vertex in every triangle. If either lost one of its two
  // triangles, about half of the frame would stay empty.
  const sRasterVertex quadStrip[] = {V(0, 0), V(8, 0), V(0, 8), V(8, 8)};
  RasterStrip(strip.target, Flat(), quadStrip, 4);
  EXPECT_EQ(strip.Covered(), 64);
  const sRasterVertex quadFan[] = {V(0, 0), V(8, 0), V(8, 8), V(0, 8)};
  RasterFan(fan.target, Flat(), quadFan, 4);
  EXPECT_EQ(fan.Covered(), 64);
}

}  // namespace

namespace {

TEST(Raster, CullingGoesByTheTurnOnTheScreenAndAStripKeepsOneTurn) {
  // (0,0) (8,0) (0,8) turns clockwise with y downwards; a strip's second triangle turns the
  // other way in vertex order, yet belongs to the same face.
  const sRasterVertex clockwise[] = {V(0, 0), V(8, 0), V(0, 8)};
  // The same triangle with two vertices swapped, which reverses its turn.
  const sRasterVertex counter[] = {V(0, 0), V(0, 8), V(8, 0)};
  const sRasterVertex strip[] = {V(0, 0), V(8, 0), V(0, 8), V(8, 8)};
  // stripCovered is all or nothing: a strip that did not allow for the alternating turn would lose
  // one of its two triangles and cover only part of the 64 pixels.
  struct Case {
    eRasterCull cull;
    bool clockwiseDrawn, counterDrawn;
    int stripCovered;
  };
  const Case cases[] = {
      {eRasterCull::kNone, true, true, 64},
      {eRasterCull::kClockwise, false, true, 0},
      {eRasterCull::kCounterClockwise, true, false, 64},
  };
  for (const Case& c : cases) {
    sRasterState s = Flat();
    s.cull = c.cull;
    // A frame for each primitive, so that one draw cannot hide that another was culled.
    Frame a(8, 8), b(8, 8), strips(8, 8);
    RasterList(a.target, s, clockwise, 3);
    RasterList(b.target, s, counter, 3);
    RasterStrip(strips.target, s, strip, 4);
    EXPECT_EQ(a.Covered() > 0, c.clockwiseDrawn) << int(c.cull);
    EXPECT_EQ(b.Covered() > 0, c.counterDrawn) << int(c.cull);
    EXPECT_EQ(strips.Covered(), c.stripCovered) << int(c.cull);
  }
}

TEST(Raster, ThreeBytePixelsAndEveryDepthWidthKeepTheNearerTriangle) {
  for (int depthBits : {16, 24, 32}) {
    // The pitch is 5 * 3 + 1 = 16 bytes, so rows do not start at multiples of the pixel size, and
    // byte 15 of each row belongs to no pixel.
    const int w = 5, h = 4, pitch = w * 3 + 1;  // a padding byte after every row
    // The filler makes a write into the padding visible, for instance from a pixel stored as four
    // bytes instead of three.
    std::vector<uint8_t> pixels(size_t(pitch * h), 0xEE);
    std::vector<uint8_t> depth(size_t(w * h * depthBits / 8), 0);
    sRasterTarget t;
    t.pixels = pixels.data();
    t.pitch = pitch, t.width = w, t.height = h, t.bytesPerPixel = 3;
    t.red = {16, 8}, t.green = {8, 8}, t.blue = {0, 8};
    t.depth = depth.data(), t.depthPitch = w * depthBits / 8, t.depthBits = depthBits;
    sRasterState s = Flat();
    s.depthTest = s.depthWrite = true;
    s.depthCompare = eRasterCompare::kGreaterEqual;
    // The second lies just behind the first. Sixteen bits over the range 0 to 1 have steps of
    // about 0.000015, so a difference of 0.0001 must still count at the coarsest width.
    const float zs[] = {0.5f, 0.4999f, 0.75f};
    const uint32_t colors[] = {0xFF112233, 0xFF445566, 0xFF778899};
    for (int i = 0; i < 3; i++) {
      // Larger than the 5 x 4 target, so it covers every pixel and clipping is at work as well.
      const sRasterVertex quad[] = {
          V(0, 0, colors[i], 0, 0, zs[i]), V(8, 0, colors[i], 0, 0, zs[i]),
          V(0, 8, colors[i], 0, 0, zs[i]), V(8, 8, colors[i], 0, 0, zs[i])};
      RasterStrip(t, s, quad, 4);
      // Triangle 1 is hidden, so the first colour must still be there after it.
      const uint32_t visible = i == 1 ? colors[0] : colors[i];
      for (int y = 0; y < h; y++) {
        const uint8_t* p = &pixels[size_t(y * pitch)];
        // Blue has shift 0 and is the first byte in memory: 0xFF112233 is stored as 33 22 11.
        for (int x = 0; x < w; x++)
          EXPECT_EQ(uint32_t(p[3 * x] | p[3 * x + 1] << 8 | p[3 * x + 2] << 16), visible & 0xFFFFFF)
              << depthBits << " bits, triangle " << i << " at " << x << "," << y;
        EXPECT_EQ(p[3 * w], 0xEE) << "padding of row " << y;
      }
    }
  }
}

TEST(Raster, NothingIsWrittenOutsideTheTargetWhateverTheVertices) {
  const float inf = std::numeric_limits<float>::infinity(),
              nan = std::numeric_limits<float>::quiet_NaN();
  // A 6 x 6 target inside an 8 x 8 buffer: the two columns and rows beyond it must stay clear.
  Frame f(8, 8);
  // Only the target shrinks; its pitch stays at 8 pixels, so columns 6 and 7 are where a span that
  // ran too far would land.
  f.target.width = 6;
  f.target.height = 6;
  sRasterState s;
  s.texture = &kTexture;
  s.linearMagnify = true;
  s.blend = true;
  // Adding can only brighten, so a later draw cannot wipe out the trace of a stray write.
  s.sourceFactor = s.destFactor = eRasterFactor::kOne;
  // Huge positions, then texture coordinates that are infinite, huge or not numbers: the position
  // must be clipped and the texel lookup must stay within the 2 x 2 texture.
  const sRasterVertex cover[][3] = {
      {V(-1e6f, -1e6f), V(1e6f, -1e6f), V(-1e6f, 1e6f)},
      {V(-3e6f, -3e6f), V(4e6f, -2e6f), V(-2e6f, 4e6f)},
      {V(0, 0, 0xFFFFFFFF, nan, inf), V(9, 0, 0xFFFFFFFF, 1e30f, -1e30f),
       V(0, 9, 0xFFFFFFFF, 0, nan)},
  };
  for (const auto& t : cover) RasterTriangle(f.target, s, t[0], t[1], t[2]);
  sRasterVertex badW[] = {V(0, 0), V(9, 0), V(0, 9)};
  // Zero, negative and NaN describe no usable depth; what is drawn is left open, provided that it
  // stays inside the target.
  badW[0].rhw = 0, badW[1].rhw = -1, badW[2].rhw = nan;
  RasterList(f.target, s, badW, 3);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) EXPECT_TRUE((x < 6 && y < 6) || f.At(x, y) == 0) << x << "," << y;
  // Guards against passing merely because nothing was drawn at all.
  EXPECT_NE(f.At(0, 0), 0u);

  // Positions that are not numbers, or far beyond any screen, leave the triangle out.
  const sRasterVertex garbage[][3] = {
      {V(nan, 0), V(8, 0), V(0, 8)},
      {V(0, 0), V(inf, 0), V(0, 8)},
      {V(0, 0), V(8, 0), V(0, -1e30f)},
  };
  // A new frame each time, so that any drawn pixel points to its own triangle.
  for (const auto& t : garbage) {
    Frame g(8, 8);
    RasterTriangle(g.target, Flat(), t[0], t[1], t[2]);
    EXPECT_EQ(g.Covered(), 0);
  }
}

TEST(Raster, PerspectiveTakesTheTexelWhereTheDepthPutsIt) {
  // Ten texels of different blue; the right edge is four times as far (rhw 1/4).
  uint16_t texels[10];
  // Steps of 3 keep the texels apart and the largest, 27, within the five bits of blue.
  for (int i = 0; i < 10; i++) texels[i] = uint16_t(i * 3);
  const sRasterTexture ramp{reinterpret_cast<const uint8_t*>(texels), 10, 1, 20};
  for (bool perspective : {false, true}) {
    sRasterState s = Flat();
    s.texture = &ramp;
    s.textureBlend = eRasterTextureBlend::kDecal;
    s.perspective = perspective;
    Frame f(40, 1);
    sRasterVertex quad[] = {V(0, 0, 0, 0, 0), V(40, 0, 0, 1, 0), V(0, 1, 0, 0, 1),
                            V(40, 1, 0, 1, 1)};
    quad[1].rhw = quad[3].rhw = 0.25f;
    RasterStrip(f.target, s, quad, 4);
    // At the middle of the screen u is 0.5 without perspective, (0.5 * 0.25) / (0.5 + 0.5 *
    // 0.25) = 0.2 with it.
    const int texel = perspective ? 2 : 5;
    // Five bits widen to eight by repeating the top ones: texel 5 holds 15 and reads 120 | 3 =
    // 123, texel 2 holds 6 and reads 48 | 1 = 49. The centre of pixel 20 is at 20.5, which puts u
    // at 0.5125 or 0.208, a little past the texel borders.
    EXPECT_EQ(f.At(20, 0), uint32_t(((texel * 3) << 3) | ((texel * 3) >> 2))) << perspective;
  }
}

TEST(Raster, TextureAlphaComesThroughDecalAndModulate) {
  // 4444 texels: opaque red, half-transparent green.
  const uint16_t texels[] = {0xFF00, 0x80F0};
  sRasterTexture tex{reinterpret_cast<const uint8_t*>(texels), 2, 1, 4};
  // Shift and width of each channel: 0x80F0 splits into alpha 8, red 0, green 15 and blue 0.
  tex.red = {8, 4}, tex.green = {4, 4}, tex.blue = {0, 4}, tex.alpha = {12, 4};
  for (eRasterTextureBlend blend : {eRasterTextureBlend::kDecal, eRasterTextureBlend::kModulate}) {
    Frame f(8, 2);
    // A blue background shows how much of the target a blend lets through.
    std::fill(f.pixels.begin(), f.pixels.end(), 0x000000FFu);
    sRasterState s = Flat();
    s.texture = &tex;
    s.textureBlend = blend;
    s.blend = true;
    s.sourceFactor = eRasterFactor::kSourceAlpha;
    s.destFactor = eRasterFactor::kInverseSourceAlpha;
    // A vertex alpha of 0 must not matter: the texture has alpha of its own.
    const sRasterVertex quad[] = {V(0, 0, 0x00FFFFFF, 0, 0), V(8, 0, 0x00FFFFFF, 1, 0),
                                  V(0, 2, 0x00FFFFFF, 0, 1), V(8, 2, 0x00FFFFFF, 1, 1)};
    RasterStrip(f.target, s, quad, 4);
    EXPECT_EQ(f.At(1, 0), 0x00FF0000u) << int(blend);
    // Alpha 8 of 15 (136): green 255 * 136 / 255 over blue 255 * 119 / 255.
    EXPECT_EQ(f.At(6, 1), 0x00008877u) << int(blend);
  }
}

}  // namespace
