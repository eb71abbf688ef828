// Golden frames: the shown screen (pixels and palette) at chosen show times, at 50 frames a
// second, against the hashes of what the show drew from the pictures the generator makes.
// Everything in a frame is deterministic: the virtual clock, the pictures, the noise.
//
// A change to the pictures or to the drawing changes these on purpose: look at the frames the
// failing test writes (their paths are in the failure messages), and when they are right take
// the new hashes from the messages.
#include <cinttypes>
#include <cstdio>
#include <map>

#include "show_run.h"
#include "tools/capture/frame_rgb.h"
#include "tools/mkpictures/png_file.h"

namespace {

struct sGolden {
  int64_t time;  // ms
  uint64_t hash;
  const char* what;
};

const sGolden kGolden[] = {
    {1000, 0xd3ba9616bad3994eull, "the opening: black in a half-faded grey"},
    {2000, 0x688fbfd7856b30d7ull, "no layer: the buffer of three frames before"},
    {2500, 0xdae9cd40ce699043ull, "the first page, white"},
    {6000, 0x87b53cf24c9d94c4ull, "lines and frames growing, the title sliding in"},
    {9500, 0xa523170183ab75b9ull, "the page drawn, the title in place"},
    {12000, 0x7a6d2a5aa88c0b40ull, "five logos sliding"},
    {16800, 0x58d7b81ab3292a7full, "the page fading in, the sprite, the boxes of the cluster"},
    {17800, 0x8fddcda9ed274de5ull, "the second background, cubes and noise growing"},
    {20000, 0x65cd939dcdd882f1ull, "cubes and noise"},
    {23500, 0x66d2422140d6b42dull, "the fade to white"},
    {30000, 0xa15d8ba78ae6c94eull, "the closing picture"},
};

void WritePicture(const std::string& path, const sNullFrame& frame) {
  sRgbImage image(frame.width, frame.height);
  FrameToRgb(frame, image.rgb);
  WritePng(path, image);
}

TEST_F(ShowRunTest, GoldenFrames) {
  std::map<int64_t, sNullFrame> shown;
  const int64_t last = kGolden[std::size(kGolden) - 1].time;
  Run(
      [&](int64_t k, const sNullFrame& frame) {
        const int64_t time = k * kFrameMilliseconds;
        for (const sGolden& g : kGolden)
          if (g.time == time) shown[time] = frame;
        if (time >= last) NullInputKey(kScanEscape, true);
      },
      last / kFrameMilliseconds + 10);

  for (const sGolden& g : kGolden) {
    SCOPED_TRACE(g.what);
    ASSERT_TRUE(shown.count(g.time)) << g.time;
    const sNullFrame& frame = shown[g.time];
    const uint64_t hash = FrameHash(frame);
    if (hash == g.hash) continue;
    char name[64];
    std::snprintf(name, sizeof name, "/show-golden-%06" PRId64 ".png", g.time);
    const std::string path = home + name;
    WritePicture(path, frame);
    ADD_FAILURE() << "frame at " << g.time << " ms: hash 0x" << std::hex << hash << ", written to "
                  << path;
  }
}

}  // namespace
