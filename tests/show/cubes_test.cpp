// The cube cluster: its placements, the shared environment picture, and what the software
// renderer draws where.
#include "kv/cubes.h"

#include <algorithm>

#include "show_fixture.h"
#include "tools/assetkit/assetkit.h"

namespace {

// Tests the cluster by what it leaves on a cleared 8-bit back buffer. A drawing test places an
// actor's rectangle, clears the screen to kGround, calls Draw with a show time in milliseconds,
// then reads the result back through Drawn() or Screen(). The other cases look at the placements
// or the shared EnvTexture, which constructing an actor is enough to fill.
class CubeTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    // The base SetUp has to run first: it resets the pack file, which would undo an earlier
    // OpenPictures.
    if (!OpenPictures()) GTEST_SKIP() << "no " << kBuiltPack << "; build varnelle_data first";
  }

  // Must stay outside 64 to 191, or a drawn texel of this value would pass for untouched ground.
  static constexpr uint8_t kGround = 7;

  // The area of the pixels that changed, and whether every one of them is an environment texel.
  struct sDrawn {
    int32_t count = 0;
    // Starts inside out, so the first changed pixel sets all four edges.
    int32_t x0 = 640, y0 = 480, x1 = -1, y1 = -1;  // inclusive
    bool allTexels = true;
  };
  sDrawn Drawn() {
    sDrawn d;
    const std::vector<uint8_t> screen = Screen();
    for (int32_t y = 0; y < 480; y++) {
      for (int32_t x = 0; x < 640; x++) {
        const uint8_t p = screen[size_t(y) * 640 + x];
        if (p == kGround) continue;
        d.count++;
        d.x0 = std::min(d.x0, x);
        d.y0 = std::min(d.y0, y);
        d.x1 = std::max(d.x1, x);
        d.y1 = std::max(d.y1, y);
        d.allTexels = d.allTexels && p >= 64 && p <= 191;
      }
    }
    return d;
  }
};

TEST_F(CubeTest, PlacementsAreACentreAndFiveShrinkingRingsAlongTheAxes) {
  sCubeActor cubes;
  EXPECT_EQ(cubes.instances[0].x, 0);
  EXPECT_EQ(cubes.instances[0].scale, 1);
  // Each step out is 0.7 times the one before: 2, then 2 + 1.4 = 3.4, then 3.4 + 0.98 = 4.38. The
  // scales are powers of 0.7 as well.
  const float distances[5] = {2, 3.4f, 4.38f, 5.066f, 5.5462f};
  const float scales[5] = {0.7f, 0.49f, 0.343f, 0.2401f, 0.16807f};
  const float directions[6][3] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 0},
                                  {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
  for (int ring = 0; ring < 5; ring++) {
    for (int i = 0; i < 6; i++) {
      // Index 0 is the centre, so the first ring takes 1 to 6 and the last 25 to 30.
      const sCubePlacement& p = cubes.instances[1 + ring * 6 + i];
      SCOPED_TRACE(testing::Message() << "ring " << ring + 1 << " cube " << i);
      EXPECT_NEAR(p.x, directions[i][0] * distances[ring], 1e-5);
      EXPECT_NEAR(p.y, directions[i][1] * distances[ring], 1e-5);
      EXPECT_NEAR(p.z, directions[i][2] * distances[ring], 1e-5);
      EXPECT_NEAR(p.scale, scales[ring], 1e-6);
    }
  }
}

TEST_F(CubeTest, EnvironmentIsLoadedOnceAndRemappedToItsRange) {
  sCubeActor first;
  ASSERT_NE(EnvTexture.data[0], nullptr);
  EXPECT_EQ(EnvTexture.width, 256);
  EXPECT_EQ(EnvTexture.height, 256);
  const uint8_t* pixels = EnvTexture.data[0];
  uint8_t lo = 255, hi = 0;
  for (int32_t i = 0; i < 256 * 256; i++) {
    lo = std::min(lo, pixels[i]);
    hi = std::max(hi, pixels[i]);
  }
  EXPECT_GE(lo, 64);
  EXPECT_LE(hi, 191);
  sCubeActor second;
  // Comparing addresses tells a shared picture from a second copy with equal texels.
  EXPECT_EQ(EnvTexture.data[0], pixels);
}

TEST_F(CubeTest, ViewportOfNoHeightDrawsNoRowButStillTurnsTheCubes) {
  sCubeActor cubes;
  // Top and bottom are both 113, which makes the height zero.
  Place(cubes, 17, 113, 303, 113);
  Clear(kGround);
  cubes.Draw(display, 17300);
  EXPECT_EQ(Drawn().count, 0);
  EXPECT_EQ(cubes.vertexCount, sCubeActor::kVertices);  // every cube in front of the camera
  EXPECT_GT(cubes.polygonCount, 0);
}

TEST_F(CubeTest, ClusterStaysInsideItsViewportAndNeverDrawsItsLastColumn) {
  sCubeActor cubes;
  Place(cubes, 17, 113, 303, 366);
  for (float t : {0.0f, 1234.5f, 17300.0f, 20000.0f, 23999.0f}) {
    SCOPED_TRACE(t);
    Clear(kGround);
    cubes.Draw(display, t);
    const sDrawn d = Drawn();
    EXPECT_TRUE(d.allTexels);
    // These edge checks also hold for an empty picture; the count below rules that out.
    EXPECT_GE(d.x0, 17);
    // The right edge 303 is exclusive, so the last column is 302 and drawing ends at 301. Rows
    // have no such gap: 366 allows 365.
    EXPECT_LE(d.x1, 301);
    EXPECT_GE(d.y0, 113);
    EXPECT_LE(d.y1, 365);
    // The cluster fills a good part of the box, and a cube shows at most three faces.
    EXPECT_GT(d.count, 286 * 253 / 8);
    EXPECT_LE(cubes.polygonCount, sCubeActor::kPlacements * 6);
    EXPECT_GE(cubes.polygonCount, sCubeActor::kPlacements * 2);
  }
}

TEST_F(CubeTest, SameTimeDrawsTheSamePicture) {
  sCubeActor cubes;
  Place(cubes, 337, 113, 623, 366);
  Clear(kGround);
  cubes.Draw(display, 20000);
  const std::vector<uint8_t> first = Screen();
  cubes.Draw(display, 20500);
  EXPECT_NE(Screen(), first);
  // Draw leaves the ground around the cubes alone, so remains of the 20500 picture would spoil the
  // comparison.
  Clear(kGround);
  cubes.Draw(display, 20000);
  EXPECT_EQ(Screen(), first);
}

TEST_F(CubeTest, ViewportReachingOffTheScreenDrawsOnlyItsPartOnIt) {
  sCubeActor cubes;
  // The same 286 by 253 box, centred near the screen's top left corner, so about a quarter of it
  // is visible.
  Place(cubes, -143, -126, 143, 127);
  Clear(kGround);
  cubes.Draw(display, 20000);
  const sDrawn d = Drawn();
  EXPECT_GT(d.count, 0);
  EXPECT_TRUE(d.allTexels);
  EXPECT_LE(d.x1, 141);  // the viewport's last column, 285, lies at 142
  EXPECT_LE(d.y1, 126);
}

using EnvironmentTest = StageTest;

// The mapper reads 256 rows of 256 texels: a smaller picture would be read past its end.
TEST_F(EnvironmentTest, PictureOfAnotherSizeStopsTheThread) {
  assetkit::sBitmap small(128, 128, assetkit::kIndex8);
  small.palette.assign(256, {0, 0, 0, 255});
  const std::string pack = TempPath("small_environment.dat");
  assetkit::WritePackFile(pack, {{"kv/k19_env.scl", assetkit::EncodeBitmap(small)}});
  OpenPackFile(pack.c_str());
  // The constructor loads the picture, so no Draw is needed to reach the size check.
  const sThreadEnd end = ThreadEndOf([] { sCubeActor cubes; });
  EXPECT_EQ(end.exitCode, kFatalExitCode);
  EXPECT_EQ(end.pending, FatalText("Environment picture must be 256 x 256"));
  // Done here rather than left to TearDown, so that the pack is reset before its file is deleted.
  ResetPackFile();
  std::remove(pack.c_str());
}

}  // namespace
