// The show's pictures against what the show does with them: sizes, kinds, colours, the logos'
// slides across the first page, the wrapping environment, and the same bytes on every run.
#include "tools/mkpictures/pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tools/mkpictures/show_colours.h"

namespace {

// Pictures are drawn when a test first asks for them, once per test program.
class Pictures : public testing::Test {
 protected:
  static void TearDownTestSuite() { drawn_.clear(); }
  static const sPicture& Get(const std::string& name) {
    auto found = drawn_.find(name);
    if (found == drawn_.end()) found = drawn_.emplace(name, DrawPicture(name)).first;
    return found->second;
  }

 private:
  static std::map<std::string, sPicture> drawn_;
};
std::map<std::string, sPicture> Pictures::drawn_;

bool Overlap(sScreenBox a, sScreenBox b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

sScreenBox Intersection(sScreenBox a, sScreenBox b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

TEST_F(Pictures, EachIsTheMemberTheShowOpensWithTheKindAndSizeItNeeds) {
  struct sWant {
    const char* member;
    eColouring colouring;
    int width, height;  // 0: checked elsewhere
  };
  const std::map<std::string, sWant> want = {
      {"back", {"kv/k19_back.scl", eColouring::kBand, 640, 480}},
      {"bac2", {"kv/k19_bac2.scl", eColouring::kDisplay, 640, 480}},
      {"good", {"kv/good.scl", eColouring::kBand, 640, 480}},
      {"env", {"kv/k19_env.scl", eColouring::kBand, 256, 256}},
      {"pim", {"kv/k19_pim.scl", eColouring::kBand, 0, 0}},
      {"logo", {"kv/k19_logo.scl", eColouring::kLogo, 0, 0}},
      {"date", {"kv/k19_date.scl", eColouring::kLogo, 0, 0}},
      {"yeck", {"kv/k19_yeck.scl", eColouring::kLogo, 0, 0}},
      {"tamb", {"kv/k19_tamb.scl", eColouring::kLogo, 0, 0}},
      {"sule", {"kv/k19_sule.scl", eColouring::kLogo, 0, 0}},
      {"orva", {"kv/k19_orva.scl", eColouring::kLogo, 0, 0}},
  };
  std::vector<sPicture> all = DrawPictures();
  ASSERT_EQ(all.size(), want.size());
  for (const sPicture& p : all) {
    auto w = want.find(p.name);
    ASSERT_NE(w, want.end()) << p.name;
    EXPECT_EQ(p.member, w->second.member);
    EXPECT_EQ(p.colouring, w->second.colouring) << p.name;
    EXPECT_EQ(p.bitmap.kind, assetkit::kIndex8) << p.name;
    EXPECT_EQ(p.bitmap.palette.size(), 256u) << p.name;  // ScaleIndices needs all 256
    if (w->second.width) {
      EXPECT_EQ(p.bitmap.width, w->second.width) << p.name;
      EXPECT_EQ(p.bitmap.height, w->second.height) << p.name;
    }
  }
  EXPECT_EQ(Get("back").lo, 32);
  EXPECT_EQ(Get("good").hi, 47);
  EXPECT_EQ(Get("pim").lo, 32);
  EXPECT_EQ(Get("env").lo, 64);
  EXPECT_EQ(Get("env").hi, 191);
}

TEST_F(Pictures, TheSpriteSitsWhollyOnTheScreenAtItsCorner) {
  const assetkit::sBitmap& pim = Get("pim").bitmap;
  EXPECT_LE(pim.width, kSpriteX);
  EXPECT_LE(pim.height, kSpriteY);
  EXPECT_GE(pim.width, 8);
}

TEST_F(Pictures, TheSecondBackgroundUsesOnlyEntriesTheShowColours) {
  const assetkit::sBitmap& b = Get("bac2").bitmap;
  std::map<int, int> strays;
  for (int y = 0; y < b.height; y++)
    for (int x = 0; x < b.width; x++)
      if (!ShowWritesEntry(int(b.GetPixel(x, y)))) strays[int(b.GetPixel(x, y))]++;
  EXPECT_TRUE(strays.empty()) << strays.size() << " entries the show leaves uncoloured, first "
                              << strays.begin()->first;
}

// A logo's lower right corner at show time t, as the show's two-key track eases it.
double LogoX(const sLogoSlide& s, double t, double t0, double t1) {
  if (t <= t0) return s.startX;
  if (t >= t1) return s.endX;
  double u = (t - t0) / (t1 - t0);
  return s.startX + (s.endX - s.startX) * (3 * u * u - 2 * u * u * u);
}

TEST_F(Pictures, LogosSlideInFromOffScreenWithoutCrossingEachOtherOrThePage) {
  // The key times of each logo's slide.
  const std::map<std::string, std::pair<double, double>> keys = {
      {"logo", {2800, 9000}},   {"date", {10300, 15800}}, {"yeck", {10300, 15800}},
      {"tamb", {10300, 15800}}, {"sule", {10300, 15800}}, {"orva", {9400, 15800}},
  };
  auto box = [&](const sLogoSlide& s, double t) {
    const assetkit::sBitmap& b = Get(s.name).bitmap;
    int w = LogoShownWidth(b.width), h = LogoShownHeight(b.height);
    auto [t0, t1] = keys.at(s.name);
    double x = LogoX(s, t, t0, t1);
    double x0 = std::trunc(x - w), y0 = std::trunc(s.y - h);
    return sScreenBox{x0, y0, x0 + w, y0 + h};
  };
  const sScreenBox screen{0, 0, 640, 480};
  const sScreenBox page[] = {{kCubeBox.x0 - kGrowMargin, kCubeBox.y0 - kGrowMargin,
                              kCubeBox.x1 + kGrowMargin, kCubeBox.y1 + kGrowMargin},
                             {kNoiseBox.x0 - kGrowMargin, kNoiseBox.y0 - kGrowMargin,
                              kNoiseBox.x1 + kGrowMargin, kNoiseBox.y1 + kGrowMargin},
                             kLeftTrace,
                             kRightTrace,
                             kCentreLine,
                             kBottomLine};
  for (const sLogoSlide& s : kLogoSlides) {
    // The first page shows from 2 s: by then every logo must be out of sight.
    EXPECT_FALSE(Overlap(box(s, 2000), screen)) << s.name << " is seen before it slides";
    sScreenBox end = box(s, 17300);
    EXPECT_TRUE(end.x0 >= 0 && end.y0 >= 0 && end.x1 <= 640 && end.y1 <= 480)
        << s.name << " does not come to rest on the screen";
    for (sScreenBox b : page) EXPECT_FALSE(Overlap(end, b)) << s.name << " covers the layout";
  }
  // Off the screen they may pass each other unseen.
  for (double t = 2000; t <= 17300; t += 5)
    for (const sLogoSlide& a : kLogoSlides)
      for (const sLogoSlide& b : kLogoSlides) {
        if (&a >= &b || !Overlap(box(a, t), box(b, t))) continue;
        ASSERT_FALSE(Overlap(Intersection(box(a, t), box(b, t)), screen))
            << a.name << " and " << b.name << " cross at " << t << " ms";
      }
}

// The first background fades in under the logos, which are opaque white rectangles: around
// each logo's place it is white a few pixels beyond the logo, so that no edge of the logo
// shows, but not beyond the page's rule.
TEST_F(Pictures, TheFirstBackgroundIsWhiteAroundEachLogoAtRest) {
  const assetkit::sBitmap& back = Get("back").bitmap;
  const sScreenBox layout[] = {kCubeBox, kNoiseBox, kLeftTrace, kRightTrace};
  // The screens and strips with their edges, and the rules, drawn over the page.
  auto inLayout = [&](int x, int y) {
    for (sScreenBox b : layout)
      if (x >= b.x0 - 1 && x < b.x1 + 1 && y >= b.y0 - 1 && y < b.y1 + 1) return true;
    for (sScreenBox b : {kTopLine, kBottomLine, kCentreLine})
      if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) return true;
    return false;
  };
  std::vector<sScreenBox> rests;
  for (const sLogoSlide& s : kLogoSlides) {
    const assetkit::sBitmap& logo = Get(s.name).bitmap;
    rests.push_back(LogoFinalBox(s, LogoShownWidth(logo.width), LogoShownHeight(logo.height)));
  }
  const assetkit::sBitmap& pim = Get("pim").bitmap;
  rests.push_back({kSpriteX - pim.width, kSpriteY - pim.height, kSpriteX, kSpriteY});
  constexpr int kAround = 3;
  for (sScreenBox r : rests) {
    int grey = 0;
    for (int y = std::max(0, int(r.y0) - kAround); y < std::min(480, int(r.y1) + kAround); y++)
      for (int x = std::max(0, int(r.x0) - kAround); x < std::min(640, int(r.x1) + kAround); x++)
        if (!inLayout(x, y) && back.GetPixel(x, y) != 255) grey++;
    EXPECT_EQ(grey, 0) << "pixels not white around the logo at (" << r.x0 << ", " << r.y0 << ")";
  }
  // Below the top rule, under the title, the paper goes on.
  const sScreenBox title = rests[4];
  ASSERT_LE(title.y1, kTopLine.y0);
  int white = 0, all = 0;
  for (int x = int(title.x0); x < int(title.x1); x++, all++)
    if (back.GetPixel(x, int(kTopLine.y1) + 2) == 255) white++;
  EXPECT_LT(white, all / 4) << "the title's label reaches past the rule";
}

TEST_F(Pictures, TheEnvironmentWrapsWithoutASeam) {
  const sPicture& env = Get("env");
  const assetkit::sBitmap& b = env.bitmap;
  auto level = [&](int x, int y) {
    return ScaleIndex(b.palette[b.GetPixel(x & 255, y & 255)].r, env.lo, env.hi);
  };
  // Steps across the edges where the drawing wraps (the columns 255 to 0, and rows 127 to 128
  // where the zenith meets the depth of the water) against steps between ordinary neighbours.
  // The horizon, along row 0, is a real edge.
  double inside = 0, acrossX = 0, acrossY = 0;
  for (int i = 0; i < 256; i++) {
    acrossX += std::abs(level(255, i) - level(0, i));
    acrossY += std::abs(level(i, 127) - level(i, 128));
    inside += std::abs(level(100, i) - level(101, i));
  }
  EXPECT_LT(acrossX, 2.5 * inside + 256);
  EXPECT_LT(acrossY, 2.5 * inside + 256);
}

TEST_F(Pictures, AreTheSameOnEveryRun) {
  std::vector<sPicture> first = DrawPictures(), again = DrawPictures();
  ASSERT_EQ(again.size(), first.size());
  for (size_t i = 0; i < again.size(); i++)
    EXPECT_EQ(assetkit::EncodeBitmap(again[i].bitmap), assetkit::EncodeBitmap(first[i].bitmap))
        << again[i].name;
}

}  // namespace
