/*
 * Rasterises strokes, polygons, ellipses and boxes into coverage masks, then blends values into a
 * canvas through them. Each mask primitive clips its extent with Bounds, works out the coverage
 * pixel by pixel and hands it to Raise, which keeps the larger of old and new, so the order of
 * shapes in a mask doesn't matter. Paint and PaintField then read the mask, which must have the
 * canvas's dimensions.
 */
#include "tools/mkpictures/canvas.h"

#include <algorithm>
#include <cmath>

sCanvas::sCanvas(int width, int height, double value)
    : width(width), height(height), pixels(size_t(width) * height, value) {}

double sCanvas::Clamped(int x, int y) const {
  return At(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
}

double sCanvas::Sample(double x, double y) const {
  // Pixel centres lie at half units, so after the shift whole numbers name pixels: x = 2.5 becomes
  // 2 with fx = 0 and gives pixel 2 unmixed.
  x -= 0.5;
  y -= 0.5;
  int ix = int(std::floor(x)), iy = int(std::floor(y));
  double fx = x - ix, fy = y - iy;
  double top = Clamped(ix, iy) + (Clamped(ix + 1, iy) - Clamped(ix, iy)) * fx;
  double bottom = Clamped(ix, iy + 1) + (Clamped(ix + 1, iy + 1) - Clamped(ix, iy + 1)) * fx;
  return top + (bottom - top) * fy;
}

void FillField(sCanvas& canvas, const std::function<double(double, double)>& f) {
  for (int y = 0; y < canvas.height; y++)
    for (int x = 0; x < canvas.width; x++) canvas.At(x, y) = f(x + 0.5, y + 0.5);
}

namespace {

struct sSpan {
  int x0, y0, x1, y1;  // inclusive pixel bounds, already clipped
  bool empty;
};

// A shape wholly outside the mask ends up with crossed bounds: x from 12 to 15 on a mask 10 wide
// gives 12 and 9, hence empty.
sSpan Bounds(const sCanvas& mask, double x0, double y0, double x1, double y1) {
  sSpan s;
  s.x0 = std::max(0, int(std::floor(x0)));
  s.y0 = std::max(0, int(std::floor(y0)));
  s.x1 = std::min(mask.width - 1, int(std::floor(x1)));
  s.y1 = std::min(mask.height - 1, int(std::floor(y1)));
  s.empty = s.x0 > s.x1 || s.y0 > s.y1;
  return s;
}

void Raise(double& m, double coverage) { m = std::max(m, std::clamp(coverage, 0.0, 1.0)); }

// The 4 x 4 sample offsets inside a pixel.
constexpr double kSub[4] = {0.125, 0.375, 0.625, 0.875};

}  // namespace

void StrokeSegment(sCanvas& mask, sPoint a, sPoint b, double radius) {
  // The ramp reaches half a pixel beyond the radius, so the box grows by a whole pixel to keep the
  // soft edge.
  sSpan s = Bounds(mask, std::min(a.x, b.x) - radius - 1, std::min(a.y, b.y) - radius - 1,
                   std::max(a.x, b.x) + radius + 1, std::max(a.y, b.y) + radius + 1);
  if (s.empty) return;
  double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  for (int y = s.y0; y <= s.y1; y++)
    for (int x = s.x0; x <= s.x1; x++) {
      double px = x + 0.5 - a.x, py = y + 0.5 - a.y;
      // Clamping t to the segment's ends makes the round caps. A zero-length segment would divide
      // by zero, so it takes t = 0 and becomes a dot.
      double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
      double ex = px - t * dx, ey = py - t * dy;
      // A pixel-wide ramp across the edge: the distance from the centre line decides coverage.
      Raise(mask.At(x, y), radius - std::sqrt(ex * ex + ey * ey) + 0.5);
    }
}

void StrokePolyline(sCanvas& mask, const std::vector<sPoint>& points, double radius) {
  if (points.size() == 1) StrokeSegment(mask, points[0], points[0], radius);
  for (size_t i = 1; i < points.size(); i++) StrokeSegment(mask, points[i - 1], points[i], radius);
}

void FillPolygon(sCanvas& mask, const std::vector<sPoint>& points) {
  if (points.size() < 3) return;
  double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
  for (const sPoint& p : points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  sSpan s = Bounds(mask, x0, y0, x1, y1);
  if (s.empty) return;
  std::vector<double> crossings;
  for (int y = s.y0; y <= s.y1; y++) {
    std::vector<int> hits(size_t(s.x1 - s.x0 + 1), 0);
    for (double sy : kSub) {
      double py = y + sy;
      crossings.clear();
      for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const sPoint &p = points[i], &q = points[j];
        // One strict and one non-strict side count a vertex shared by two edges consistently, and
        // horizontal edges, which would divide by zero, are skipped. A closed outline therefore
        // gives an even number of crossings, which pair up below.
        if ((p.y > py) != (q.y > py))
          crossings.push_back(p.x + (py - p.y) / (q.y - p.y) * (q.x - p.x));
      }
      std::sort(crossings.begin(), crossings.end());
      for (size_t k = 0; k + 1 < crossings.size(); k += 2)
        for (int x = s.x0; x <= s.x1; x++)
          for (double sx : kSub) {
            double px = x + sx;
            if (px >= crossings[k] && px < crossings[k + 1]) hits[size_t(x - s.x0)]++;
          }
    }
    for (int x = s.x0; x <= s.x1; x++) Raise(mask.At(x, y), hits[size_t(x - s.x0)] / 16.0);
  }
}

void FillEllipse(sCanvas& mask, double cx, double cy, double rx, double ry) {
  sSpan s = Bounds(mask, cx - rx, cy - ry, cx + rx, cy + ry);
  if (s.empty) return;
  for (int y = s.y0; y <= s.y1; y++)
    for (int x = s.x0; x <= s.x1; x++) {
      int hits = 0;
      for (double sy : kSub)
        for (double sx : kSub) {
          double u = (x + sx - cx) / rx, v = (y + sy - cy) / ry;
          hits += u * u + v * v <= 1.0;
        }
      Raise(mask.At(x, y), hits / 16.0);
    }
}

void FillBox(sCanvas& mask, double x0, double y0, double x1, double y1) {
  sSpan s = Bounds(mask, x0, y0, x1, y1);
  if (s.empty) return;
  for (int y = s.y0; y <= s.y1; y++) {
    // The row's overlap with the box: y0 = 2.25 and y1 = 5 give row 2 a share of 3 - 2.25 = 0.75,
    // and row 5, which Bounds still includes, 0.
    double cy = std::clamp(std::min(y + 1.0, y1) - std::max(double(y), y0), 0.0, 1.0);
    for (int x = s.x0; x <= s.x1; x++) {
      double cx = std::clamp(std::min(x + 1.0, x1) - std::max(double(x), x0), 0.0, 1.0);
      Raise(mask.At(x, y), cx * cy);
    }
  }
}

void Paint(sCanvas& canvas, const sCanvas& mask, double value, double opacity) {
  for (size_t i = 0; i < canvas.pixels.size(); i++)
    canvas.pixels[i] += (value - canvas.pixels[i]) * mask.pixels[i] * opacity;
}

void PaintField(sCanvas& canvas, const sCanvas& mask,
                const std::function<double(double, double)>& value, double opacity) {
  for (int y = 0; y < canvas.height; y++)
    for (int x = 0; x < canvas.width; x++) {
      double m = mask.At(x, y) * opacity;
      if (m > 0) canvas.At(x, y) += (value(x + 0.5, y + 0.5) - canvas.At(x, y)) * m;
    }
}

// Each pass averages along rows from a into b, then along columns from b back into a, so a holds
// the result after every pass. Clamped repeats the edge pixels, which keeps n values in each sum
// and a flat canvas flat up to its border.
sCanvas Blur(const sCanvas& canvas, int radius) {
  sCanvas a = canvas, b = canvas;
  double n = 2.0 * radius + 1;
  for (int pass = 0; pass < 3; pass++) {
    for (int y = 0; y < a.height; y++)
      for (int x = 0; x < a.width; x++) {
        double sum = 0;
        for (int k = -radius; k <= radius; k++) sum += a.Clamped(x + k, y);
        b.At(x, y) = sum / n;
      }
    for (int y = 0; y < a.height; y++)
      for (int x = 0; x < a.width; x++) {
        double sum = 0;
        for (int k = -radius; k <= radius; k++) sum += b.Clamped(x, y + k);
        a.At(x, y) = sum / n;
      }
  }
  return a;
}
