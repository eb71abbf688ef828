// RGB pictures for looking at: the preview writes what the show would show as PNG files, and the
// capture tool writes the frames it records.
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

// A picture of palette indices, as an 8-bit screen holds it: a third of the bytes of its RGB
// form to compress, and the same colours when read back.
struct sIndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;   // width x height indices, row after row
  uint8_t palette[256][3] = {};  // red, green, blue
};

// Throws std::runtime_error naming the path and the reason when the file cannot be written; the
// file appears whole or not at all. Fast trades size for speed, for writing many frames.
void WritePng(const std::string& path, const sRgbImage& image, bool fast = false);
void WritePng(const std::string& path, const sIndexedImage& image, bool fast = false);
// The bytes of the PNG file, for writing elsewhere or more than once.
std::vector<uint8_t> EncodePng(const sRgbImage& image, bool fast = false);
std::vector<uint8_t> EncodePng(const sIndexedImage& image, bool fast = false);
// Writes bytes as the file at path, whole or not at all; throws std::runtime_error naming it and
// the reason when that fails.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
