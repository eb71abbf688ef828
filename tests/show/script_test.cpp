// The show script: what BuildShow puts into the show, and what the show then draws at the
// moments its layers change.
#include <memory>
#include <vector>

#include "framework/bitmap.h"
#include "framework/display.h"
#include "kv/actors.h"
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

// The sizes the show is known by; what each actor, track and key does is guarded by the golden
// frames and by the tests below, not by a second copy of the script.
TEST_F(ScriptTest, HoldsTwentyFiveActorsTwentyTracksFiftyThreeKeysAndSixLayers) {
  EXPECT_EQ(show->actorCount, 25);
  EXPECT_EQ(show->trackCount, 20);
  EXPECT_EQ(show->keyCount, 53);
  int32_t setLayers = 0, setMask = 0;
  for (int32_t i = 0; i < sShow::kLayers; i++) {
    // A layer that was never set keeps the range that holds no time.
    if (show->layerRanges[i][0] < show->layerRanges[i][1]) {
      setLayers++;
      setMask |= 1 << i;
    }
  }
  EXPECT_EQ(setLayers, 6);
  // Every actor is in one layer that the script set, or runs every frame.
  for (int32_t i = 0; i < show->actorCount; i++) {
    const int32_t layers = show->actors[i]->layers;
    EXPECT_TRUE(layers == 0 || ((layers & (layers - 1)) == 0 && (layers & setMask) == layers))
        << "actor " << i + 1 << " has layers " << layers;
  }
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
