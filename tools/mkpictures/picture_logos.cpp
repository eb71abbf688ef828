// The six logos of the first page: dark lettering on white, drawn at four times the size the
// show draws them. Each is sized so that it starts off-screen and ends where the page's
// layout wants it; the sizes below are the shown sizes.
#include <cmath>
#include <stdexcept>

#include "tools/mkpictures/cluster.h"
#include "tools/mkpictures/font.h"
#include "tools/mkpictures/pictures.h"
#include "tools/mkpictures/show_colours.h"

namespace {

constexpr int kFileScale = 4;

const sLogoSlide& Slide(const std::string& name) {
  for (const sLogoSlide& s : kLogoSlides)
    if (name == s.name) return s;
  throw std::logic_error("no slide for logo " + name);
}

// A logo canvas in shown pixels: drawing coordinates are multiplied by the file scale.
struct sLogoCanvas {
  int shownWidth, shownHeight;
  sCanvas paper;  // brightness, white
  sLogoCanvas(int w, int h)
      : shownWidth(w), shownHeight(h), paper(LogoFileWidth(w), LogoFileHeight(h), 1.0) {}

  // Writes ink of the given brightness; x is the left edge of the ink.
  void Text(const std::string& text, double x, double baseline, sTextStyle style, double ink) {
    style.capHeight *= kFileScale;
    sCanvas mask(paper.width, paper.height);
    DrawText(mask, text, x * kFileScale, baseline * kFileScale, style);
    Paint(paper, mask, ink);
  }
  // The same with the ink's right edge at x.
  void TextRight(const std::string& text, double x, double baseline, sTextStyle style, double ink) {
    Text(text, x - TextWidth(text, style), baseline, style, ink);
  }
};

sPicture Finish(const std::string& name, const sLogoCanvas& logo) {
  const sLogoSlide& slide = Slide(name);
  // The slide must begin with the whole logo off the screen.
  bool fromRight = slide.startX > slide.endX;
  if (fromRight ? slide.startX - logo.shownWidth < 640 : slide.startX > 0)
    throw std::logic_error("logo " + name + " would start on the screen");
  return {name, "kv/k19_" + name + ".scl", eColouring::kLogo, 0, 16, LogoPicture(logo.paper)};
}

// The page's captions share one style, sized so that the shortest box holds its words.
sTextStyle CaptionStyle() {
  sTextStyle style;
  style.weight = 0.12;
  style.capHeight = std::min(12.5, CapHeightForWidth("NOISE", 86.0, style));
  return style;
}

constexpr double kCaptionBaseline = 17.5;
constexpr double kInk = 0.0;
constexpr double kSoftInk = 0.42;

sPicture Title() {
  // The headline: the show's name at the top right, sitting on the top line, clear of the
  // sprite in the corner.
  sLogoCanvas logo(300, 42);
  sTextStyle style;
  style.weight = 0.15;
  style.tracking = 0.08;
  style.capHeight = std::min(30.0, CapHeightForWidth("VARNELLE", 270.0, style));
  logo.TextRight("VARNELLE", 280.0, 40.0, style, kInk);
  return Finish("sule", logo);
}

sPicture TopLine() {
  // A line of small capitals at the top left, above the rule, over the left column.
  sLogoCanvas logo(195, 30);
  sTextStyle style;
  style.weight = 0.14;
  style.tracking = 0.12;
  style.capHeight = std::min(8.0, CapHeightForWidth("A SHOW IN 36 SECONDS", 190.0, style));
  logo.Text("A SHOW IN 36 SECONDS", 2.0, 20.0, style, kSoftInk);
  return Finish("orva", logo);
}

sPicture LeftCaption() {
  sLogoCanvas logo(224, 22);
  logo.Text("THIRTY-ONE CUBES", 0.5, kCaptionBaseline, CaptionStyle(), kInk);
  return Finish("tamb", logo);
}

sPicture RightCaption() {
  sLogoCanvas logo(90, 22);
  logo.Text("NOISE", 0.5, kCaptionBaseline, CaptionStyle(), kInk);
  return Finish("yeck", logo);
}

sPicture Date() {
  sLogoCanvas logo(206, 22);
  logo.Text("AUTUMN 1998", 0.5, kCaptionBaseline, CaptionStyle(), kSoftInk);
  return Finish("date", logo);
}

sPicture Emblem() {
  // The cube cluster seen along a space diagonal, so that three arms show; each face is shaded
  // by the axis it faces, like an engraving.
  sLogoCanvas logo(65, 64);
  sCluster cluster(0.0, 0.0, 2);
  sVec3 view = Normalise({1, 1, 1});
  sVec3 right = Normalise(Cross({0, 1, 0}, view));
  sVec3 up = Cross(view, right);
  sCanvas& paper = logo.paper;
  double span = 8.4;                           // cluster units across the picture
  const double shade[3] = {0.38, 0.72, 0.06};  // by axis: tops light, as lit from above
  constexpr int kSamples = 3;
  for (int y = 0; y < paper.height; y++)
    for (int x = 0; x < paper.width; x++) {
      double sum = 0;
      for (int sy = 0; sy < kSamples; sy++)
        for (int sx = 0; sx < kSamples; sx++) {
          double u = ((x + (sx + 0.5) / kSamples) / paper.width - 0.5) * span;
          double v = (0.5 - (y + (sy + 0.5) / kSamples) / paper.height) * span;
          sVec3 origin = u * right + v * up + 20.0 * view;
          sHit hit;
          if (!cluster.Intersect(origin, -1.0 * view, hit)) {
            sum += 1.0;
            continue;
          }
          int axis = std::fabs(hit.normal.x) > 0.5 ? 0 : std::fabs(hit.normal.y) > 0.5 ? 1 : 2;
          sum += shade[axis];
        }
      paper.At(x, y) = sum / (kSamples * kSamples);
    }
  return Finish("logo", logo);
}

}  // namespace

sScreenBox LogoFinalBox(const sLogoSlide& slide, int w, int h) {
  double x0 = std::trunc(slide.endX - w), y0 = std::trunc(slide.y - h);
  return {x0, y0, x0 + w, y0 + h};
}

std::vector<sPicture> DrawLogos() {
  return {Emblem(), Date(), RightCaption(), LeftCaption(), Title(), TopLine()};
}
