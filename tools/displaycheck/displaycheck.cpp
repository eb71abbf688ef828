// displaycheck: runs the framework as the demo would, with a routine that shows the check
// picture of the display (tools/displaycheck/scene.h) instead of the show. Built twice: on the
// SDL host to look at, and on the null host, where --check compares the frame on the screen
// with the picture worked out without the display.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/system/clock.h"
#include "framework/system/errors.h"
#include "framework/system/registry.h"
#include "framework/system/shell.h"
#include "tools/displaycheck/scene.h"

#ifdef DISPLAYCHECK_NULL_HOST
#include <png.h>

#include "platform/host_null.h"
#endif

namespace {

constexpr const char* kUsage =
    "usage: displaycheck [--frames N] [--check]\n"
    "Shows the display's check picture: 640 x 480 with an 8-bit palette, drawn with every 2D\n"
    "operation of the display, for N frames (default 3; 180 on a screen is about 3 seconds).\n"
    "  --check      on the null host: compare the frame shown last with the expected picture;\n"
    "               exit status 1 when they differ\n"
    "  --png FILE   on the null host: write the frame shown last as a PNG picture\n";

int32_t Frames = 3;

void ShowScene() {
  auto* display = static_cast<sDisplay*>(GetDriver(kDriverDisplay, -1));
  if (!display) Fatal("displaycheck: no display");
  sScene scene;
  if (!StartScene(*display, scene)) Fatal("displaycheck: no 640 x 480 mode with 8 bits");
  for (int32_t i = 0; i < Frames; i++) DrawScene(*display, scene);
  EndScene(*display, scene);
}

#ifdef DISPLAYCHECK_NULL_HOST
// 0 when the screen shows the expected picture; otherwise a line for the first difference.
int CompareShownFrame() {
  sNullFrame frame;
  if (!NullShownFrame(frame)) {
    std::fprintf(stderr, "displaycheck: no frame was shown\n");
    return 1;
  }
  if (frame.width != kSceneWidth || frame.height != kSceneHeight || frame.bitsPerPixel != 8) {
    std::fprintf(stderr, "displaycheck: the screen is %d x %d with %d bits\n", frame.width,
                 frame.height, frame.bitsPerPixel);
    return 1;
  }
  std::vector<uint8_t> expected;
  sColor palette[256];
  ExpectedScene(expected, palette);
  for (int32_t i = 0; i < 256; i++) {
    const sColor& c = palette[i];
    if (frame.palette[i][0] != c.r || frame.palette[i][1] != c.g || frame.palette[i][2] != c.b) {
      std::fprintf(stderr, "displaycheck: palette entry %d differs\n", i);
      return 1;
    }
  }
  int32_t differ = 0;
  for (int32_t y = 0; y < kSceneHeight; y++)
    for (int32_t x = 0; x < kSceneWidth; x++) {
      const uint32_t shown = frame.Pixel(x, y), wanted = expected[size_t(y) * kSceneWidth + x];
      if (shown == wanted) continue;
      if (differ++ == 0)
        std::fprintf(stderr, "displaycheck: pixel (%d, %d) is %u, expected %u\n", x, y, shown,
                     wanted);
    }
  if (differ) {
    std::fprintf(stderr, "displaycheck: %d pixels differ\n", differ);
    return 1;
  }
  std::printf("displaycheck: frame %lld matches the expected picture\n",
              static_cast<long long>(frame.number));
  return 0;
}

// The frame shown last, through its palette, as an RGB picture.
int WriteShownFrame(const char* name) {
  sNullFrame frame;
  if (!NullShownFrame(frame) || frame.bitsPerPixel != 8) {
    std::fprintf(stderr, "displaycheck: no 8-bit frame was shown\n");
    return 1;
  }
  FILE* out = std::fopen(name, "wb");
  if (!out) {
    std::fprintf(stderr, "displaycheck: cannot write %s\n", name);
    return 1;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    std::fprintf(stderr, "displaycheck: cannot write %s\n", name);
    return 1;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(frame.width) * 3);
  for (int32_t y = 0; y < frame.height; y++) {
    for (int32_t x = 0; x < frame.width; x++) {
      const uint8_t* entry = frame.palette[frame.Pixel(x, y)];
      row[3 * x] = entry[0];
      row[3 * x + 1] = entry[1];
      row[3 * x + 2] = entry[2];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0 ? 0 : 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  const char* png = nullptr;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--check") == 0) {
      check = true;
    } else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
      png = argv[++i];
    } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long frames = std::strtol(argv[++i], &end, 10);
      if (*end || frames < 1 || frames > 100000) {
        std::fprintf(stderr, "displaycheck: --frames wants a number from 1 to 100000\n");
        return 2;
      }
      Frames = int32_t(frames);
    } else {
      std::fprintf(stderr, "displaycheck: unknown option %s (try --help)\n", argv[i]);
      return 2;
    }
  }
  Application = ShowScene;
  static char commandLine[] = "";
  int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
#ifdef DISPLAYCHECK_NULL_HOST
  if (png && status == 0) status = WriteShownFrame(png);
  if (check && status == 0) status = CompareShownFrame();
#else
  if (check || png) {
    std::fprintf(stderr, "displaycheck: --check and --png need the null host build\n");
    status = 2;
  }
#endif
  ExitProcess(UINT(status));
}
