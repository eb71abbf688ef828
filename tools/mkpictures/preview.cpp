/*
 * Paints the pictures into RGB images with the show's colours and writes them as PNG files. Pixels
 * pass from a picture through DisplayIndex, or LogoPhase for logos, to a display entry, then
 * through Display to a colour and through Put to the image. The page functions layer these draws
 * in order, later ones covering earlier ones, and look their pictures up by name in the list given
 * to WritePreview.
 */
#include "tools/mkpictures/preview.h"

#include <cmath>
#include <stdexcept>

#include "tools/mkpictures/noise.h"
#include "tools/mkpictures/png_file.h"
#include "tools/mkpictures/show_colours.h"

namespace {

void Put(sRgbImage& image, int x, int y, assetkit::sColor c) {
  if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.Set(x, y, c.r, c.g, c.b);
}

// Entries the show never writes are shown in magenta, so that a stray one stands out.
assetkit::sColor Display(int index) {
  return ShowWritesEntry(index) ? ShowColour(index) : assetkit::sColor{255, 0, 255, 255};
}

int DisplayIndex(const sPicture& p, int x, int y) {
  uint8_t v = uint8_t(p.bitmap.GetPixel(x, y));
  // Band pictures are placed by palette red alone, so green and blue have no effect here.
  if (p.colouring == eColouring::kBand) return ScaleIndex(p.bitmap.palette[v].r, p.lo, p.hi);
  return v;
}

// A band or display picture drawn at (left, top) onto the screen image.
void Draw(sRgbImage& screen, const sPicture& p, int left, int top, bool white = false) {
  for (int y = 0; y < p.bitmap.height; y++)
    for (int x = 0; x < p.bitmap.width; x++)
      Put(screen, left + x, top + y,
          white ? assetkit::sColor{255, 255, 255, 255} : Display(DisplayIndex(p, x, y)));
}

void DrawLogoAt(sRgbImage& screen, const sPicture& logo, double x, double y) {
  int w = LogoShownWidth(logo.bitmap.width), h = LogoShownHeight(logo.bitmap.height);
  // The quarter-pixel part of x picks one of four phases: 616.5 gives 2466, and 2466 & 3 is 2. For
  // a width of 206, left is then 410, truncated just as LogoFinalBox does it, so the logo meets
  // the white area DrawBack leaves for it.
  std::vector<uint8_t> phase = LogoPhase(logo.bitmap, int(std::trunc(4 * x)) & 3);
  int left = int(std::trunc(x - w)), top = int(std::trunc(y - h));
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) Put(screen, left + i, top + j, Display(phase[size_t(j) * w + i]));
}

void Rule(sRgbImage& screen, sScreenBox b) {
  for (int y = int(b.y0); y < int(b.y1); y++)
    for (int x = int(b.x0); x < int(b.x1); x++) Put(screen, x, y, Display(0));
}

// The 2-pixel frame just inside a box.
void Frame(sRgbImage& screen, sScreenBox b) {
  Rule(screen, {b.x0, b.y0, b.x1, b.y0 + 2});
  Rule(screen, {b.x0, b.y1 - 2, b.x1, b.y1});
  Rule(screen, {b.x0, b.y0, b.x0 + 2, b.y1});
  Rule(screen, {b.x1 - 2, b.y0, b.x1, b.y1});
}

// Frame draws inward, so widening by 2 puts the lines just outside the box: the cube box from 17
// to 303 gets columns 15, 16 and 303, 304.
sScreenBox Widened(sScreenBox b, double m) { return {b.x0 - m, b.y0 - m, b.x1 + m, b.y1 + m}; }

const sPicture& Find(const std::vector<sPicture>& pictures, const std::string& name) {
  for (const sPicture& p : pictures)
    if (p.name == name) return p;
  throw std::logic_error("no picture " + name);
}

sRgbImage FirstPage(const std::vector<sPicture>& pictures, bool white) {
  sRgbImage screen(640, 480);
  Draw(screen, Find(pictures, "back"), 0, 0, white);
  // With white set, only the background and the sprite turn white; the logos keep their greys.
  // Rules and frames come last so that they lie over both.
  for (const sLogoSlide& s : kLogoSlides) DrawLogoAt(screen, Find(pictures, s.name), s.endX, s.y);
  const sPicture& pim = Find(pictures, "pim");
  Draw(screen, pim, int(kSpriteX) - pim.bitmap.width, int(kSpriteY) - pim.bitmap.height, white);
  for (sScreenBox b : {kTopLine, kBottomLine, kCentreLine}) Rule(screen, b);
  Frame(screen, Widened(kCubeBox, kGrowMargin));
  Frame(screen, Widened(kNoiseBox, kGrowMargin));
  Frame(screen, kLeftTrace);
  Frame(screen, kRightTrace);
  return screen;
}

sRgbImage SecondPage(const std::vector<sPicture>& pictures) {
  sRgbImage screen(640, 480);
  Draw(screen, Find(pictures, "bac2"), 0, 0);
  // The noise as the show makes it: greys 192 .. 223 over the whole box.
  sRandom random(1);
  for (int y = int(kNoiseBox.y0); y < int(kNoiseBox.y1); y++)
    for (int x = int(kNoiseBox.x0); x < int(kNoiseBox.x1); x++)
      Put(screen, x, y, Display(192 + int(random.Next() & 31)));
  return screen;
}

sRgbImage Alone(const sPicture& p) {
  if (p.colouring == eColouring::kLogo) {
    int w = LogoShownWidth(p.bitmap.width), h = LogoShownHeight(p.bitmap.height);
    sRgbImage image(w, h);
    std::vector<uint8_t> phase = LogoPhase(p.bitmap, 0);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) Put(image, x, y, Display(phase[size_t(y) * w + x]));
    return image;
  }
  sRgbImage image(p.bitmap.width, p.bitmap.height);
  Draw(image, p, 0, 0);
  return image;
}

// A wrapping picture moved by half its size both ways, so that what a face turned to the
// viewer shows (texel 0, 0) is in the middle.
sRgbImage Rolled(const sPicture& p) {
  int w = p.bitmap.width, h = p.bitmap.height;
  sRgbImage image(w, h);
  // In a 256 square, output pixel (128, 128) reads texel 256 % 256 = 0 both ways, and column 200
  // reads 72.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      Put(image, x, y, Display(DisplayIndex(p, (x + w / 2) % w, (y + h / 2) % h)));
  return image;
}

}  // namespace

void WritePreview(const std::vector<sPicture>& pictures, const std::string& folder) {
  for (const sPicture& p : pictures) WritePng(folder + "/" + p.name + ".png", Alone(p));
  // The composed pages need the full set: Find throws std::logic_error for a missing name, after
  // the single pictures have been written.
  WritePng(folder + "/env-rolled.png", Rolled(Find(pictures, "env")));
  WritePng(folder + "/page-white.png", FirstPage(pictures, true));
  WritePng(folder + "/page.png", FirstPage(pictures, false));
  WritePng(folder + "/page2.png", SecondPage(pictures));
}
