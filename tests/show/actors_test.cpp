// The actor kinds drawing into the demo's screen: ShadeBox's edges and inside, the faders'
// palette ranges, the logos' phases, the sprite, the frames, the noise and the pictures.
#include "kv/actors.h"

#include <string>

#include "kv/palette.h"
#include "show_fixture.h"
#include "tools/assetkit/assetkit.h"

namespace {

// A background whose brightness is 8 (LevelTable[40]), so that every weight shows.
constexpr uint8_t kGround = 40;

// A place on the screen and the palette index expected there. Shaded pixels hold entries of the
// first grey ramp, where index and brightness are the same number up to 16.
struct sExpectedPixel {
  int32_t x, y;
  uint8_t value;
};

using ActorTest = StageTest;

TEST_F(ActorTest, ShadeBoxWeighsFractionalEdgesAndFillsTheInside) {
  Clear(kGround);
  // What stays of brightness 8 is the share outside the box, rounded down. Corner (10, 20) is
  // covered 8 * 12 = 96 of 256, leaving 8 * 160 / 256 = 5; the top row keeps 8 * 4 / 16 = 2, and
  // the right column 8 * 3 / 16 = 1.
  ShadeBox(display, 10.5f, 20.25f, 30.75f, 40.5f);
  // Sixteenths outside the box: left 8, top 4, right 12 (so 3 + 1 inside), bottom 8 (7 + 1).
  const sExpectedPixel expected[] = {
      {10, 20, 5},       {10, 40, 5},       {30, 20, 3},
      {30, 40, 4},  // corners, weights out of 256
      {11, 20, 2},       {29, 20, 2},       {11, 40, 3},
      {29, 40, 3},  // top and bottom rows
      {10, 21, 4},       {10, 39, 4},       {30, 21, 1},
      {30, 39, 1},                                        // side columns
      {11, 21, 0},       {29, 39, 0},       {20, 30, 0},  // inside, its last row included
      {9, 30, kGround},  {31, 30, kGround}, {20, 19, kGround},
      {20, 41, kGround},
  };
  for (const sExpectedPixel& p : expected)
    EXPECT_EQ(Pixel(p.x, p.y), p.value) << "at " << p.x << ", " << p.y;
}

TEST_F(ActorTest, ShadeBoxOverTheWholeScreenLeavesOnlyBlack) {
  Clear(kGround);
  // Edges on whole pixels must leave no partly shaded row or column on the screen.
  ShadeBox(display, 0, 0, 640, 480);
  for (uint8_t value : Screen()) ASSERT_EQ(value, 0);
}

TEST_F(ActorTest, ShadeBoxOfNoSizeDrawsNothing) {
  Clear(kGround);
  // No width, then no height, then right and left exchanged. Even an edge of weight 0 would show,
  // because it would turn kGround into 8.
  ShadeBox(display, 5, 5, 5, 10);
  ShadeBox(display, 5, 5, 10, 5);
  ShadeBox(display, 10, 5, 5, 10);
  for (uint8_t value : Screen()) ASSERT_EQ(value, kGround);
}

TEST_F(ActorTest, ShadeBoxReachingOffTheScreenShadesAndFillsItsPartOnIt) {
  Clear(kGround);
  ShadeBox(display, 630.5f, 470.5f, 650, 490);
  // Half a pixel is covered each way, 8 * 8 = 64 of 256, which leaves 6. The right and bottom
  // edges lie off the screen, so its last column and row belong to the solid inside.
  EXPECT_EQ(Pixel(630, 470), 8 * (256 - 8 * 8) / 256);
  EXPECT_EQ(Pixel(635, 470), 8 * 8 / 16);
  EXPECT_EQ(Pixel(630, 475), 8 * 8 / 16);
  EXPECT_EQ(Pixel(631, 471), 0);
  EXPECT_EQ(Pixel(639, 479), 0);
  EXPECT_EQ(Pixel(629, 475), kGround);
}

TEST_F(ActorTest, BoxActorShadesItsRectangle) {
  Clear(kGround);
  sBoxActor box;
  Place(box, 100, 200, 110, 210);
  box.Draw(display, 0);
  // A left and top edge on whole pixels covers its first column and row completely.
  EXPECT_EQ(Pixel(100, 200), 0);
  EXPECT_EQ(Pixel(105, 209), 0);
  EXPECT_EQ(Pixel(110, 205), 8 * 15 / 16);  // an exact right edge still covers 1/16
  EXPECT_EQ(Pixel(105, 210), kGround);      // an exact bottom edge covers nothing
}

// ---- faders ----

class FaderTest : public ActorTest {
 protected:
  // The marker goes in after the base SetUp, so that each entry a test finds changed was written
  // by its own fader.
  void SetUp() override {
    ActorTest::SetUp();
    for (sColor& c : ShowPalette) c = kUnwritten;
  }
  // Must differ from each colour a test's fader produces, or Written would miss that entry. Its
  // alpha of 4 comes back in the expected colours because faders leave alpha alone.
  static constexpr sColor kUnwritten = {1, 2, 3, 4};

  static int Written() {
    int count = 0;
    for (const sColor& c : ShowPalette) count += !(c == kUnwritten);
    return count;
  }
};

// The fader's default range is entries 0 to 16, black to white. Half way to white, entry 0 goes
// from 0 to 127 and entry 8 from 127 to 191, while entry 16 is white already.
TEST_F(FaderTest, GreyRampHalfFadedToWhite) {
  sFaderActor fader;
  fader.fadeColor = {255, 255, 255, 0};
  fader.factor = 0.5f;
  fader.Draw(display, 0);
  EXPECT_TRUE(PaletteDirty);
  EXPECT_EQ(Written(), 17);
  EXPECT_EQ(ShowPalette[0], (sColor{127, 127, 127, 4}));  // alpha is never written
  EXPECT_EQ(ShowPalette[8], (sColor{191, 191, 191, 4}));
  EXPECT_EQ(ShowPalette[16], (sColor{255, 255, 255, 4}));
  // LevelTable follows the faded colour, not the original one: 127 * 16 / 255 = 7.
  EXPECT_EQ(LevelTable[0], 127 * 16 / 255);
  EXPECT_EQ(LevelTable[16], 16);
  // Draw notes the factor it last wrote; the next Draw measures its step from there.
  EXPECT_EQ(fader.applied, 0.5f);
}

TEST_F(FaderTest, WritesOnlyWhenTheFactorMovedByMoreThanAStep) {
  sFaderActor fader;
  // Brings applied to the default factor of 1; the flag and the marker are then put back so that
  // only later writes count.
  fader.Draw(display, 0);
  PaletteDirty = false;
  for (sColor& c : ShowPalette) c = kUnwritten;

  fader.factor = 0.98f;  // 0.02 since the last write: not enough
  fader.Draw(display, 0);
  EXPECT_FALSE(PaletteDirty);
  EXPECT_EQ(Written(), 0);

  // Only 0.01 from the previous call but 0.03 from the last write. Because the difference adds up
  // over skipped calls, a slow fade still gets through.
  fader.factor = 0.97f;
  fader.Draw(display, 0);
  EXPECT_TRUE(PaletteDirty);
  EXPECT_EQ(Written(), 17);
}

TEST_F(FaderTest, GradientRangeOfTheEnvironment) {
  sFaderActor fader;
  fader.first = 64;
  fader.last = 191;
  fader.colorA = {20, 5, 7, 0};
  fader.colorB = {255, 222, 0, 0};
  // At the default factor the gradient appears unfaded. Both ends are included, 191 - 64 + 1 = 128
  // entries, and the neighbours 63 and 192 must stay untouched.
  fader.Draw(display, 0);
  EXPECT_EQ(Written(), 128);
  EXPECT_EQ(ShowPalette[63], kUnwritten);
  EXPECT_EQ(ShowPalette[64], (sColor{20, 5, 7, 4}));
  EXPECT_EQ(ShowPalette[191], (sColor{255, 222, 0, 4}));
  EXPECT_EQ(ShowPalette[192], kUnwritten);
  // The level is 20 * 16 / 255 = 1, and 16 at the other end; an average over the three channels
  // would give 0 and 9.
  EXPECT_EQ(LevelTable[64], 20 * 16 / 255);
  EXPECT_EQ(LevelTable[191], 16);
}

// Uses no fixture, so it resets the palette itself. Entries 0 to 15 and 32 to 47 each rise from 0
// to 15, and the entries after each ramp stand at 16; that is why index 40 has brightness 8.
TEST(ShowPaletteAtStart, LevelTableHoldsTwoGreyRamps) {
  ResetShowPalette();
  EXPECT_EQ(LevelTable[0], 0);
  EXPECT_EQ(LevelTable[15], 15);
  EXPECT_EQ(LevelTable[16], 16);
  EXPECT_EQ(LevelTable[31], 16);
  EXPECT_EQ(LevelTable[32], 0);
  EXPECT_EQ(LevelTable[47], 15);
  EXPECT_EQ(LevelTable[48], 16);
  EXPECT_EQ(LevelTable[255], 16);
  EXPECT_FALSE(PaletteDirty);
}

// ---- pictures from files ----

class PictureFileTest : public ActorTest {
 protected:
  // A kIndex8 picture of the given rows, palette entry i red = reds[i], written to a file.
  std::string WritePicture(const std::string& name, const std::vector<std::string>& rows,
                           const std::vector<uint8_t>& reds) {
    // The first row gives the width, so there must be at least one row and none may be longer than
    // the first. Each digit in a row is a palette index.
    assetkit::sBitmap picture(int32_t(rows[0].size()), int32_t(rows.size()), assetkit::kIndex8);
    // Entries without a red value stay black, so the palette is complete however few are given.
    picture.palette.assign(256, {0, 0, 0, 255});
    for (size_t i = 0; i < reds.size(); i++) picture.palette[i] = {reds[i], 0, 0, 255};
    for (size_t y = 0; y < rows.size(); y++)
      for (size_t x = 0; x < rows[y].size(); x++)
        picture.SetPixel(uint32_t(rows[y][x] - '0'), int32_t(x), int32_t(y));
    const std::string path = TempPath(name + ".scl");
    assetkit::WriteBitmapFile(path, picture);
    // Noted here so that TearDown removes the file, even when the test fails.
    written.push_back(path);
    return path;
  }

  // A 16-bit picture has no palette, so it serves as the input that the actors' Load must refuse.
  std::string WriteDirectColourPicture() {
    const std::string path = TempPath("direct.scl");
    assetkit::WriteBitmapFile(path, assetkit::sBitmap(4, 4, assetkit::k0565));
    written.push_back(path);
    return path;
  }

  void TearDown() override {
    // The base class goes first, as it still works with the display and its images; the files are
    // removed last.
    ActorTest::TearDown();
    for (const std::string& path : written) std::remove(path.c_str());
  }
  std::vector<std::string> written;

  // Registered with the display, so it outlives the test's end (TearDown frees the images).
  sPictureActor picture;

  // Reads one byte per pixel, so it suits 8-bit bitmaps only.
  static std::vector<int> Row(const sBitmap& bitmap, int32_t y) {
    std::vector<int> row;
    for (int32_t x = 0; x < bitmap.width; x++) row.push_back(*bitmap.PixelAddress(x, y, 0));
    return row;
  }
};

// Entry 0 white, 1 black: a logo whose left half is black.
const std::vector<std::string> kHalfBlack = {"11110000", "11110000", "11110000", "11110000"};
const std::vector<uint8_t> kWhiteBlack = {255, 0};

// Each phase pixel averages 4 x 4 pixels of the picture, and phase i moves the picture right by i
// of them, with white all around. In phase 1 the first column takes one white and three black
// columns, 16 / 4 = 4, and the second three white and one black, 12. The extra column holds what
// the shift pushes out.
TEST_F(PictureFileTest, LogoPhasesAreQuarterSizeGreyCopiesShiftedByAQuarterPixel) {
  sLogoActor logo;
  logo.Load(WritePicture("logo", kHalfBlack, kWhiteBlack).c_str());
  // Each phase holds (8 + 3) / 4 + 1 columns and (4 + 3) / 4 rows; 16 white, 0 black.
  const std::vector<int> expected[4] = {{0, 16, 16}, {4, 12, 16}, {8, 8, 16}, {12, 4, 16}};
  for (int i = 0; i < 4; i++) {
    ASSERT_NE(logo.phases[i], nullptr);
    EXPECT_EQ(logo.phases[i]->kind, kIndex8);
    EXPECT_EQ(logo.phases[i]->height, 1);
    EXPECT_EQ(Row(*logo.phases[i], 0), expected[i]) << "phase " << i;
  }
  // Load turns the bitmap's palette indices into darkness, 8 for black and 0 for white, the
  // reverse of the phases' scale.
  EXPECT_EQ(Row(*logo.bitmap, 0), (std::vector<int>{8, 8, 8, 8, 0, 0, 0, 0}));  // darkness
}

TEST_F(PictureFileTest, LogoAtAQuarterPixelPositionUsesThatPhase) {
  sLogoActor logo;
  logo.Load(WritePicture("logo", kHalfBlack, kWhiteBlack).c_str());
  Clear(kGround);
  logo.x = 401.3f;  // trunc(1605.2) & 3 = 1
  logo.y = 100;
  logo.Draw(display, 0);
  // The phase is 3 pixels wide, so it starts at column 398 and ends before 401. Its single row
  // lies above y, in row 99, and phase 1 shows as 4, 12, 16.
  const int32_t left = int32_t(401.3f - 3);  // lower right corner at (x, y)
  EXPECT_EQ(Pixel(left - 1, 99), kGround);
  EXPECT_EQ(Pixel(left, 99), 4);
  EXPECT_EQ(Pixel(left + 1, 99), 12);
  EXPECT_EQ(Pixel(left + 2, 99), 16);
  EXPECT_EQ(Pixel(left + 3, 99), kGround);
  EXPECT_EQ(Pixel(left, 100), kGround);
}

TEST_F(PictureFileTest, LogoLeftOfTheScreenIsClipped) {
  sLogoActor logo;
  logo.Load(WritePicture("logo", kHalfBlack, kWhiteBlack).c_str());
  Clear(kGround);
  logo.x = 1;  // phase 0 at column -2: only its last column shows
  logo.y = 10;
  logo.Draw(display, 0);
  EXPECT_EQ(Pixel(0, 9), 16);
  EXPECT_EQ(Pixel(1, 9), kGround);
  // Now the logo is wholly off the screen, and the 16 from the draw before must still be there.
  logo.x = -240;
  logo.Draw(display, 0);
  EXPECT_EQ(Pixel(0, 9), 16);
}

TEST_F(PictureFileTest, SpriteSitsByItsLowerRightCornerInTheRemappedRange) {
  sSpriteActor sprite;
  sprite.Load(WritePicture("sprite", {"01", "10"}, {0, 255}).c_str());
  // Red 0 goes to index 32 and red 255 to index 47.
  sprite.Remap(32, 47);
  Clear(kGround);
  sprite.x = 639;
  sprite.y = 16;
  sprite.Draw(display, 0);
  // The corner is exclusive, so the 2 x 2 sprite covers columns 637 and 638 and rows 14 and 15.
  // Index 0 of the file is drawn like any other and is not transparent.
  EXPECT_EQ(Pixel(637, 14), 32);
  EXPECT_EQ(Pixel(638, 14), 47);
  EXPECT_EQ(Pixel(637, 15), 47);
  EXPECT_EQ(Pixel(638, 15), 32);
  EXPECT_EQ(Pixel(639, 15), kGround);
  EXPECT_EQ(Pixel(637, 16), kGround);

  Clear(kGround);
  // The first column falls on 639 and the second on 640, which has to be clipped and not wrapped
  // into the next row.
  sprite.x = 641;  // half off the right edge
  sprite.Draw(display, 0);
  EXPECT_EQ(Pixel(639, 14), 32);
  EXPECT_EQ(Pixel(639, 15), 47);
  EXPECT_EQ(Pixel(638, 14), kGround);
}

TEST_F(PictureFileTest, PictureIsRegisteredAsABlitImageAndDrawnAtTheOrigin) {
  picture.Load(WritePicture("picture", {"012", "210"}, {0, 128, 255}).c_str());
  picture.Remap(32, 47);
  // Registers the image with the display; its pixels are prepared and uploaded by the display
  // calls further down, which have to come before Draw.
  picture.Prepare(display);
  ASSERT_EQ(display->GetImageCount(), 1);
  EXPECT_EQ(display->GetImage(0), &picture.image);
  EXPECT_EQ(picture.image.bitmap, picture.bitmap);
  EXPECT_EQ(picture.image.fileName, nullptr);
  // The display holds a pointer to the actor's own image, so the actor must not move or go away
  // while it is registered.
  EXPECT_EQ(picture.image.callerTag, -1);
  EXPECT_EQ(picture.image.use, kImageBlit);

  sDisplayMode mode;
  display->GetMode(mode);
  display->PrepareImages(mode);
  display->UploadImages();
  Clear(kGround);
  picture.Draw(display, 0);
  // The middle entry, red 128, lands at 32 + 128 * 15 / 255 = 39.
  const std::vector<int> expected[2] = {{32, 32 + 128 * 15 / 255, 47},
                                        {47, 32 + 128 * 15 / 255, 32}};
  for (int32_t y = 0; y < 2; y++)
    for (int32_t x = 0; x < 3; x++) EXPECT_EQ(Pixel(x, y), expected[y][x]) << x << ", " << y;
  EXPECT_EQ(Pixel(3, 0), kGround);
  EXPECT_EQ(Pixel(0, 2), kGround);
}

TEST_F(PictureFileTest, MisuseEndsTheThreadWithItsAssertion) {
  const std::string direct = WriteDirectColourPicture();
  // The actors outlive the threads that end in them, and free what they loaded.
  sPictureActor pictures[3];
  // Each case has an actor of its own, because a call that ends in an assertion never finishes and
  // may leave its actor half done.
  sLogoActor logos[2];
  sSpriteActor sprites[3];
  // The line is the one ExpectAssertion must see reported, so moving the assertions in the source
  // changes these numbers.
  struct sCase {
    int line;
    std::function<void()> call;
  };
  // Three kinds of misuse: loading a picture without a palette, and remapping or drawing before
  // anything was loaded.
  const sCase cases[] = {
      {416, [&] { pictures[0].Load(direct.c_str()); }},
      {421, [&] { pictures[1].Remap(32, 47); }},
      {441, [&] { pictures[2].Draw(display, 0); }},
      {494, [&] { logos[0].Load(direct.c_str()); }},
      {564, [&] { logos[1].Draw(display, 0); }},
      {626, [&] { sprites[0].Load(direct.c_str()); }},
      {631, [&] { sprites[1].Remap(32, 47); }},
      {647, [&] { sprites[2].Draw(display, 0); }},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.line);
    ExpectAssertion(c.call, c.line, "kv/moveit");
  }
}

// ---- frames ----

TEST_F(ActorTest, GrowFrameAtFullProgressIsTheRectangleWidenedByTwo) {
  Clear(kGround);
  sGrowFrameActor frame;
  Place(frame, 100, 100, 200, 150);
  // The sides lie outside the rectangle and are two pixels thick: columns 98 and 99 on the left,
  // 200 and 201 on the right, rows 98 and 99 above, 150 and 151 below. The inside and the pixels
  // beyond stay as they were.
  frame.progress = 1;
  frame.Draw(display, 0);
  for (auto [x, y] : {std::pair{150, 98},
                      {150, 99},
                      {150, 150},
                      {150, 151},
                      {98, 120},
                      {99, 120},
                      {200, 120},
                      {201, 120}})
    EXPECT_EQ(Pixel(x, y), 0) << x << ", " << y;
  for (auto [x, y] : {std::pair{150, 97}, {150, 125}, {150, 152}, {97, 120}})
    EXPECT_EQ(Pixel(x, y), kGround) << x << ", " << y;
}

TEST_F(ActorTest, GrowFrameStartsAsASmallSquareAtTheCentreAndNothingBefore) {
  Clear(kGround);
  sGrowFrameActor frame;
  Place(frame, 100, 100, 200, 150);
  // Just under the threshold of 0.001, from which the frame is drawn.
  frame.progress = 0.0009f;
  frame.Draw(display, 0);
  for (uint8_t value : Screen()) ASSERT_EQ(value, kGround);
  // The screen needs no clearing in between, since the first Draw left it untouched. The square
  // sits around the centre (150, 125) and reaches less than five pixels to either side.
  frame.progress = 0.001f;
  frame.Draw(display, 0);
  EXPECT_EQ(Pixel(149, 124), 0);
  EXPECT_EQ(Pixel(150, 125), 0);
  EXPECT_EQ(Pixel(145, 125), kGround);
  EXPECT_EQ(Pixel(155, 125), kGround);
}

TEST_F(ActorTest, TraceFrameDrawsItsSidesClockwiseByTheirShareOfThePerimeter) {
  // The perimeter is 100 + 50 + 100 + 50 = 300, so the top ends at progress 1/3 and the right side
  // at 1/2.
  sTraceFrameActor frame;
  Place(frame, 100, 100, 200, 150);

  Clear(kGround);
  frame.progress = 100.0f / 300.0f;  // exactly the top's share: top done, right not begun
  frame.Draw(display, 0);
  EXPECT_EQ(Pixel(100, 100), 0);
  EXPECT_EQ(Pixel(198, 101), 0);
  EXPECT_EQ(Pixel(199, 102), kGround);
  EXPECT_EQ(Pixel(199, 140), kGround);

  Clear(kGround);
  // 5/12 of 300 is 125: the whole top and 25 of the right side's 50 pixels, which ends near row
  // 125, between the two rows checked.
  frame.progress = 5.0f / 12;  // top and half the right side
  frame.Draw(display, 0);
  EXPECT_EQ(Pixel(198, 110), 0);
  EXPECT_EQ(Pixel(198, 140), kGround);
  EXPECT_EQ(Pixel(150, 149), kGround);

  Clear(kGround);
  // Unlike the growing frame, this one lies inside its rectangle: the right side covers column 198
  // and the bottom row 149.
  frame.progress = 1;
  frame.Draw(display, 0);
  for (auto [x, y] : {std::pair{150, 100}, {198, 120}, {150, 149}, {100, 120}, {101, 148}})
    EXPECT_EQ(Pixel(x, y), 0) << x << ", " << y;
  EXPECT_EQ(Pixel(150, 125), kGround);

  Clear(kGround);
  // Nothing at all may appear, not even a dot at the starting corner.
  frame.progress = 0;
  frame.Draw(display, 0);
  for (uint8_t value : Screen()) ASSERT_EQ(value, kGround);
}

// ---- noise ----

TEST_F(ActorTest, NoiseOfNoHeightDrawsNothingButMovesItsBand) {
  Clear(kGround);
  sNoiseActor noise;
  // Top and bottom are both 113, so there are no rows to fill.
  Place(noise, 337, 113, 623, 113);
  noise.Draw(display, 1000);
  for (uint8_t value : Screen()) ASSERT_EQ(value, kGround);
  // A step of 1000 moves the band by 0.05 and the phase is kept within 100: 0 - 0.05 becomes
  // 99.95.
  EXPECT_NEAR(noise.phase, 99.95f, 1e-4);  // moved below 0 and wrapped
  noise.Draw(display, 1000);
  EXPECT_NEAR(noise.phase, 99.90f, 1e-4);
}

TEST_F(ActorTest, NoiseFillsItsRectangleWithGreysAndABrighterBand) {
  Clear(kGround);
  sNoiseActor noise;
  Place(noise, 337, 113, 623, 366);
  noise.phase = 50;  // band of 253 / 16 = 15 rows from (253 + 15) / 2 - 15 = 119
  noise.Draw(display, 0);
  // A copy, since the screen is drawn over before the comparisons below.
  const std::vector<uint8_t> first = Screen();
  int32_t seen[256] = {};
  for (int32_t y = 0; y < 480; y++) {
    for (int32_t x = 0; x < 640; x++) {
      const uint8_t p = first[size_t(y) * 640 + x];
      const bool inside = x >= 337 && x < 623 && y >= 113 && y < 366;
      if (!inside) {
        ASSERT_EQ(p, kGround) << x << ", " << y;
        continue;
      }
      const bool band = y - 113 >= 119 && y - 113 < 134;
      // The two ranges overlap, so the bounds alone cannot tell a band pixel from the rest; they
      // only keep every pixel within its greys.
      ASSERT_GE(p, band ? 200 : 192) << x << ", " << y;
      ASSERT_LE(p, band ? 240 : 223) << x << ", " << y;
      seen[p]++;
    }
  }
  // Outside the band there are 286 * 238 = 68068 pixels, about 2100 for each of the 32 greys, so
  // 1000 leaves ample room for chance.
  for (int v = 192; v <= 223; v++) EXPECT_GT(seen[v], 1000) << v;  // all 32 greys, evenly
  // A time step of 0 must leave the band in its place.
  EXPECT_EQ(noise.phase, 50);

  // Every show starts the same noise.
  sNoiseActor again = sNoiseActor();
  // The same rectangle, phase and cleared background, so the whole screens can be compared. A new
  // actor must repeat the first frame whatever another one has drawn before.
  Place(again, 337, 113, 623, 366);
  again.phase = 50;
  Clear(kGround);
  again.Draw(display, 0);
  EXPECT_EQ(Screen(), first);
  // The next frame's noise is new.
  again.phase = 50;
  // The phase was set back, so the difference must come from the noise and not from a moved band.
  again.Draw(display, 0);
  EXPECT_NE(Screen(), first);
}

}  // namespace
