// The two ffmpeg runs of --video, as argument lists: file names pass as single arguments, the
// scaling is by whole numbers with the nearest pixel, and a silent show gets no sound track.
#include "tools/capture/video.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using sArgs = std::vector<std::string>;

// The value after an option, or "" when the option is not there.
std::string After(const sArgs& args, const std::string& option) {
  auto it = std::find(args.begin(), args.end(), option);
  return it == args.end() || it + 1 == args.end() ? "" : *(it + 1);
}

TEST(VideoArguments, TheFramesComeThroughThePipeAndAreScaledByWholeNumbers) {
  struct sCase {
    double fps;
    int scale;
    const char* rate;
    const char* filter;
  };
  for (const sCase& c :
       {sCase{60, 1, "60", ""}, sCase{60, 2, "60", "scale=1280:960:flags=neighbor"},
        sCase{29.97, 3, "29.97", "scale=1920:1440:flags=neighbor"}}) {
    const sArgs args = VideoEncodeArguments(c.fps, c.scale, "/tmp/a b/video.mp4");
    EXPECT_EQ(After(args, "-f"), "rawvideo");
    EXPECT_EQ(After(args, "-pixel_format"), "rgb24");
    EXPECT_EQ(After(args, "-video_size"), "640x480");
    EXPECT_EQ(After(args, "-framerate"), c.rate);
    EXPECT_EQ(After(args, "-i"), "pipe:0");
    EXPECT_EQ(After(args, "-vf"), c.filter);
    EXPECT_EQ(After(args, "-c:v"), "libx264");
    EXPECT_EQ(After(args, "-pix_fmt"), "yuv420p");
    EXPECT_EQ(args.back(), "/tmp/a b/video.mp4");
  }
}

TEST(VideoArguments, TheSoundIsAddedAsAacWhenThereIsAny) {
  const sArgs heard = VideoMuxArguments("/t/video.mp4", "/t/sound.wav", "/out/-x; rm.mp4");
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "-i"), 2);
  EXPECT_EQ(After(heard, "-c:v"), "copy");
  EXPECT_EQ(After(heard, "-c:a"), "aac");
  EXPECT_EQ(heard.back(), "/out/-x; rm.mp4");
  const sArgs silent = VideoMuxArguments("/t/video.mp4", "", "/out/v.mp4");
  EXPECT_EQ(std::count(silent.begin(), silent.end(), "-i"), 1);
  EXPECT_EQ(After(silent, "-c:a"), "");
  EXPECT_EQ(After(silent, "-map"), "0:v");
}

}  // namespace
