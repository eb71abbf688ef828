// The preview: every picture as the show colours it, plus the two pages put together roughly
// as the show puts them at their fullest (all logos in place, lines and frames complete), so
// that the pictures can be judged together before the show itself runs.
#pragma once

#include <string>
#include <vector>

#include "tools/mkpictures/pictures.h"

// Writes into the folder (which must exist) NAME.png for every picture; env-rolled.png, the
// environment moved by half its size so that its middle is what a cube face turned to the
// viewer shows; page-white.png, the first page while its background is still white; page.png,
// the first page with its background faded in; page2.png, the second background with the
// noise box filled.
void WritePreview(const std::vector<sPicture>& pictures, const std::string& folder);
