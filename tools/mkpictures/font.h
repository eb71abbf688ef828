// The generator's own lettering: a geometric stroke font of capitals, digits and a little
// punctuation. Every glyph is a few pen strokes (lines and elliptic arcs) on a grid whose capital
// height is 10 units, drawn with a round pen, so one design serves every size and weight.
// Lower-case letters are drawn as capitals.
#pragma once

#include <string>

#include "tools/mkpictures/canvas.h"

struct sTextStyle {
  double capHeight = 10.0;  // pixels from the top of a capital to the baseline
  double weight = 0.13;     // pen width as a fraction of the capital height
  double tracking = 0.0;    // extra space between letters, in capital heights
};

// Width in pixels of the ink of a line of text, from the left edge of the first letter's pen
// to the right edge of the last one's.
double TextWidth(const std::string& text, const sTextStyle& style);
// Raises mask to the coverage of the text; (x, baseline) is the left edge of the ink at the
// baseline. Returns the width drawn (TextWidth).
double DrawText(sCanvas& mask, const std::string& text, double x, double baseline,
                const sTextStyle& style);
// The capital height that makes the text's ink exactly the given width.
double CapHeightForWidth(const std::string& text, double width, sTextStyle style);
