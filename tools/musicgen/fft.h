// An in-place radix-2 FFT for the measurements: plain and exact enough for spectra of a few
// thousand points; nothing here is on a path where speed matters.
#pragma once

#include <complex>
#include <utility>
#include <vector>

namespace musicgen {

// `x.size()` must be a power of two.
inline void Fft(std::vector<std::complex<double>>& x) {
  const size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; i++) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> step =
        std::polar(1.0, -2.0 * 3.14159265358979323846 / double(length));
    for (size_t i = 0; i < n; i += length) {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < length / 2; k++) {
        const std::complex<double> a = x[i + k], b = x[i + k + length / 2] * w;
        x[i + k] = a + b;
        x[i + k + length / 2] = a - b;
        w *= step;
      }
    }
  }
}

}  // namespace musicgen
