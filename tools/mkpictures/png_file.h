// RGB pictures for looking at: the preview writes what the show would show as PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sRgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width x height x 3, row after row
  sRgbImage() = default;
  sRgbImage(int w, int h) : width(w), height(h), rgb(size_t(w) * h * 3, 0) {}
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
};

// Throws std::runtime_error naming the path when the file cannot be written. Fast trades
// size for speed, for writing many frames.
void WritePng(const std::string& path, const sRgbImage& image, bool fast = false);
