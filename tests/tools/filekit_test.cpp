// Output files that appear whole or not at all, and say why when they cannot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/filekit/file_out.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own. The process id and the test's name are in the path,
// so tests run side by side do not see each other's files.
class FileOut : public testing::Test {
 protected:
  void SetUp() override {
    folder =
        fs::temp_directory_path() / ("varnelle-filekit-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder may remain from an earlier process that had the same id and did not reach TearDown.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  // A file that cannot be opened reads as an empty string.
  std::string Read(const std::string& name) const {
    std::ifstream in(folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path folder;
};

TEST_F(FileOut, TheFileAppearsOnlyWhenCompleteAndReplacesTheOldOne) {
  const std::string path = (folder / "out.bin").string();
  // The temporary stream closes at the end of this statement, so the old bytes are in the file
  // before the new writing starts.
  std::ofstream(path) << "old";
  {
    filekit::sFileOut out(path);
    ASSERT_TRUE(out.Open()) << out.Error();
    ASSERT_TRUE(out.Write("new ", 4));
    EXPECT_EQ(Read("out.bin"), "old") << "the file changed before it was complete";
    EXPECT_EQ(Names().size(), 2u) << "the unfinished file lies beside it";
    ASSERT_TRUE(out.Write("bytes", 5));
    ASSERT_TRUE(out.Commit()) << out.Error();
  }
  EXPECT_EQ(Read("out.bin"), "new bytes");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
}

TEST_F(FileOut, AFileGivenUpOrLeftUnfinishedLeavesNothing) {
  {
    // Neither committed nor abandoned: the destructor at the end of this scope must take the file
    // away.
    filekit::sFileOut out((folder / "dropped").string());
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(out.Write("x", 1));
  }
  filekit::sFileOut abandoned((folder / "abandoned").string());
  ASSERT_TRUE(abandoned.Open());
  // This object is still alive when the folder is checked, so Abandon itself must have removed the
  // file.
  abandoned.Abandon();
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_F(FileOut, FailuresNameTheFileAndTheReason) {
  std::string error;
  // The folder "no" does not exist, so no file can be made in it.
  const std::string missing = (folder / "no" / "file").string();
  EXPECT_FALSE(filekit::WriteWholeFile(missing, "x", 1, error));
  EXPECT_EQ(error, "cannot write " + missing + ": No such file or directory");
  if (fs::exists("/dev/full")) {
    // Written to as the device it is, never replaced by a file.
    EXPECT_FALSE(filekit::WriteWholeFile("/dev/full", "x", 1, error));
    // This device refuses each write as a full disk would, which tests a failure after a
    // successful open.
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
    struct stat status;
    ASSERT_EQ(stat("/dev/full", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << "/dev/full was replaced";
  }
  EXPECT_TRUE(filekit::WriteWholeFile("/dev/null", "x", 1, error)) << error;
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_F(FileOut, ALinkIsFollowedAndStays) {
  std::ofstream(folder / "target") << "old";
  fs::create_symlink(folder / "target", folder / "link");
  std::string error;
  ASSERT_TRUE(filekit::WriteWholeFile((folder / "link").string(), "new", 3, error)) << error;
  // Putting the finished file in place of the path as given would turn the link into a plain file
  // and leave the target old.
  EXPECT_TRUE(fs::is_symlink(folder / "link"));
  EXPECT_EQ(Read("target"), "new");
}

// Last: a program that is ending takes every unfinished file away, and opens no new one.
TEST_F(FileOut, AnEndingProgramRemovesEveryUnfinishedFile) {
  filekit::sFileOut first((folder / "a").string()), second((folder / "b").string());
  ASSERT_TRUE(first.Open() && second.Open());
  filekit::RemoveUnfinishedFiles();
  EXPECT_EQ(Names(), std::vector<std::string>{});
  // The file was removed under the open object, so Commit must report failure. The ending state
  // lasts for the process, and a test placed after this one could open no file.
  EXPECT_FALSE(first.Commit());
  filekit::sFileOut late((folder / "c").string());
  EXPECT_FALSE(late.Open());
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

}  // namespace
