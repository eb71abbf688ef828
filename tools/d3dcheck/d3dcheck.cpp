// d3dcheck: runs the framework as the demo would, with a routine that shows the display's 3D
// check scene (tools/d3dcheck/scene.h) instead of the show. Built twice: on the SDL host to
// look at, and on the null host, where --check compares the frame on the screen with the scene
// worked out without the display and --png writes it as a picture.
#include <cstdio>
#include <cstdlib>

#include "framework/system/errors.h"
#include "framework/system/registry.h"
#include "framework/system/shell.h"
#include "tools/d3dcheck/scene.h"
#include "tools/displaycheck/check_options.h"

#ifdef D3DCHECK_NULL_HOST
#include <stdexcept>

#include "platform/host/null/host_null.h"
#include "platform/pixel_formats.h"
#include "tools/mkpictures/png_file.h"
#endif

// Each build answers to its own name.
#ifdef D3DCHECK_NULL_HOST
#define TOOL "d3dcheck-null"
#else
#define TOOL "d3dcheck"
#endif

namespace {

constexpr const char* kUsage =
    "usage: " TOOL
    " [--frames N] [--check] [--png FILE]\n"
    "Shows the display's 3D check scene: 640 x 480 in 16 bits with Direct3D and a Z-buffer,\n"
    "textured, Gouraud-shaded, depth-tested and blended triangles, for N frames (default 3;\n"
    "180 on a screen is about 3 seconds).\n"
    "  --check      on the null host: compare the frame shown last with the scene worked out\n"
    "               without the display; exit status 1 when they differ\n"
    "  --png FILE   on the null host: write the frame shown last as a PNG picture\n";

sCheckOptions Options;
sScene Scene;

void ShowScene() {
  auto* display = static_cast<sDisplay*>(GetDriver(kDriverDisplay, -1));
  if (!display) Fatal("d3dcheck: no display");
  if (!StartScene(*display, Scene))
    Fatal("d3dcheck: no 640 x 480 mode with 16 bits, Direct3D and a Z-buffer");
  for (int32_t i = 0; i < Options.frames; i++) DrawScene(*display, Scene);
  EndScene(*display, Scene);
}

#ifdef D3DCHECK_NULL_HOST
bool ShownFrame(sNullFrame& frame) {
  if (!NullShownFrame(frame)) {
    std::fprintf(stderr, "d3dcheck: no frame was shown\n");
    return false;
  }
  if (frame.width != kSceneWidth || frame.height != kSceneHeight || frame.bitsPerPixel != 16 ||
      frame.redMask != kFormat565.redMask || frame.greenMask != kFormat565.greenMask ||
      frame.blueMask != kFormat565.blueMask) {
    std::fprintf(stderr, "d3dcheck: the screen is %d x %d with %d bits, not 640 x 480 in 565\n",
                 frame.width, frame.height, frame.bitsPerPixel);
    return false;
  }
  return true;
}

// 0 when every pixel that can be worked out exactly enough matches within one step of each
// 565 field; otherwise a line for the first difference and a count.
int CompareShownFrame() {
  sNullFrame frame;
  if (!ShownFrame(frame)) return 1;
  const std::vector<sExpectedPixel> expected = ExpectedFrame(Scene);
  int32_t checked = 0, differ = 0;
  for (int32_t y = 0; y < kSceneHeight; y++)
    for (int32_t x = 0; x < kSceneWidth; x++) {
      const sExpectedPixel& want = expected[size_t(y) * kSceneWidth + x];
      if (!want.known) continue;
      checked++;
      const uint32_t shown = frame.Pixel(x, y);
      const int fields[3][2] = {{int(shown >> 11), want.color.r >> 3},
                                {int((shown >> 5) & 63), want.color.g >> 2},
                                {int(shown & 31), want.color.b >> 3}};
      bool same = true;
      for (const auto& field : fields) same = same && std::abs(field[0] - field[1]) <= 1;
      if (same) continue;
      if (differ++ == 0)
        std::fprintf(stderr, "d3dcheck: pixel (%d, %d) is %04x, expected about %d %d %d\n", x, y,
                     shown, want.color.r, want.color.g, want.color.b);
    }
  // Edges and texel borders aside, nearly the whole screen is checked.
  constexpr int32_t kLeastChecked = kSceneWidth * kSceneHeight * 9 / 10;
  if (differ || checked < kLeastChecked) {
    std::fprintf(stderr, "d3dcheck: %d of %d checked pixels differ\n", differ, checked);
    return 1;
  }
  std::printf("d3dcheck: frame %lld matches the scene at %d of %d pixels\n",
              static_cast<long long>(frame.number), checked, kSceneWidth * kSceneHeight);
  return 0;
}

int WriteShownFrame(const char* name) {
  sNullFrame frame;
  if (!ShownFrame(frame)) return 1;
  sRgbImage image(frame.width, frame.height);
  for (int32_t y = 0; y < frame.height; y++)
    for (int32_t x = 0; x < frame.width; x++) {
      const uint32_t p = frame.Pixel(x, y);
      const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
      image.Set(x, y, uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2));
    }
  try {
    WritePng(name, image);
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "d3dcheck: %s\n", error.what());
    return 1;
  }
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const int refused = ParseCheckOptions(argc, argv, TOOL, kUsage, Options);
  if (refused >= 0) return refused;
#ifndef D3DCHECK_NULL_HOST
  if (Options.check || Options.png) {
    std::fprintf(stderr, "d3dcheck: --check and --png need the null host build (d3dcheck-null)\n");
    return 2;
  }
#endif
  Application = ShowScene;
  static char commandLine[] = "";
  int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
#ifdef D3DCHECK_NULL_HOST
  if (Options.png && status == 0) status = WriteShownFrame(Options.png);
  if (Options.check && status == 0) status = CompareShownFrame();
#endif
  ExitProcess(UINT(status));
}
