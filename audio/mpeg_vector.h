// mpeg_vector.h: four floats that the compiler keeps in one vector register where the machine
// has one (GCC and Clang lower the arithmetic to whatever it has). Arithmetic with a float
// applies it to every lane, so code written for float also works on four lanes at once. The
// kernels compiled for other instruction sets (mpeg_kernels.inc) keep their own copies of these.
#pragma once

#include <cstdint>
#include <cstring>

using sFloat4 = float __attribute__((vector_size(16)));
using sInt4 = int32_t __attribute__((vector_size(16)));
using sShort4 = int16_t __attribute__((vector_size(8)));

inline sFloat4 Load4(const float* p) {
  sFloat4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store4(float* p, sFloat4 v) { std::memcpy(p, &v, sizeof v); }
