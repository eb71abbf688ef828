// How the SDL host fits 640 x 480 to the screens people have: sharp scaling enlarges by the
// largest whole factor and smooths only the rest; integer scaling stops at the whole factor;
// every layout keeps the aspect and sits centred.
#include <gtest/gtest.h>

#include "platform/host/sdl/host_sdl_scale.h"

namespace {

struct sCase {
  eSdlScale scale;
  int outputWidth, outputHeight;
  sSdlScaleLayout want;
};

TEST(SdlScale, FitsThePictureToCommonScreens) {
  constexpr auto kSharp = eSdlScale::kSharp, kInteger = eSdlScale::kInteger,
                 kNearest = eSdlScale::kNearest;
  const sCase cases[] = {
      // scale, output, {prescale, smooth, x, y, width, height}
      {kSharp, 640, 480, {1, false, 0, 0, 640, 480}},
      {kSharp, 1024, 768, {1, true, 0, 0, 1024, 768}},       // 1.6: all of it smoothed
      {kSharp, 1280, 1024, {2, false, 0, 32, 1280, 960}},    // exactly 2: nothing to smooth
      {kSharp, 1920, 1080, {2, true, 240, 0, 1440, 1080}},   // 2, then 1.125 smoothed
      {kSharp, 2560, 1440, {3, false, 320, 0, 1920, 1440}},  // exactly 3
      {kSharp, 3840, 2160, {4, true, 480, 0, 2880, 2160}},   // 4.5
      {kSharp, 1280, 720, {1, true, 160, 0, 960, 720}},      // 1.5
      {kSharp, 1366, 768, {1, true, 171, 0, 1024, 768}},
      {kInteger, 1024, 768, {1, false, 192, 144, 640, 480}},
      {kInteger, 1920, 1080, {2, false, 320, 60, 1280, 960}},
      {kInteger, 1280, 1024, {2, false, 0, 32, 1280, 960}},
      {kInteger, 320, 200, {1, true, 26, 0, 267, 200}},  // smaller: shrunk to fit
      {kNearest, 1920, 1080, {1, false, 240, 0, 1440, 1080}},
      {kNearest, 1280, 960, {2, false, 0, 0, 1280, 960}},
      {kSharp, 1000, 2000, {1, true, 0, 625, 1000, 750}},  // portrait: the width fills
  };
  for (const sCase& c : cases) {
    const sSdlScaleLayout got = SdlScaleLayout(c.scale, 640, 480, c.outputWidth, c.outputHeight);
    SCOPED_TRACE(testing::Message()
                 << int(c.scale) << " at " << c.outputWidth << " x " << c.outputHeight);
    EXPECT_EQ(got.prescale, c.want.prescale);
    EXPECT_EQ(got.smooth, c.want.smooth);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
    // The enlarged picture is never larger than where it goes.
    EXPECT_LE(got.prescale * 640, std::max(got.width, 640));
    EXPECT_LE(got.prescale * 480, std::max(got.height, 480));
  }
}

TEST(SdlScale, ReadsTheSettingAndFallsBackToSharp) {
  struct {
    const char* value;
    eSdlScale scale;
    bool known;
  } const cases[] = {
      {nullptr, eSdlScale::kSharp, true},     {"", eSdlScale::kSharp, true},
      {"sharp", eSdlScale::kSharp, true},     {"integer", eSdlScale::kInteger, true},
      {"nearest", eSdlScale::kNearest, true}, {"Nearest", eSdlScale::kSharp, false},
      {"bilinear", eSdlScale::kSharp, false},
  };
  for (const auto& c : cases) {
    bool known = !c.known;
    EXPECT_EQ(SdlScaleChoice(c.value, &known), c.scale) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(known, c.known) << (c.value ? c.value : "(unset)");
  }
}

TEST(SdlScale, NothingToShowOnAnEmptyOutput) {
  const sSdlScaleLayout got = SdlScaleLayout(eSdlScale::kSharp, 640, 480, 0, 0);
  EXPECT_EQ(got.width, 0);
  EXPECT_EQ(got.height, 0);
}

}  // namespace
