// Deterministic randomness for the pictures: a seeded generator and smooth noise that can wrap
// around a period, so that a texture tiles without a seam.
#pragma once

#include <cstdint>

// splitmix64: tiny, fast, and the same sequence for the same seed everywhere.
class sRandom {
 public:
  explicit sRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  double Uniform();                    // 0 <= v < 1
  double Range(double lo, double hi);  // lo <= v < hi

 private:
  uint64_t state_;
};

// Smooth value noise in about -1 .. 1 with features one lattice cell wide. With a period above
// 0 the lattice repeats every period cells in x and in y.
double ValueNoise(double x, double y, uint32_t seed, int period = 0);
// Sum of octaves of value noise, each twice as fine and gain times as strong as the one before;
// the period (in cells of the first octave) doubles with them, so the sum keeps wrapping.
double FractalNoise(double x, double y, uint32_t seed, int octaves, double gain = 0.5,
                    int period = 0);
