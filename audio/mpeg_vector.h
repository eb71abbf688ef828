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

// Four vectors turned so that lane i of vector j becomes lane j of vector i.
inline void Transpose4(sFloat4& a, sFloat4& b, sFloat4& c, sFloat4& d) {
  const sFloat4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const sFloat4 ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const sFloat4 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const sFloat4 cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
  d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

inline sFloat4 Reverse4(sFloat4 v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }
