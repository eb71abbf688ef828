// The generator's drawing surface: a field of doubles (a brightness 0 = black to 1 = white, or a
// coverage 0 to 1 for masks) with the few anti-aliased primitives the pictures are made of.
// Everything is plain arithmetic in doubles, so a picture comes out the same on every run.
#pragma once

#include <functional>
#include <vector>

struct sPoint {
  double x, y;
};

struct sCanvas {
  int width = 0;
  int height = 0;
  std::vector<double> pixels;

  sCanvas() = default;
  sCanvas(int width, int height, double value = 0.0);

  double& At(int x, int y) { return pixels[size_t(y) * width + x]; }
  double At(int x, int y) const { return pixels[size_t(y) * width + x]; }
  // Outside the canvas reads the nearest edge pixel.
  double Clamped(int x, int y) const;
  // Bilinear sample at pixel-centre coordinates (pixel x covers x .. x + 1).
  double Sample(double x, double y) const;
};

// Sets every pixel to f(x + 0.5, y + 0.5).
void FillField(sCanvas& canvas, const std::function<double(double x, double y)>& f);

// Coverage masks: each primitive raises the mask to its own coverage (union, never summed).
// A stroke of the given radius around a segment or polyline, with round ends and joins.
void StrokeSegment(sCanvas& mask, sPoint a, sPoint b, double radius);
void StrokePolyline(sCanvas& mask, const std::vector<sPoint>& points, double radius);
// Filled shapes, measured with 4 x 4 samples per pixel; polygons use the even-odd rule.
void FillPolygon(sCanvas& mask, const std::vector<sPoint>& points);
void FillEllipse(sCanvas& mask, double cx, double cy, double rx, double ry);
// An axis-aligned rectangle with exact fractional coverage at its edges.
void FillBox(sCanvas& mask, double x0, double y0, double x1, double y1);

// canvas = canvas + (value - canvas) x mask x opacity.
void Paint(sCanvas& canvas, const sCanvas& mask, double value, double opacity = 1.0);
// The same with a value that depends on the position.
void PaintField(sCanvas& canvas, const sCanvas& mask,
                const std::function<double(double x, double y)>& value, double opacity = 1.0);
// Blurs with a box filter of the given radius, three passes (close to a Gaussian).
sCanvas Blur(const sCanvas& canvas, int radius);
