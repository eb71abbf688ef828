// A bad pack or picture file ends the whole program with its message and a failure status,
// the way the demo meets it: loaded by the application routine on the main thread. Before the
// message, a line on standard error names the file, its folder and pack, and what is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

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
    std::vector<uint8_t> picture =
        assetkit::EncodeBitmap(assetkit::sBitmap(4, 4, assetkit::kIndex8));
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
  std::vector<uint8_t> picture = assetkit::EncodeBitmap(assetkit::sBitmap(4, 4, assetkit::kIndex8));
  picture.pop_back();  // the end tag is cut
  PackPath = Write("k19.dat", assetkit::EncodePack({{"kv/k19_back.scl", picture}}));
  EXPECT_EXIT(RunProgram(), testing::ExitedWithCode(1), "Fatal:Assertion in line 771, file bitmap");
}

// A bad k19.dat as a user may meet it, and the two lines it gives on standard error: what is
// wrong with which file, then the system's own message.
struct BadDataCase {
  const char* name;
  const char* detail;  // a regular expression; <folder> stands for the test's folder
  const char* message;
};

class BadData : public ProgramEnd, public testing::WithParamInterface<BadDataCase> {
 protected:
  std::vector<uint8_t> Pack() {
    std::vector<uint8_t> picture =
        assetkit::EncodeBitmap(assetkit::sBitmap(4, 4, assetkit::kIndex8));
    return assetkit::EncodePack({{"kv/k19_back.scl", picture}});
  }
  // Where the picture starts in the pack.
  static size_t PictureAt(const std::vector<uint8_t>& pack) {
    const char tag[] = "BMAP";
    return size_t(std::search(pack.begin(), pack.end(), tag, tag + 4) - pack.begin());
  }
};

std::string RegexEscaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (std::strchr("\\.^$|()[]{}*+?", c)) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

TEST_P(BadData, SaysWhichFileAndWhatIsWrongThenShowsItsMessageAndFails) {
  const BadDataCase& c = GetParam();
  const std::string which = c.name;
  std::vector<uint8_t> pack = Pack();
  if (which == "Missing") {
    std::filesystem::remove(Path("k19.dat"));  // the fixture's good one
    PackPath = Path("k19.dat");
  }
  if (which == "CutInThePicture") pack.resize(pack.size() - 10);
  if (which == "CutInTheDirectory") pack.resize(30);
  if (which == "DamagedPicture") pack[PictureAt(pack) + 4] = 7;  // no such pixel depth
  if (which == "DamagedDirectory") std::copy_n("junk", 4, pack.begin() + PictureAt(pack) - 4);
  if (which == "OffsetBeyondThePack") {
    const uint8_t offset[4] = {0, 0, 0, 0x80};  // the member's offset word: 2 GiB
    std::copy_n(offset, 4, pack.begin() + 20);
  }
  if (which == "Foreign") {
    const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR and a picture that is no pack";
    pack.assign(png.begin(), png.end());
  }
  if (which == "PictureNotInThePack") PicturePath = "kv/k19_env.scl";
  if (which.rfind("LoosePicture", 0) == 0) {
    // A pack of no entries leaves the disk in view: the picture is read from there.
    const uint8_t empty[16] = {'P', 'A', 'C', 'K'};
    pack.assign(empty, empty + sizeof empty);
    std::vector<uint8_t> picture =
        assetkit::EncodeBitmap(assetkit::sBitmap(4, 4, assetkit::kIndex8));
    if (which == "LoosePictureCut") picture.resize(picture.size() / 2);
    if (which == "LoosePictureCutInItsHeader") picture.resize(6);  // no size: Create refuses
    if (which == "LoosePictureDamaged") std::copy_n("BMAX", 4, picture.begin());
    PicturePath = Write("back.scl", picture);
  }
  if (which != "Missing") PackPath = Write("k19.dat", pack);

  std::string detail = c.detail;
  detail.replace(detail.find("<folder>"), 8, RegexEscaped(folder.string()));
  EXPECT_EXIT(RunProgram(), testing::ExitedWithCode(1),
              "Varnelle: " + detail + "\nVarnelle: Fatal:" + c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Packs, BadData,
    testing::Values(
        BadDataCase{"Missing", "k19\\.dat in <folder>: there is no such file",
                    "sFile::Open\\(\\) could not open file"},
        BadDataCase{"CutInThePicture",
                    "kv/k19_back\\.scl in the pack file k19\\.dat in <folder>: "
                    "the file is cut short",
                    "Assertion in line 771, file bitmap"},
        BadDataCase{"CutInTheDirectory", "k19\\.dat in <folder>: the file is cut short",
                    "Illegal Fastfile"},
        BadDataCase{"DamagedPicture",
                    "kv/k19_back\\.scl in the pack file k19\\.dat in <folder>: damaged",
                    "Assertion in line 728, file bitmap"},
        BadDataCase{"DamagedDirectory", "k19\\.dat in <folder>: damaged", "Illegal Fastfile"},
        BadDataCase{"OffsetBeyondThePack",
                    "kv/k19_back\\.scl in the pack file k19\\.dat in <folder>: damaged "
                    "\\(the pack's directory puts it beyond the end of the pack file\\)",
                    "sFile::Seek\\(\\) failed"},
        BadDataCase{"Foreign",
                    "k19\\.dat in <folder>: it is not a pack file "
                    "\\(it does not start with \"PACK\"\\)",
                    "Illegal Packfile"},
        BadDataCase{"LoosePictureCut", "back\\.scl in <folder>: the file is cut short",
                    "Assertion in line 771, file bitmap"},
        BadDataCase{"LoosePictureCutInItsHeader", "back\\.scl in <folder>: the file is cut short",
                    "Assertion in line 55, file bitmap"},
        BadDataCase{"LoosePictureDamaged", "back\\.scl in <folder>: damaged",
                    "Assertion in line 708, file bitmap"},
        BadDataCase{"PictureNotInThePack",
                    "kv/k19_env\\.scl is not in the pack file k19\\.dat in <folder>",
                    "sFile::Open\\(\\) could not open file"}),
    [](const testing::TestParamInfo<BadDataCase>& info) { return std::string(info.param.name); });

}  // namespace
