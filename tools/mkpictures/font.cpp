#include "tools/mkpictures/font.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A glyph's pen path in a small drawing language, on a grid with y downwards, the capital's top
// at 0 and the baseline at 10:
//   M x y                  lift the pen and put it down at (x, y)
//   L x y                  draw a line to (x, y)
//   A cx cy rx ry a0 a1    draw an elliptic arc from angle a0 to a1 in degrees (0 right,
//                          90 down), joined by a line to where the pen was
struct sGlyph {
  char code;
  double width;  // of the pen's path; the pen itself reaches half its width beyond
  const char* path;
};

constexpr double kSpaceWidth = 3.6;
constexpr double kLetterGap = 2.0;  // between the paths of neighbours, pen width excluded

const sGlyph kGlyphs[] = {
    {'A', 8.0, "M0 10 L4 0 L8 10 M1.5 6.5 L6.5 6.5"},
    {'B', 6.3, "M0 10 L0 0 L3 0 A3 2.5 2.5 2.5 -90 90 L0 5 M3 5 A3.3 7.5 3 2.5 -90 90 L0 10"},
    {'C', 8.2, "A4.6 5 4.6 5 -42 -318"},
    {'D', 7.6, "M0 0 L0 10 L2.6 10 A2.6 5 5 5 90 -90 L0 0"},
    {'E', 6.0, "M6 0 L0 0 L0 10 L6 10 M0 5 L5.2 5"},
    {'F', 6.0, "M6 0 L0 0 L0 10 M0 5 L5.2 5"},
    {'G', 9.2, "A4.6 5 4.6 5 -42 -360 L5.2 5"},
    {'H', 7.0, "M0 0 L0 10 M7 0 L7 10 M0 5 L7 5"},
    {'I', 0.0, "M0 0 L0 10"},
    {'J', 5.4, "M5.4 0 L5.4 7.3 A2.7 7.3 2.7 2.7 0 165"},
    {'K', 6.6, "M0 0 L0 10 M6.6 0 L0 6.4 M2.3 4.3 L6.6 10"},
    {'L', 5.6, "M0 0 L0 10 L5.6 10"},
    {'M', 9.0, "M0 10 L0 0 L4.5 8 L9 0 L9 10"},
    {'N', 7.4, "M0 10 L0 0 L7.4 10 L7.4 0"},
    {'O', 10.0, "A5 5 5 5 0 360"},
    {'P', 6.4, "M0 10 L0 0 L3.6 0 A3.6 2.8 2.8 2.8 -90 90 L0 5.6"},
    {'Q', 10.0, "A5 5 5 5 0 360 M6.2 7 L9.6 10.4"},
    {'R', 6.6, "M0 10 L0 0 L3.6 0 A3.6 2.8 2.8 2.8 -90 90 L0 5.6 M3.4 5.6 L6.6 10"},
    {'S', 6.4, "A3.3 2.55 2.9 2.55 -25 -270 A3.2 7.55 3.2 2.45 -90 155"},
    {'T', 7.0, "M0 0 L7 0 M3.5 0 L3.5 10"},
    {'U', 7.0, "M0 0 L0 6.5 A3.5 6.5 3.5 3.5 180 0 L7 0"},
    {'V', 8.0, "M0 0 L4 10 L8 0"},
    {'W', 11.4, "M0 0 L2.85 10 L5.7 1.2 L8.55 10 L11.4 0"},
    {'X', 7.2, "M0 0 L7.2 10 M7.2 0 L0 10"},
    {'Y', 7.6, "M0 0 L3.8 5.2 L7.6 0 M3.8 5.2 L3.8 10"},
    {'Z', 6.6, "M0 0 L6.6 0 L0 10 L6.6 10"},
    {'0', 6.6, "A3.3 5 3.3 5 0 360"},
    {'1', 3.4, "M0 2.2 L3.4 0 L3.4 10"},
    {'2', 6.4, "A3.2 3.1 3.1 3.1 -165 28 L0 10 L6.4 10"},
    {'3', 6.2, "A3.1 2.5 2.8 2.5 -160 90 A3.1 7.5 3.1 2.5 -90 160"},
    {'4', 6.8, "M5.2 10 L5.2 0 L0 7 L6.8 7"},
    {'5', 6.4, "M6 0 L1 0 L0.5 4.6 A3.2 6.8 3.2 3.2 -140 150"},
    {'6', 6.6, "M5.2 0 L0.9 4.8 A3.3 6.7 3.3 3.3 -150 210"},
    {'7', 6.4, "M0 0 L6.4 0 L2.2 10"},
    {'8', 6.4, "A3.2 2.4 2.6 2.4 0 360 M3.2 4.8 A3.2 7.4 3.2 2.6 -90 270"},
    {'9', 6.6, "M1.4 10 L5.7 5.2 A3.3 3.3 3.3 3.3 30 390"},
    {'.', 0.0, "M0 10 L0 10"},
    {',', 0.8, "M0.8 9.6 L0 11.6"},
    {':', 0.0, "M0 3.6 L0 3.6 M0 10 L0 10"},
    {'-', 3.6, "M0 5.6 L3.6 5.6"},
    {'\'', 0.0, "M0 0 L0 2.8"},
    {'/', 5.0, "M0 10.6 L5 -0.6"},
    {'+', 6.0, "M0 5 L6 5 M3 2 L3 8"},
    {'*', 5.0, "M2.5 0 L2.5 5 M0 1.2 L5 3.8 M5 1.2 L0 3.8"},
};

const sGlyph* FindGlyph(char c) {
  c = char(std::toupper(static_cast<unsigned char>(c)));
  for (const sGlyph& g : kGlyphs)
    if (g.code == c) return &g;
  return nullptr;
}

// The glyph's strokes as polylines in grid units.
std::vector<std::vector<sPoint>> Strokes(const sGlyph& glyph) {
  std::vector<std::vector<sPoint>> strokes;
  const char* p = glyph.path;
  auto number = [&p] {
    char* end;
    double v = std::strtod(p, &end);
    p = end;
    return v;
  };
  while (*p) {
    char op = *p++;
    if (op == ' ') continue;
    if (op == 'M') {
      double x = number(), y = number();
      strokes.push_back({{x, y}});
    } else if (op == 'L') {
      double x = number(), y = number();
      strokes.back().push_back({x, y});
    } else if (op == 'A') {
      double cx = number(), cy = number(), rx = number(), ry = number();
      double a0 = number(), a1 = number();
      if (strokes.empty()) strokes.emplace_back();
      int steps = std::max(8, int(std::fabs(a1 - a0) / 6));
      for (int i = 0; i <= steps; i++) {
        double a = (a0 + (a1 - a0) * i / steps) * M_PI / 180.0;
        strokes.back().push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
      }
    }
  }
  return strokes;
}

double PenWidth(const sTextStyle& s) { return s.weight * s.capHeight; }
double Unit(const sTextStyle& s) { return s.capHeight / 10.0; }

double Advance(const sGlyph* g, const sTextStyle& s) {
  double path = g ? g->width : kSpaceWidth;
  return (path + kLetterGap) * Unit(s) + PenWidth(s) + s.tracking * s.capHeight;
}

}  // namespace

double TextWidth(const std::string& text, const sTextStyle& style) {
  if (text.empty()) return 0;
  double w = 0;
  for (char c : text) w += Advance(FindGlyph(c), style);
  // The last letter ends at its pen's edge, not at the gap after it.
  return w - kLetterGap * Unit(style) - style.tracking * style.capHeight;
}

double DrawText(sCanvas& mask, const std::string& text, double x, double baseline,
                const sTextStyle& style) {
  double unit = Unit(style), radius = PenWidth(style) / 2;
  double pen = x + radius;
  for (char c : text) {
    const sGlyph* g = FindGlyph(c);
    if (g)
      for (const std::vector<sPoint>& stroke : Strokes(*g)) {
        std::vector<sPoint> points;
        for (sPoint q : stroke) points.push_back({pen + q.x * unit, baseline + (q.y - 10) * unit});
        StrokePolyline(mask, points, radius);
      }
    pen += Advance(g, style);
  }
  return TextWidth(text, style);
}

double CapHeightForWidth(const std::string& text, double width, sTextStyle style) {
  // The width is proportional to the capital height.
  style.capHeight = 10.0;
  return 10.0 * width / TextWidth(text, style);
}
