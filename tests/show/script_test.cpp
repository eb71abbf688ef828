// The show script: what BuildShow puts into the show, and what the show then draws at the
// moments its layers change.
#include <memory>
#include <vector>

#include "framework/bitmap.h"
#include "framework/display.h"
#include "kv/actors.h"
#include "kv/cubes.h"
#include "kv/palette.h"
#include "kv/show.h"
#include "kv/timeline.h"
#include "show_fixture.h"

namespace {

class ScriptTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    if (!OpenPictures()) GTEST_SKIP() << "no " << kBuiltPack << "; build varnelle_data first";
    show = std::make_unique<sShow>();
    BuildShow(*show);
  }
  void TearDown() override {
    StageTest::TearDown();  // frees the images before the actors that hold them go
    show.reset();
  }

  // Prepared as RunShow prepares it.
  void Prepare() {
    show->Prepare(display);
    sDisplayMode mode;
    display->GetMode(mode);
    display->PrepareImages(mode);
    display->UploadImages();
  }

  template <typename Actor>
  Actor* ActorAt(int32_t index) {
    return dynamic_cast<Actor*>(show->actors[index]);
  }

  std::unique_ptr<sShow> show;
};

TEST_F(ScriptTest, HoldsTwentyFiveActorsInLayersByNumber) {
  EXPECT_EQ(show->actorCount, 25);
  EXPECT_EQ(show->trackCount, 20);
  EXPECT_EQ(show->keyCount, 53);
  const float ranges[7][2] = {{0, 2000},      {2000, 17300}, {17300, 24000}, {24000, 36000},
                              {16300, 24000}, {1, 0},        {15800, 17300}};
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(show->layerRanges[i][0], ranges[i][0]) << "layer " << i;
    EXPECT_EQ(show->layerRanges[i][1], ranges[i][1]) << "layer " << i;
  }
  // Layer number n is the mask 1 << n; the faders belong to no layer and run every frame.
  const int32_t masks[25] = {2, 4, 8, 0, 1, 0, 2, 2, 2, 2,  2, 2, 64,
                             2, 2, 2, 2, 2, 2, 2, 2, 0, 16, 0, 16};
  for (int i = 0; i < 25; i++) EXPECT_EQ(show->actors[i]->layers, masks[i]) << "actor " << i + 1;
}

TEST_F(ScriptTest, ActorsAreOfTheirKindsInDrawingOrder) {
  for (int i : {0, 1, 2}) EXPECT_NE(ActorAt<sPictureActor>(i), nullptr) << i + 1;
  for (int i : {3, 5, 21, 23}) EXPECT_NE(ActorAt<sFaderActor>(i), nullptr) << i + 1;
  for (int i : {4, 13, 14, 15, 16}) EXPECT_NE(ActorAt<sBoxActor>(i), nullptr) << i + 1;
  for (int i = 6; i <= 11; i++) EXPECT_NE(ActorAt<sLogoActor>(i), nullptr) << i + 1;
  EXPECT_NE(ActorAt<sSpriteActor>(12), nullptr);
  for (int i : {17, 18}) EXPECT_NE(ActorAt<sGrowFrameActor>(i), nullptr) << i + 1;
  for (int i : {19, 20}) EXPECT_NE(ActorAt<sTraceFrameActor>(i), nullptr) << i + 1;
  EXPECT_NE(ActorAt<sCubeActor>(22), nullptr);
  EXPECT_NE(ActorAt<sNoiseActor>(24), nullptr);

  sFaderActor* environment = ActorAt<sFaderActor>(21);
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(environment->first, 64);
  EXPECT_EQ(environment->last, 191);
  EXPECT_EQ(environment->colorA, (sColor{20, 5, 7, 0}));
  EXPECT_EQ(environment->colorB, (sColor{255, 222, 0, 0}));
  sSpriteActor* sprite = ActorAt<sSpriteActor>(12);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->x, 639);
  EXPECT_EQ(sprite->y, 16);
}

TEST_F(ScriptTest, TracksFollowTheOrderOfTheirFirstKeys) {
  std::vector<float*> expected;
  expected.push_back(&ActorAt<sFaderActor>(3)->factor);
  expected.push_back(&ActorAt<sFaderActor>(5)->factor);
  for (int i = 6; i <= 11; i++) expected.push_back(&ActorAt<sLogoActor>(i)->x);
  expected.push_back(&ActorAt<sBoxActor>(13)->x1);
  expected.push_back(&ActorAt<sBoxActor>(14)->x0);
  expected.push_back(&ActorAt<sBoxActor>(15)->y0);
  expected.push_back(&ActorAt<sBoxActor>(16)->y1);
  for (int i : {17, 18}) expected.push_back(&ActorAt<sGrowFrameActor>(i)->progress);
  for (int i : {19, 20}) expected.push_back(&ActorAt<sTraceFrameActor>(i)->progress);
  expected.push_back(&ActorAt<sFaderActor>(21)->factor);
  expected.push_back(&ActorAt<sCubeActor>(22)->y1);
  expected.push_back(&ActorAt<sFaderActor>(23)->factor);
  expected.push_back(&ActorAt<sNoiseActor>(24)->y1);
  ASSERT_EQ(expected.size(), 20u);
  for (int i = 0; i < 20; i++) EXPECT_EQ(show->tracks[i].target, expected[i]) << "track " << i;
  EXPECT_EQ(show->tracks[0].count, 11);  // the white-out and its one-millisecond return
}

TEST_F(ScriptTest, OpeningBoxBlacksOutTheScreenInTheFirstTwoSeconds) {
  Prepare();
  Clear(99);
  show->Update(display, 1000);
  EXPECT_EQ(show->visibleLayers, 1);
  for (uint8_t value : Screen()) ASSERT_EQ(value, 0);
  // Fader 4 half way from the grey ramp to white.
  EXPECT_TRUE(PaletteDirty);
  EXPECT_EQ(ShowPalette[0].r, 127);
  EXPECT_EQ(ShowPalette[16].r, 255);
}

TEST_F(ScriptTest, AtExactlyTwoSecondsNoLayerDraws) {
  Prepare();
  Clear(99);
  show->Update(display, 2000);
  EXPECT_EQ(show->visibleLayers, 0);
  for (uint8_t value : Screen()) ASSERT_EQ(value, 99);
  // The grey ramp is white then, and back a millisecond later.
  EXPECT_EQ(ShowPalette[0].r, 255);
  show->Update(display, 2001);
  EXPECT_EQ(show->visibleLayers, 2);
  EXPECT_EQ(ShowPalette[0].r, 0);
}

TEST_F(ScriptTest, LayersOfTheWholeShow) {
  Prepare();
  const struct {
    float time;
    int32_t layers;
  } cases[] = {{0, 0},      {1, 1},          {2500, 2},  {15900, 2 | 64}, {16500, 2 | 16 | 64},
               {17300, 16}, {20000, 4 | 16}, {24000, 0}, {30000, 8},      {35999, 8},
               {36000, 0},  {40000, 0}};
  for (const auto& c : cases) {
    show->Update(display, c.time);
    EXPECT_EQ(show->visibleLayers, c.layers) << "at " << c.time;
  }
}

TEST_F(ScriptTest, LinesAndFramesDrawNothingBeforeTheyStart) {
  Prepare();
  show->Update(display, 3000);
  const std::vector<uint8_t> page = Screen();
  // Nothing but the background and the first logo, which is still off the screen.
  sPictureActor* back = ActorAt<sPictureActor>(0);
  ASSERT_NE(back, nullptr);
  Clear(99);
  back->Draw(display, 3000);
  EXPECT_EQ(Screen(), page);
}

}  // namespace
