#include "tools/mkpictures/png_file.h"

#include <png.h>

#include <memory>
#include <stdexcept>

namespace {

using sFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

sFile Open(const std::string& path) {
  sFile file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw std::runtime_error("cannot write " + path);
  return file;
}

// rows(png) writes the rows; before it, the header is set up for the colour type.
template <typename Rows>
void Encode(sFile file, const std::string& path, int width, int height, int colourType,
            const png_color* palette, bool fast, Rows rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("cannot write " + path + ": out of memory");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot write " + path);
  }
  png_init_io(png, file.get());
  if (fast) {
    // Measured on the show's frames: the quickest of zlib's levels and libpng's filters, for
    // about a third more bytes than the defaults. Indices gain nothing from a filter.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE,
                   colourType == PNG_COLOR_TYPE_PALETTE ? PNG_FILTER_NONE : PNG_FILTER_SUB);
  }
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  rows(png);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // A full disk shows only when the last buffer goes out.
  if (std::fclose(file.release()) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void WritePng(std::FILE* opened, const std::string& path, const sRgbImage& image, bool fast) {
  Encode(sFile(opened, std::fclose), path, image.width, image.height, PNG_COLOR_TYPE_RGB,
         nullptr, fast, [&](png_structp png) {
           for (int y = 0; y < image.height; y++)
             png_write_row(png, const_cast<png_bytep>(&image.rgb[size_t(y) * image.width * 3]));
         });
}

void WritePng(std::FILE* opened, const std::string& path, const sIndexedImage& image,
              bool fast) {
  png_color palette[256];
  for (int i = 0; i < 256; i++)
    palette[i] = {image.palette[i][0], image.palette[i][1], image.palette[i][2]};
  Encode(sFile(opened, std::fclose), path, image.width, image.height, PNG_COLOR_TYPE_PALETTE,
         palette, fast, [&](png_structp png) {
           for (int y = 0; y < image.height; y++)
             png_write_row(png, const_cast<png_bytep>(&image.pixels[size_t(y) * image.width]));
         });
}

void WritePng(const std::string& path, const sRgbImage& image, bool fast) {
  WritePng(Open(path).release(), path, image, fast);
}

void WritePng(const std::string& path, const sIndexedImage& image, bool fast) {
  WritePng(Open(path).release(), path, image, fast);
}
