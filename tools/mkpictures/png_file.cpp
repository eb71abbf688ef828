/*
 * Turns RGB and indexed images into PNG bytes in memory with libpng and hands them to filekit to
 * write. Both EncodePng overloads share Encode, which does the setup, header and clean-up and
 * calls back a lambda for the rows, since only the row layout and the palette differ. WritePng
 * encodes completely before it calls WriteFile, so a failed encoding leaves the file at the path
 * untouched.
 */
#include "tools/mkpictures/png_file.h"

#include <png.h>

#include <stdexcept>

#include "tools/filekit/file_out.h"

namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Nothing is held back on the way to the vector. Passing null instead would select libpng's own
// flush, which takes the io pointer for a FILE.
void Flush(png_structp) {}

// rows(png) writes the rows; before it, the header is set up for the colour type.
template <typename Rows>
std::vector<uint8_t> Encode(int width, int height, int colourType, const png_color* palette,
                            bool fast, Rows rows) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("out of memory for a PNG picture");
  }
  // libpng reports errors by jumping back here, for example when png_set_IHDR rejects a width of
  // 0. png and info are set before this point and not changed after it, so their values still hold
  // for the clean-up.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot make a PNG picture of " + std::to_string(width) + " x " +
                             std::to_string(height));
  }
  png_set_write_fn(png, &out, Append, Flush);
  if (fast) {
    // Measured on the show's frames: the quickest of zlib's levels and libpng's filters, for
    // about a third more bytes than the defaults. Indices gain nothing from a filter.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE,
                   colourType == PNG_COLOR_TYPE_PALETTE ? PNG_FILTER_NONE : PNG_FILTER_SUB);
  }
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before png_write_info, which writes it out ahead of the pixel rows.
  if (palette) png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  rows(png);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodePng(const sRgbImage& image, bool fast) {
  return Encode(image.width, image.height, PNG_COLOR_TYPE_RGB, nullptr, fast, [&](png_structp png) {
    for (int y = 0; y < image.height; y++)
      png_write_row(png, const_cast<png_bytep>(&image.rgb[size_t(y) * size_t(image.width) * 3]));
  });
}

std::vector<uint8_t> EncodePng(const sIndexedImage& image, bool fast) {
  png_color palette[256];
  for (int i = 0; i < 256; i++)
    palette[i] = {image.palette[i][0], image.palette[i][1], image.palette[i][2]};
  return Encode(
      image.width, image.height, PNG_COLOR_TYPE_PALETTE, palette, fast, [&](png_structp png) {
        for (int y = 0; y < image.height; y++)
          png_write_row(png, const_cast<png_bytep>(&image.pixels[size_t(y) * size_t(image.width)]));
      });
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (!filekit::WriteWholeFile(path, bytes, error)) throw std::runtime_error(error);
}

void WritePng(const std::string& path, const sRgbImage& image, bool fast) {
  WriteFile(path, EncodePng(image, fast));
}

void WritePng(const std::string& path, const sIndexedImage& image, bool fast) {
  WriteFile(path, EncodePng(image, fast));
}
