// A bad pack or picture file ends the whole program with its message and a failure status,
// the way the demo meets it: loaded by the application routine on the main thread.
#include <gtest/gtest.h>

#include "framework/bitmap.h"
#include "framework/file.h"
#include "framework/system.h"
#include "tests/file/file_fixture.h"

namespace {

std::string PackPath;
std::string PicturePath;

void LoadPackAndPicture() {
  OpenPackFile(PackPath.c_str());
  sBitmap picture;
  picture.Load(PicturePath.c_str());
}

// What the program's main() does.
[[noreturn]] void RunProgram() {
  static char commandLine[] = "";
  Application = LoadPackAndPicture;
  ExitProcess(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT));
}

class ProgramEnd : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<uint8_t> picture = assetkit::EncodeBitmap(assetkit::Bitmap(4, 4, assetkit::kIndex8));
    PackPath = Write("k19.dat", assetkit::EncodePack({{"kv/k19_back.scl", picture}}));
    PicturePath = "kv/k19_back.scl";
  }
};

TEST_F(ProgramEnd, AGoodPackAndPictureEndNormally) {
  EXPECT_EXIT(RunProgram(), testing::ExitedWithCode(0), "");
}

TEST_F(ProgramEnd, AMissingPackShowsItsMessageAndFails) {
  PackPath = Path("missing.dat");
  EXPECT_EXIT(RunProgram(), testing::ExitedWithCode(1),
              "Fatal:sFile::Open\\(\\) could not open file");
}

TEST_F(ProgramEnd, ACorruptPackShowsItsMessageAndFails) {
  PackPath = Write("bad.dat", "PACKxxxxxxxx\xFF\xFF\xFF\xFF");
  EXPECT_EXIT(RunProgram(), testing::ExitedWithCode(1), "Fatal:Illegal Packfile");
}

TEST_F(ProgramEnd, ACorruptPictureShowsItsAssertionAndFails) {
  std::vector<uint8_t> picture = assetkit::EncodeBitmap(assetkit::Bitmap(4, 4, assetkit::kIndex8));
  picture.pop_back();  // the end tag is cut
  PackPath = Write("k19.dat", assetkit::EncodePack({{"kv/k19_back.scl", picture}}));
  EXPECT_EXIT(RunProgram(), testing::ExitedWithCode(1),
              "Fatal:Assertion in line 771, file bitmap");
}

}  // namespace
