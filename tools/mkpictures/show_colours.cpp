/*
 * Models the show's palette and its arithmetic on pixels, and builds pictures that survive that
 * arithmetic. The conversions come in pairs: BandRed undoes ScaleIndex, and RedForDarkness undoes
 * Darkness. BandPicture and LogoPicture dither with QuantiseGrey and store the reds those inverses
 * give, while LogoPhase runs the logo arithmetic forwards on a finished bitmap.
 */
#include "tools/mkpictures/show_colours.h"

#include <algorithm>
#include <cmath>

#include "tools/mkpictures/quantise.h"

namespace {

assetkit::sColor Grey(int v) { return {uint8_t(v), uint8_t(v), uint8_t(v), 255}; }

}  // namespace

// The ranges must stay in step with those in ShowColour.
bool ShowWritesEntry(int index) {
  return index <= 16 || (index >= 32 && index <= 47) || index >= 64;
}

assetkit::sColor ShowColour(int index) {
  if (index <= 16) return Grey(index * 255 / 16);
  if (index >= 32 && index <= 47) return Grey((index - 32) * 255 / 15);
  if (index >= 64 && index <= 191) {
    // The faders' gradient, each component cut toward zero as they cut it.
    float g = float(index - 64) / float(191 - 64);
    return {uint8_t(20.0f + (255.0f - 20.0f) * g), uint8_t(5.0f + (222.0f - 5.0f) * g),
            uint8_t(7.0f + (0.0f - 7.0f) * g), 255};
  }
  if (index >= 192) return Grey((index - 192) * 255 / 63);
  return {0, 0, 0, 255};
}

int ScaleIndex(uint8_t red, int lo, int hi) { return uint8_t(lo + red * (hi - lo) / 255); }

// Rounds up where ScaleIndex cuts down, giving the smallest red that reaches the level; hi must be
// above lo. For 192 .. 255, level 1 gives (255 + 62) / 63 = 5, and 5 x 63 / 255 is 1 again, where
// red 4 would give 0.
uint8_t BandRed(int level, int lo, int hi) {
  int span = hi - lo;
  return uint8_t((level * 255 + span - 1) / span);
}

std::vector<assetkit::sColor> GreyPalette() {
  std::vector<assetkit::sColor> palette;
  for (int i = 0; i < 256; i++) palette.push_back(Grey(i));
  return palette;
}

assetkit::sBitmap BandPicture(const sCanvas& brightness, int lo, int hi) {
  assetkit::sBitmap bitmap(brightness.width, brightness.height, assetkit::kIndex8);
  bitmap.palette = GreyPalette();
  std::vector<uint8_t> levels = QuantiseGrey(brightness, hi - lo + 1);
  for (int y = 0; y < brightness.height; y++)
    for (int x = 0; x < brightness.width; x++)
      bitmap.Row(y)[x] = BandRed(levels[size_t(y) * brightness.width + x], lo, hi);
  return bitmap;
}

namespace {

constexpr int kDarkest = 8;

int Darkness(uint8_t red) { return (255 - red) * kDarkest / 255; }

// The largest red that still has this darkness: 1 gives 255 - 262 / 8 = 223, and Darkness(223) is
// 256 / 255 = 1, while 224 would give 0.
uint8_t RedForDarkness(int darkness) {
  return uint8_t(255 - (darkness * 255 + kDarkest - 1) / kDarkest);
}

}  // namespace

assetkit::sBitmap LogoPicture(const sCanvas& brightness) {
  sCanvas darkness(brightness.width, brightness.height);
  for (size_t i = 0; i < darkness.pixels.size(); i++)
    darkness.pixels[i] = 1.0 - std::clamp(brightness.pixels[i], 0.0, 1.0);
  std::vector<uint8_t> levels = QuantiseGrey(darkness, kDarkest + 1);
  assetkit::sBitmap bitmap(brightness.width, brightness.height, assetkit::kIndex8);
  bitmap.palette = GreyPalette();
  for (int y = 0; y < brightness.height; y++)
    for (int x = 0; x < brightness.width; x++)
      bitmap.Row(y)[x] = RedForDarkness(levels[size_t(y) * brightness.width + x]);
  return bitmap;
}

// The extra column takes the pixels that phases 1 to 3 push past the right edge: a file 8 wide is
// shown 3 wide, and (7 + 3) / 4 is column 2.
int LogoShownWidth(int fileWidth) { return (fileWidth + 3) / 4 + 1; }
int LogoShownHeight(int fileHeight) { return (fileHeight + 3) / 4; }
int LogoFileWidth(int shownWidth) { return 4 * (shownWidth - 1); }
int LogoFileHeight(int shownHeight) { return 4 * shownHeight; }

std::vector<uint8_t> LogoPhase(const assetkit::sBitmap& logo, int phase) {
  int w = LogoShownWidth(logo.width), h = LogoShownHeight(logo.height);
  std::vector<int> sum(size_t(w) * h, 0);
  for (int j = 0; j < logo.height; j++)
    for (int k = 0; k < logo.width; k++) {
      uint8_t p = uint8_t(logo.GetPixel(k, j));
      uint8_t red = p < logo.palette.size() ? logo.palette[p].r : p;
      sum[size_t(j / 4) * w + (k + phase) / 4] += Darkness(red);
    }
  std::vector<uint8_t> out(sum.size());
  // A full block sums to at most 16 x 8 = 128, so the result stays within 0 .. 16. Blocks only
  // partly covered by the logo count the rest as white.
  for (size_t i = 0; i < sum.size(); i++) out[i] = uint8_t(16 - sum[i] / 8);
  return out;
}
