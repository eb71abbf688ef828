/*
 * Draws the show's pictures, either the whole set or a single one by name, by calling the drawing
 * function of each.
 */
#include "tools/mkpictures/pictures.h"

#include <stdexcept>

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

sPicture DrawPicture(const std::string& name) {
  if (name == "back") return DrawBack();
  if (name == "bac2") return DrawBac2();
  if (name == "good") return DrawGood();
  if (name == "pim") return DrawPim();
  if (name == "env") return DrawEnv();
  // The logos are drawn only as a set, so asking for one draws all six and moves the match out.
  for (sPicture& logo : DrawLogos())
    if (logo.name == name) return std::move(logo);
  throw std::invalid_argument("no picture called " + name);
}
