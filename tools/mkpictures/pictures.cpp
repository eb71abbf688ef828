#include "tools/mkpictures/pictures.h"

std::vector<sPicture> DrawPictures() {
  std::vector<sPicture> pictures;
  pictures.push_back(DrawBack());
  pictures.push_back(DrawBac2());
  pictures.push_back(DrawGood());
  for (sPicture& logo : DrawLogos()) pictures.push_back(std::move(logo));
  pictures.push_back(DrawPim());
  pictures.push_back(DrawEnv());
  return pictures;
}
