// raster_bench: fill rate of the software rasteriser behind the Direct3D device, in millions of
// pixels a second, for full 640 x 480 screens of the kinds the display's render modes draw.
// Never run as a test.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/raster.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// One line of the results: a render state and the pixel size of the target it draws to.
struct sCase {
  const char* name;
  sRasterState state;
  bool thirtyTwoBits;
};

// Processor time of this thread alone, so time spent waiting for a turn on the processor is not
// counted.
double ThreadSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture. Fields they leave alone
// keep sRasterState's defaults.
sRasterState With(void (*change)(sRasterState&)) {
  sRasterState s;
  change(s);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0) {
      std::puts("usage: raster_bench\nFill rate of the rasteriser for full 640 x 480 screens.");
      return 0;
    }
    std::fprintf(stderr, "raster_bench: unknown option %s (try --help)\n", argv[1]);
    return 2;
  }
  std::vector<uint16_t> texels(64 * 64);
  // Scatters the values so that neighbouring texels differ: bits 16 to 31 of the product are kept,
  // so texel 1 is 0x9E37 and texel 2 is 0x3C6E.
  for (size_t i = 0; i < texels.size(); i++) texels[i] = uint16_t(i * 2654435761u >> 16);
  // Static so that the lambdas below can name it without a capture; the states keep its address.
  static sRasterTexture texture;
  texture.texels = reinterpret_cast<const uint8_t*>(texels.data());
  texture.width = texture.height = 64;
  // 64 texels of 2 bytes.
  texture.pitch = 128;

  const sCase cases[] = {
      {"flat", With([](sRasterState& s) { s.gouraud = false; }), false},
      {"gouraud", With([](sRasterState&) {}), false},
      {"gouraud, depth tested and written", With([](sRasterState& s) {
         s.depthTest = s.depthWrite = true;
         s.depthCompare = eRasterCompare::kGreaterEqual;
       }),
       false},
      {"decal, nearest, perspective", With([](sRasterState& s) {
         s.gouraud = false;
         s.texture = &texture;
         s.textureBlend = eRasterTextureBlend::kDecal;
       }),
       false},
      {"modulate, linear, perspective, depth", With([](sRasterState& s) {
         s.texture = &texture;
         s.linearMagnify = s.linearMinify = true;
         s.depthTest = s.depthWrite = true;
         s.depthCompare = eRasterCompare::kGreaterEqual;
       }),
       false},
      {"gouraud, alpha blend", With([](sRasterState& s) {
         // The vertices' alpha of 0x80 gives the new colour about half the weight; the rest comes
         // from what earlier frames left, as pixels is not cleared.
         s.blend = true;
         s.sourceFactor = eRasterFactor::kSourceAlpha;
         s.destFactor = eRasterFactor::kInverseSourceAlpha;
       }),
       false},
      {"gouraud, 32-bit target", With([](sRasterState&) {}), true},
  };

  // Sized for 4 bytes a pixel; the 16-bit cases use the first half.
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  std::vector<uint32_t> depth(size_t(kWidth) * kHeight);
  std::printf("%-40s %10s\n", "640 x 480, two triangles", "Mpixel/s");
  for (const sCase& c : cases) {
    sRasterTarget target;
    target.pixels = pixels.data();
    target.width = kWidth;
    target.height = kHeight;
    target.bytesPerPixel = c.thirtyTwoBits ? 4 : 2;
    target.pitch = kWidth * target.bytesPerPixel;
    if (c.thirtyTwoBits) target.red = {16, 8}, target.green = {8, 8}, target.blue = {0, 8};
    target.depth = reinterpret_cast<uint8_t*>(depth.data());
    target.depthPitch = kWidth * 4;
    target.depthBits = 32;
    // Strip order: the first three corners make one triangle, the last three the other. The fourth
    // value falls from 1.0 to 0.5 across the screen, so the perspective cases have real correction
    // to do.
    const sRasterVertex quad[] = {
        {0, 0, 0.5f, 1.0f, 0x80FF0000, 0, 0, 0},
        {kWidth, 0, 0.5f, 0.5f, 0x8000FF00, 0, 4, 0},
        {0, kHeight, 0.5f, 1.0f, 0x800000FF, 0, 0, 3},
        {kWidth, kHeight, 0.5f, 0.5f, 0x80FFFFFF, 0, 4, 3},
    };
    // The best of several rounds of processor time: other work on the machine only ever slows
    // a round down.
    double best = 0;
    for (int round = 0; round < 8; round++) {
      int frames = 0;
      const double start = ThreadSeconds();
      double spent = 0;
      // Starting from 0 guarantees one frame. The last frame may run past 0.06 s, so the rate
      // divides by the time really spent.
      while (spent < 0.06) {
        // Zero lets the quad's 0.5 pass kGreaterEqual everywhere. The clear is inside the timed
        // part, and cases without depth pay for it as well.
        std::memset(depth.data(), 0, depth.size() * 4);
        RasterStrip(target, c.state, quad, 4);
        frames++;
        spent = ThreadSeconds() - start;
      }
      best = std::max(best, double(frames) / spent);
    }
    // Frames a second times 307200 pixels: 100 frames a second print as 30.7.
    std::printf("%-40s %10.1f\n", c.name, best * kWidth * kHeight / 1e6);
  }
  return 0;
}
