// PNG files of the capture: a palette picture reads back as its colours, files written on the
// writers' threads are byte for byte those written in place, a file that cannot be opened is
// refused at once, and one that cannot be written is reported.
#include "tools/capture/png_writers.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>

#include "test_folder.h"

namespace {

// Builds small pictures from a number and checks the PNG bytes made from them, in memory and on
// disk. One test decodes an encoded palette picture through libpng and compares colours. The
// others hand shared pictures to sPngWriters and look at the files or the error text that result,
// calling Drain before they ask for Failure or read a file. A fixture gives those tests a folder
// of their own.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Indices that differ from picture to picture, a palette that does too.
sIndexedImage Indexed(int n) {
  sIndexedImage image;
  image.width = 64;
  image.height = 48;
  // The cast keeps the low eight bits, so indices wrap: with n = 5, pixel 8 gets 40 >> 3 = 5 and
  // pixel 3071 gets 1919, stored as 127. With n = 0 the whole picture is index 0.
  for (int i = 0; i < image.width * image.height; i++) image.pixels.push_back(uint8_t(i * n >> 3));
  for (int i = 0; i < 256; i++) {
    image.palette[i][0] = uint8_t(i + n);
    image.palette[i][1] = uint8_t(i);
    image.palette[i][2] = uint8_t(255 - i);
  }
  return image;
}

// A PNG file's pixels as RGB, read by libpng whatever the file's colour type.
std::vector<uint8_t> ReadRgb(const std::string& bytes, int& width, int& height) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  // Set between the two libpng calls: it asks for the conversion to RGB, and PNG_IMAGE_SIZE below
  // depends on it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = int(image.width);
  height = int(image.height);
  return rgb;
}

TEST(PngFile, APalettePictureReadsBackAsItsColours) {
  const sIndexedImage image = Indexed(5);
  const std::vector<uint8_t> png = EncodePng(image, true);
  int width = 0, height = 0;
  const std::vector<uint8_t> rgb = ReadRgb(std::string(png.begin(), png.end()), width, height);
  // A failed decode leaves both sizes at 0, so it stops here.
  ASSERT_EQ(width, image.width);
  ASSERT_EQ(height, image.height);
  std::vector<uint8_t> expected;
  for (uint8_t p : image.pixels)
    expected.insert(expected.end(), image.palette[p], image.palette[p] + 3);
  EXPECT_EQ(rgb, expected);
}

class PngWriters : public testing::Test {
 protected:
  void SetUp() override { folder = FreshTestFolder("varnelle-png-writers-"); }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
};

TEST_F(PngWriters, WriteWhatTheWriterInPlaceWritesWhateverThreadTakesThem) {
  constexpr int kPictures = 24;
  {
    sPngWriters writers(3);
    for (int n = 0; n < kPictures; n++) {
      auto picture = std::make_shared<sPngWriters::sPicture>(Indexed(n));
      writers.Write((folder / ("a" + std::to_string(n) + ".png")).string(), picture);
      // Queues the same shared picture under a second name, so two writes may read it at once.
      if (n == 5) writers.Write((folder / "again.png").string(), picture);
    }
    sRgbImage rgb(5, 3);
    // The last pixel of the 5 x 3 picture.
    rgb.Set(4, 2, 9, 8, 7);
    writers.Write((folder / "rgb.png").string(), std::make_shared<sPngWriters::sPicture>(rgb));
    writers.Drain();
    EXPECT_EQ(writers.Failure(), "");
    WritePng((folder / "rgb-here.png").string(), rgb, true);
  }
  for (int n = 0; n < kPictures; n++) {
    const std::string here = (folder / ("b" + std::to_string(n) + ".png")).string();
    WritePng(here, Indexed(n), true);
    const std::string there = Slurp(folder / ("a" + std::to_string(n) + ".png"));
    // Slurp gives an empty string for a missing file, and two empty strings would compare equal
    // below.
    EXPECT_GT(there.size(), 100u);
    EXPECT_EQ(there, Slurp(here)) << n;
  }
  EXPECT_EQ(Slurp(folder / "again.png"), Slurp(folder / "a5.png"));
  EXPECT_EQ(Slurp(folder / "rgb.png"), Slurp(folder / "rgb-here.png"));
}

TEST_F(PngWriters, AFileThatCannotBeOpenedIsRefusedAtOnce) {
  sPngWriters writers(1);
  // The subfolder is never created, so opening the file fails.
  const std::string path = (folder / "missing" / "x.png").string();
  try {
    writers.Write(path, std::make_shared<sPngWriters::sPicture>(Indexed(1)));
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + path + ": No such file or directory");
  }
}

TEST_F(PngWriters, AFileThatCannotBeWrittenIsTheFailureAfterwards) {
  // This Linux device opens normally but fails writes for lack of space, so the error appears only
  // after Write has accepted the file.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  sPngWriters writers(2);
  writers.Write("/dev/full", std::make_shared<sPngWriters::sPicture>(Indexed(3)));
  writers.Drain();
  EXPECT_EQ(writers.Failure(), "cannot write /dev/full: No space left on device");
}

}  // namespace
