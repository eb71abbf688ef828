// The eleven pictures of the show and where the show puts them. Each picture is drawn for what
// the show does with it: the full-screen pictures fill the 640 x 480 screen, the logos slide in
// from off-screen to the places below, the environment wraps around the cubes.
#pragma once

#include <string>
#include <vector>

#include "tools/assetkit/assetkit.h"

// How the show colours a picture (show_colours.h).
enum class eColouring {
  kBand,     // remapped to the display entries lo .. hi by the red of its palette
  kDisplay,  // its pixels are display palette entries, used as they are
  kLogo,     // drawn at a quarter of its size as grey levels 0 .. 16
};

struct sPicture {
  std::string name;    // short name, also the preview file's name
  std::string member;  // the name the show opens in the pack file
  eColouring colouring;
  int lo, hi;  // kBand only
  assetkit::sBitmap bitmap;
};

// The screen regions of the first page, fixed by the show's script.
struct sScreenBox {
  double x0, y0, x1, y1;  // right and bottom exclusive
};
constexpr sScreenBox kCubeBox{17, 113, 303, 366};    // where the cube cluster comes in later
constexpr sScreenBox kNoiseBox{337, 113, 623, 366};  // where the noise comes in later
constexpr sScreenBox kLeftTrace{17, 65, 303, 102};   // traced frames
constexpr sScreenBox kRightTrace{337, 65, 623, 102};
constexpr int kGrowMargin = 2;  // the growing frames end this far outside their boxes
constexpr sScreenBox kTopLine{0, 47, 640, 49};
constexpr sScreenBox kBottomLine{0, 463, 640, 465};
constexpr sScreenBox kCentreLine{319, 47, 321, 465};

// A logo's slide: its lower right corner moves from (startX, y) to (endX, y).
struct sLogoSlide {
  const char* name;
  double startX, endX, y;
};
constexpr sLogoSlide kLogoSlides[] = {
    {"logo", 770, 401, 438},     {"date", 880, 616.5, 425}, {"yeck", 880, 500, 396.75},
    {"tamb", -240, 241, 396.75}, {"sule", 1200, 631, 46},   {"orva", 840, 210, 53},
};
// The sprite's lower right corner.
constexpr double kSpriteX = 639, kSpriteY = 16;

// Where the show finally draws a logo of the given shown size: left, top (inclusive).
sScreenBox LogoFinalBox(const sLogoSlide& slide, int shownWidth, int shownHeight);

// Every picture, in the order they go into the pack file.
std::vector<sPicture> DrawPictures();
// One of them by its short name ("back", "env", ...); throws std::invalid_argument for others.
sPicture DrawPicture(const std::string& name);

// The pictures one by one (picture_*.cpp).
sPicture DrawBack();
sPicture DrawBac2();
sPicture DrawGood();
std::vector<sPicture> DrawLogos();
sPicture DrawPim();
sPicture DrawEnv();
