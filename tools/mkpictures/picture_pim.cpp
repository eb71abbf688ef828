// The sprite at the top right corner: a small cube mark, a signature for the page. It is drawn
// opaque, so its paper is the page's white.
#include "tools/mkpictures/pictures.h"
#include "tools/mkpictures/show_colours.h"

sPicture DrawPim() {
  constexpr int kSize = 14;
  sCanvas mark(kSize, kSize, 1.0);
  // An isometric cube: top, left and right faces, edge to edge.
  const sPoint c{7, 7.3}, top{7, 1.3}, left{1.8, 4.3}, right{12.2, 4.3};
  const sPoint bottom{7, 13.3}, lowLeft{1.8, 10.3}, lowRight{12.2, 10.3};
  struct sFace {
    std::vector<sPoint> corners;
    double shade;
  };
  const sFace faces[] = {{{top, right, c, left}, 12.0 / 15},
                         {{left, c, bottom, lowLeft}, 6.0 / 15},
                         {{c, right, lowRight, bottom}, 1.0 / 15}};
  for (const sFace& f : faces) {
    sCanvas mask(kSize, kSize);
    FillPolygon(mask, f.corners);
    Paint(mark, mask, f.shade);
  }
  return {"pim", "kv/k19_pim.scl", eColouring::kBand, 32, 47, BandPicture(mark, 32, 47)};
}
