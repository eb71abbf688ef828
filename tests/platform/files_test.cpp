/*
 * Exercises the Win32 file calls against real files in a temporary folder. The fixture writes a
 * ten-byte file before each test and removes the folder afterwards, so the tests share no files.
 * Most tests open a handle, act on it and close it, checking both the return value and the count
 * or position reported. Faults switched on through Machine() last until the fixture resets it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/machine.h"
#include "platform/win32.h"

namespace {

class Files : public testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/varnelle-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    path = folder + "/data.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Each digit equals its own offset, so the bytes read show where the file pointer stood.
    std::fwrite("0123456789", 1, 10, file);
    std::fclose(file);
  }
  void TearDown() override {
    ResetMachine();
    // The files go first because rmdir removes only an empty folder. new.bin exists after just one
    // of the tests; elsewhere its failed removal is ignored.
    std::remove(path.c_str());
    std::remove((folder + "/new.bin").c_str());
    rmdir(folder.c_str());
  }
  HANDLE OpenForReading(const std::string& name) {
    return CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  std::string folder, path;
};

TEST_F(Files, ReadsSeeksAndMeetsTheEndWithoutFailing) {
  HANDLE file = OpenForReading(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(file, nullptr), 10u);

  char buffer[8] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(file, buffer, 4, &got, nullptr));
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");

  EXPECT_EQ(SetFilePointer(file, 8, nullptr, FILE_BEGIN), 8u);
  // The filler shows that a short read leaves the rest of the buffer alone: two bytes arrive from
  // offset 8 and "xx" remains.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_TRUE(ReadFile(file, buffer, 4, &got, nullptr));  // the end is no failure
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(buffer, 4), "89xx");

  // 10 - 3 = 7, then one further is 8. Going back 20 from there would land before the start, so it
  // is refused.
  EXPECT_EQ(SetFilePointer(file, -3, nullptr, FILE_END), 7u);
  EXPECT_EQ(SetFilePointer(file, 1, nullptr, FILE_CURRENT), 8u);
  EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 8u);  // a refused move stays put
  LONG high = 0;
  EXPECT_EQ(SetFilePointer(file, 3, &high, FILE_BEGIN), 3u);
  EXPECT_EQ(high, 0);

  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(ReadFile(file, buffer, 1, &got, nullptr));
}

TEST_F(Files, OpeningFailsForMissingFilesAndFolders) {
  EXPECT_EQ(OpenForReading(folder + "/missing.bin"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenForReading(folder), INVALID_HANDLE_VALUE);
  // The file exists, so it is the disposition 99, which is not a valid one, that makes this fail.
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, 99, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST_F(Files, CreateAlwaysTruncatesAndWrites) {
  std::string name = folder + "/new.bin";
  // The longer text comes first: without truncation the file would keep its 19 bytes instead of
  // the 5 of "short".
  for (const char* text : {"a longer first text", "short"}) {
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    EXPECT_TRUE(WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &put, nullptr));
    CloseHandle(file);
  }
  struct stat status;
  ASSERT_EQ(stat(name.c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 5);
}

TEST_F(Files, MachineFaultsMakeReadsAndMovesFail) {
  HANDLE file = OpenForReading(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[4];
  // Starts nonzero to prove that a failing read sets the count to 0.
  DWORD got = 9;
  Machine().readFileFails = true;
  EXPECT_FALSE(ReadFile(file, buffer, 4, &got, nullptr));
  EXPECT_EQ(got, 0u);
  Machine().setFilePointerFails = true;
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  CloseHandle(file);
}

}  // namespace
