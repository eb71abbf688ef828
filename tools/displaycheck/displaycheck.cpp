// displaycheck: runs the framework as the demo would, with a routine that shows the check
// picture of the display (tools/displaycheck/scene.h) instead of the show. Built twice: on the
// SDL host to look at, and on the null host, where --check compares the frame on the screen
// with the picture worked out without the display.
#include <cstdio>
#include <vector>

#include "framework/system/clock.h"
#include "framework/system/errors.h"
#include "framework/system/registry.h"
#include "framework/system/shell.h"
#include "tools/displaycheck/check_options.h"
#include "tools/displaycheck/scene.h"

#ifdef DISPLAYCHECK_NULL_HOST
#include <stdexcept>

#include "platform/host/null/host_null.h"
#include "tools/capture/frame_rgb.h"
#include "tools/mkpictures/png_file.h"
#endif

// Each build answers to its own name.
#ifdef DISPLAYCHECK_NULL_HOST
#define TOOL "displaycheck-null"
#else
#define TOOL "displaycheck"
#endif

namespace {

constexpr const char* kUsage =
    "usage: " TOOL
    " [--frames N] [--check] [--png FILE]\n"
    "Shows the display's check picture: 640 x 480 with an 8-bit palette, drawn with every 2D\n"
    "operation of the display, for N frames (default 3; 180 on a screen is about 3 seconds).\n"
    "  --check      on the null host: compare the frame shown last with the expected picture;\n"
    "               exit status 1 when they differ\n"
    "  --png FILE   on the null host: write the frame shown last as a PNG picture\n";

sCheckOptions Options;

void ShowScene() {
  auto* display = static_cast<sDisplay*>(GetDriver(kDriverDisplay, -1));
  if (!display) Fatal(TOOL ": no display");
  sScene scene;
  if (!StartScene(*display, scene)) Fatal(TOOL ": no 640 x 480 mode with 8 bits");
  for (int32_t i = 0; i < Options.frames; i++) DrawScene(*display, scene);
  EndScene(*display, scene);
}

#ifdef DISPLAYCHECK_NULL_HOST
// 0 when the screen shows the expected picture; otherwise a line for the first difference.
int CompareShownFrame() {
  sNullFrame frame;
  if (!NullShownFrame(frame)) {
    std::fprintf(stderr, TOOL ": no frame was shown\n");
    return 1;
  }
  if (frame.width != kSceneWidth || frame.height != kSceneHeight || frame.bitsPerPixel != 8) {
    std::fprintf(stderr, TOOL ": the screen is %d x %d with %d bits\n", frame.width, frame.height,
                 frame.bitsPerPixel);
    return 1;
  }
  std::vector<uint8_t> expected;
  sColor palette[256];
  ExpectedScene(expected, palette);
  for (int32_t i = 0; i < 256; i++) {
    const sColor& c = palette[i];
    if (frame.palette[i][0] != c.r || frame.palette[i][1] != c.g || frame.palette[i][2] != c.b) {
      std::fprintf(stderr, TOOL ": palette entry %d differs\n", i);
      return 1;
    }
  }
  int32_t differ = 0;
  for (int32_t y = 0; y < kSceneHeight; y++)
    for (int32_t x = 0; x < kSceneWidth; x++) {
      const uint32_t shown = frame.Pixel(x, y), wanted = expected[size_t(y) * kSceneWidth + x];
      if (shown == wanted) continue;
      if (differ++ == 0)
        std::fprintf(stderr, TOOL ": pixel (%d, %d) is %u, expected %u\n", x, y, shown, wanted);
    }
  if (differ) {
    std::fprintf(stderr, TOOL ": %d pixels differ\n", differ);
    return 1;
  }
  std::printf(TOOL ": frame %lld matches the expected picture\n",
              static_cast<long long>(frame.number));
  return 0;
}

// The frame shown last, through its palette, as an RGB picture.
int WriteShownFrame(const char* name) {
  sNullFrame frame;
  if (!NullShownFrame(frame) || frame.bitsPerPixel != 8) {
    std::fprintf(stderr, TOOL ": no 8-bit frame was shown\n");
    return 1;
  }
  sRgbImage image(frame.width, frame.height);
  FrameToRgb(frame, image.rgb);
  try {
    WritePng(name, image);
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, TOOL ": %s\n", error.what());
    return 1;
  }
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const int refused = ParseCheckOptions(argc, argv, TOOL, kUsage, Options);
  if (refused >= 0) return refused;
  Application = ShowScene;
  static char commandLine[] = "";
  int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
#ifdef DISPLAYCHECK_NULL_HOST
  if (Options.png && status == 0) status = WriteShownFrame(Options.png);
  if (Options.check && status == 0) status = CompareShownFrame();
#else
  if (Options.check || Options.png) {
    std::fputs(TOOL ": --check and --png need the null host build (displaycheck-null)\n", stderr);
    status = 2;
  }
#endif
  ExitProcess(UINT(status));
}
