// The built "k19.dat" read the way the show reads it: pack mode on, every picture loaded by
// its member name, remapped into its band.
#include <gtest/gtest.h>

#include "framework/bitmap.h"
#include "framework/file.h"
#include "platform/machine.h"
#include "tools/mkpictures/pictures.h"
#include "tools/mkpictures/show_colours.h"

namespace {

class ShowPack : public testing::Test {
 protected:
  void SetUp() override {
    ResetPackFile();
    ResetMachine();
  }
  void TearDown() override { ResetPackFile(); }
};

TEST_F(ShowPack, EveryPictureLoadsAsTheShowLoadsIt) {
  OpenPackFile(VARNELLE_RUN_DIR "/k19.dat");
  ASSERT_TRUE(PackActive);
  std::vector<sPicture> pictures = DrawPictures();
  ASSERT_EQ(PackEntryCount, int32_t(pictures.size()));
  for (const sPicture& p : pictures) {
    sBitmap b;
    b.Load(p.member.c_str());
    ASSERT_EQ(b.kind, kIndex8) << p.member;
    ASSERT_EQ(b.width, p.bitmap.width) << p.member;
    ASSERT_EQ(b.height, p.bitmap.height) << p.member;
    ASSERT_EQ(b.paletteCount, 256) << p.member;
    // The pack holds what the generator draws now: the build made it from this generator.
    for (int y = 0; y < b.height; y++)
      for (int x = 0; x < b.width; x++)
        ASSERT_EQ(b.GetPixel(x, y, 0), p.bitmap.GetPixel(x, y))
            << p.member << " at " << x << "," << y << ": rebuild k19.dat";
    if (p.colouring == eColouring::kBand) {
      b.ScaleIndices(p.lo, p.hi);
      for (int y = 0; y < b.height; y++)
        for (int x = 0; x < b.width; x++) {
          uint32_t v = b.GetPixel(x, y, 0);
          ASSERT_TRUE(v >= uint32_t(p.lo) && v <= uint32_t(p.hi)) << p.member;
          ASSERT_EQ(int(v), ScaleIndex(p.bitmap.palette[p.bitmap.GetPixel(x, y)].r, p.lo, p.hi));
        }
    }
  }
}

}  // namespace
