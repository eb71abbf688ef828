// The generator's tools: the font's measurements, the remapping and logo arithmetic, and the
// quantisers.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>

#include "tools/mkpictures/font.h"
#include "tools/mkpictures/quantise.h"
#include "tools/mkpictures/show_colours.h"

namespace {

// The first and last columns with at least half coverage, or (-1, -1).
std::pair<int, int> InkColumns(const sCanvas& mask) {
  // -1 stands for no inked column yet. Columns run left to right, so first is set once while last
  // moves on with each later hit.
  int first = -1, last = -1;
  for (int x = 0; x < mask.width; x++)
    for (int y = 0; y < mask.height; y++)
      if (mask.At(x, y) >= 0.5) {
        if (first < 0) first = x;
        last = x;
        // One inked pixel settles the column, so its other rows are skipped.
        break;
      }
  return {first, last};
}

struct sTextCase {
  const char* text;
  double capHeight, weight, tracking;
};

// What a failure says the case was.
void PrintTo(const sTextCase& c, std::ostream* out) { *out << c.text; }

// The case's name: its text, with '_' for what a test name cannot hold.
std::string TextCaseName(const testing::TestParamInfo<sTextCase>& info) {
  // Google Test needs distinct names of letters, digits and underscores. "THIRTY-ONE CUBES"
  // becomes "THIRTY_ONE_CUBES", so two texts that differ only in punctuation would clash.
  std::string name = info.param.text;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class TextLayout : public testing::TestWithParam<sTextCase> {};

TEST_P(TextLayout, InkSpansExactlyTheMeasuredWidth) {
  const sTextCase& c = GetParam();
  sTextStyle style{c.capHeight, c.weight, c.tracking};
  sCanvas mask(800, 200);
  // The start lies a quarter of the way into a pixel, so the check does not rest on whole-pixel
  // positions.
  double x = 20.25;
  double width = DrawText(mask, c.text, x, 150, style);
  EXPECT_DOUBLE_EQ(width, TextWidth(c.text, style));
  auto [first, last] = InkColumns(mask);
  // Round ends and curves may fall a little short of the pen's extreme; never beyond it.
  EXPECT_NEAR(first, x, 1.5) << c.text;
  // last is the index of a column, so its right edge is at last + 1.
  EXPECT_NEAR(last + 1, x + width, 1.5) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Texts, TextLayout,
                         testing::Values(sTextCase{"VARNELLE", 60, 0.15, 0.08},
                                         sTextCase{"THIRTY-ONE CUBES", 48, 0.12, 0},
                                         sTextCase{"AUTUMN 1998", 30, 0.13, 0.2},
                                         sTextCase{"O", 100, 0.2, 0}, sTextCase{"I", 100, 0.2, 0}),
                         TextCaseName);

TEST(Font, CapHeightForWidthMakesTheTextThatWide) {
  sTextStyle style;
  style.weight = 0.14;
  style.tracking = 0.1;
  // Weight and tracking are set before this call because it reads them from the style; the height
  // it returns then completes the same style for TextWidth.
  style.capHeight = CapHeightForWidth("A SHOW IN 36 SECONDS", 190, style);
  EXPECT_NEAR(TextWidth("A SHOW IN 36 SECONDS", style), 190, 1e-9);
}

TEST(Font, EveryLetterDigitAndMarkLeavesInkAndASpaceLeavesNone) {
  const std::string drawn = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz0123456789.,:-'/+*";
  for (char c : drawn) {
    // Each character gets its own canvas, so ink from an earlier one cannot hide a missing glyph.
    sCanvas mask(60, 60);
    DrawText(mask, std::string(1, c), 10, 40, sTextStyle{20, 0.12, 0});
    EXPECT_GE(InkColumns(mask).first, 0) << "no glyph for '" << c << "'";
  }
  sCanvas blank(60, 60);
  DrawText(blank, " ", 10, 40, sTextStyle{20, 0.12, 0});
  EXPECT_EQ(InkColumns(blank).first, -1);
}

struct sBand {
  int lo, hi;
};

void PrintTo(const sBand& band, std::ostream* out) { *out << band.lo << ".." << band.hi; }

class Bands : public testing::TestWithParam<sBand> {};

TEST_P(Bands, EveryLevelRemapsOntoItsOwnEntry) {
  auto [lo, hi] = GetParam();
  // Both ends belong to the band: 32..47 has 16 levels and 64..191 has 128.
  int levels = hi - lo + 1;
  for (int level = 0; level < levels; level++) {
    // Spreads the levels evenly over 0 to 1, both ends included. In 32..47, level 3 is drawn as 3
    // / 15 = 0.2 and must come back as entry 35.
    sCanvas flat(8, 4, double(level) / (levels - 1));
    assetkit::sBitmap b = BandPicture(flat, lo, hi);
    // Fatal on failure, because the loop below indexes the palette with pixel values.
    ASSERT_EQ(b.palette.size(), 256u);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 8; x++)
        ASSERT_EQ(ScaleIndex(b.palette[b.GetPixel(x, y)].r, lo, hi), lo + level)
            << "level " << level << " of " << lo << ".." << hi;
  }
}

INSTANTIATE_TEST_SUITE_P(ShowBands, Bands, testing::Values(sBand{32, 47}, sBand{64, 191}),
                         [](const testing::TestParamInfo<sBand>& info) {
                           // "32to47" rather than the printed "32..47", since a test name cannot
                           // hold dots.
                           return std::to_string(info.param.lo) + "to" +
                                  std::to_string(info.param.hi);
                         });

TEST(Logos, BrightnessBecomesTheGreyLevelTheShowDraws) {
  // Flat tones, away from the edges where the phase copies get fewer pixels.
  for (double brightness : {0.0, 0.25, 0.5, 0.8, 1.0}) {
    // The paper has the file's size for a logo shown at 12 x 6, so each phase must yield 72
    // levels.
    sCanvas paper(LogoFileWidth(12), LogoFileHeight(6), brightness);
    assetkit::sBitmap logo = LogoPicture(paper);
    for (int phase = 0; phase < 4; phase++) {
      std::vector<uint8_t> shown = LogoPhase(logo, phase);
      ASSERT_EQ(shown.size(), 12u * 6u);
      // Skips one row and two columns at each border. Brightness 0.25 should give about 4 and 1.0
      // about 16; the tolerance of one level also admits 15 for full white.
      for (int y = 1; y < 5; y++)
        for (int x = 2; x < 10; x++)
          EXPECT_NEAR(shown[size_t(y) * 12 + x], 16 * brightness, 1.0)
              << "brightness " << brightness << " phase " << phase;
    }
  }
}

TEST(Logos, ShownAndFileSizesAreInverse) {
  for (int shown : {2, 22, 65, 300}) {
    EXPECT_EQ(LogoShownWidth(LogoFileWidth(shown)), shown);
    EXPECT_EQ(LogoShownHeight(LogoFileHeight(shown)), shown);
  }
}

TEST(Quantise, GreyDiffusionKeepsTheToneOfAGradient) {
  sCanvas ramp(256, 32);
  FillField(ramp, [](double x, double) { return x / 256; });
  // Sixteen levels are numbered 0 to 15, hence the factor of 15 on the wanted tone below.
  std::vector<uint8_t> levels = QuantiseGrey(ramp, 16);
  // Diffusion keeps the tone only on average, as a single pixel must land on a whole level. So the
  // test compares means over blocks of 32 x 32 pixels, within a tenth of a level.
  for (int x0 = 0; x0 < 256; x0 += 32) {
    double want = 0, got = 0;
    for (int y = 0; y < 32; y++)
      for (int x = x0; x < x0 + 32; x++) {
        want += ramp.At(x, y) * 15;
        got += levels[size_t(y) * 256 + x];
      }
    EXPECT_NEAR(got / (32 * 32), want / (32 * 32), 0.1) << "columns from " << x0;
  }
}

TEST(Quantise, ColourUsesOnlyAllowedEntries) {
  std::vector<sRgb> palette = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}};
  // Runs parallel to the palette: entry 1, the red, is barred.
  std::vector<bool> allowed = {true, false, true, true};
  std::vector<sRgb> image(64 * 8, sRgb{250, 10, 10});  // nearest to the forbidden red
  std::vector<uint8_t> out = QuantiseColour(image, 64, 8, palette, allowed);
  // The output holds palette indices, so each one looks up its own permission.
  for (uint8_t i : out) ASSERT_TRUE(allowed[i]) << int(i);
}

}  // namespace
