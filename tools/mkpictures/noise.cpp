/*
 * Makes repeatable random numbers from a 64-bit state, and smooth noise by hashing lattice points.
 * FractalNoise sums octaves of ValueNoise, which blends the Lattice values at a cell's four
 * corners and keeps no state between calls.
 */
#include "tools/mkpictures/noise.h"

#include <cmath>

uint64_t sRandom::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 53 bits fit a double exactly, so rounding can't lift the result to 1.
double sRandom::Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }

double sRandom::Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

namespace {

double Lattice(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return (h & 0xFFFFFF) / double(0x7FFFFF) - 1.0;
}

int Wrap(int v, int period) {
  if (period <= 0) return v;
  v %= period;
  // % keeps the sign of v: with period 4, -1 stays -1 and needs 4 added to give 3.
  return v < 0 ? v + period : v;
}

// The slope is zero at 0 and 1, so neighbouring cells join without a crease.
double Smooth(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

}  // namespace

double ValueNoise(double x, double y, uint32_t seed, int period) {
  int ix = int(std::floor(x)), iy = int(std::floor(y));
  double fx = Smooth(x - ix), fy = Smooth(y - iy);
  int x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
  int y0 = Wrap(iy, period), y1 = Wrap(iy + 1, period);
  double a = Lattice(x0, y0, seed), b = Lattice(x1, y0, seed);
  double c = Lattice(x0, y1, seed), d = Lattice(x1, y1, seed);
  double top = a + (b - a) * fx, bottom = c + (d - c) * fx;
  return top + (bottom - top) * fy;
}

double FractalNoise(double x, double y, uint32_t seed, int octaves, double gain, int period) {
  double sum = 0, amplitude = 1, norm = 0;
  for (int i = 0; i < octaves; i++) {
    sum += amplitude * ValueNoise(x, y, seed + uint32_t(i) * 101u, period);
    norm += amplitude;
    amplitude *= gain;
    x *= 2;
    y *= 2;
    period *= 2;
  }
  return sum / norm;
}
