// sFile outside pack mode: reading, seeking, strings, and every way it fails.
#include <cstring>

#include "tests/common/thread_end.h"
#include "tests/file/file_fixture.h"

namespace {

// Byte i holds i modulo 256, so in the 100-byte file below each value equals its own offset and a
// read shows where in the file it came from.
std::vector<uint8_t> Counting(int n) {
  std::vector<uint8_t> bytes(n);
  for (int i = 0; i < n; i++) bytes[i] = uint8_t(i);
  return bytes;
}

using FileRead = FileTest;

// Position is checked together with the data because the object counts it itself. Four bytes from
// the start leave it at 4, Seek(10) is absolute, and the one-byte read after it gives the value 10
// and leaves position 11. The next read goes on from there without another Seek. Close puts both
// the handle and the position back to their unopened state.
TEST_F(FileRead, ReadsSeeksAndKeepsItsPosition) {
  std::string path = Write("counting", Counting(100));
  sFile file;
  file.Open(path.c_str(), 1);
  // Outside pack mode the file is its own handle with base 0, so positions in the object are plain
  // file offsets.
  EXPECT_EQ(file.inPack, 0);
  EXPECT_EQ(file.base, 0);
  uint8_t b[4];
  file.Read(b, 4);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(file.position, 4);
  file.Seek(10);
  file.Read(b, 1);
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(file.position, 11);
  file.Read(b, 2);
  EXPECT_EQ(b[0], 11);
  EXPECT_EQ(b[1], 12);
  file.Close();
  EXPECT_EQ(file.handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(file.position, 0);
}

// Running out of data is no failure, and position grows by what was asked for, not by what
// arrived. Of 4 bytes asked, 2 exist: the buffer becomes 7, 8, 0xAA, 0xAA and position is 4.
// Asking for 4 more gives nothing and moves position to 8. Callers therefore can't learn the
// file's length from position.
TEST_F(FileRead, ReadPastTheEndKeepsTheRestOfTheBufferAndCountsInFull) {
  std::string path = Write("short", std::vector<uint8_t>{7, 8});
  sFile file;
  file.Open(path.c_str(), 1);
  uint8_t b[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  file.Read(b, 4);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{7, 8, 0xAA, 0xAA}));
  EXPECT_EQ(file.position, 4);
  file.Read(b, 4);  // nothing left: nothing changes but the position
  EXPECT_EQ(b[0], 7);
  EXPECT_EQ(file.position, 8);
}

// Covers both ways to be closed: an object that was never opened, and one closed twice after use.
// The Open in between also shows that the first Close leaves the object usable.
TEST_F(FileRead, CloseIsHarmlessOnAClosedObject) {
  sFile file;
  file.Close();
  file.Open(Write("a", "x").c_str(), 1);
  file.Close();
  file.Close();
  EXPECT_EQ(file.handle, INVALID_HANDLE_VALUE);
}

// Mode 2 drops the old contents at Open itself: nothing is written here, yet the 12 bytes are
// gone. The same object is then opened again for a name that doesn't exist, which mode 2 creates.
TEST_F(FileRead, OpenForWritingCreatesAndTruncates) {
  std::string path = Write("target", "old contents");
  sFile file;
  file.Open(path.c_str(), 2);
  file.Close();
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  std::string fresh = Path("fresh");
  file.Open(fresh.c_str(), 2);
  file.Close();
  EXPECT_TRUE(std::filesystem::exists(fresh));
}

struct StringCase {
  const char* label;
  std::string text;  // what the file holds, up to and including the terminator
  // Size of the caller's buffer with its terminator counted, so at most size - 1 characters are
  // stored.
  int size;
  std::string stored;
  int nextByte;  // the byte read after ReadString, -1 at the end of the file
};

class ReadStringCases : public FileTest, public testing::WithParamInterface<StringCase> {};

// ReadString has two duties that are checked apart: what lands in the buffer, and where the file
// stands afterwards. A string too long for the buffer must still be consumed up to its terminator,
// or the next field would start in the middle of it.
TEST_P(ReadStringCases, CutsToSizeAndLeavesTheFileBehindTheTerminator) {
  const StringCase& c = GetParam();
  // The Z stands right behind the terminator as a marker for the next read. Cases with nextByte -1
  // go without it, so that the file ends with the string's last character.
  std::string bytes = c.text + "Z";
  if (c.nextByte < 0) bytes = c.text;
  std::string path = Write("strings", bytes);
  sFile file;
  file.Open(path.c_str(), 1);
  // Eight spare bytes past size take a small overrun without harming other memory, and the # at
  // index size shows whether one happened.
  std::vector<char> buffer(c.size + 8, '#');
  file.ReadString(buffer.data(), c.size);
  EXPECT_EQ(std::string(buffer.data()), c.stored);
  EXPECT_EQ(buffer[c.size], '#') << "wrote past size";
  // A read at the end of the file leaves its buffer alone, so 0xEE surviving means nothing was
  // left to read.
  uint8_t next = 0xEE;
  file.Read(&next, 1);
  EXPECT_EQ(next, c.nextByte < 0 ? 0xEE : c.nextByte);
}

// Explicit lengths are needed where the text holds a zero byte, since a plain literal would end
// there: "kv/a.scl" is 8 characters and its terminator makes 9. For "seventy", 63 of the 70
// characters are stored, the other 7 and the terminator are skipped, and Z comes next. 63
// characters just fit in 64, while 64 lose their last one. With size 1 there is room for the
// terminator alone.
INSTANTIATE_TEST_SUITE_P(
    Strings, ReadStringCases,
    testing::Values(
        StringCase{"short", std::string("kv/a.scl\0", 9), 64, "kv/a.scl", 'Z'},
        StringCase{"seventy", std::string(70, 'n') + '\0', 64, std::string(63, 'n'), 'Z'},
        StringCase{"exactly63", std::string(63, 'e') + '\0', 64, std::string(63, 'e'), 'Z'},
        StringCase{"exactly64", std::string(64, 'f') + '\0', 64, std::string(63, 'f'), 'Z'},
        StringCase{"empty", std::string(1, '\0'), 64, "", 'Z'},
        StringCase{"sizeOne", std::string("abc\0", 4), 1, "", 'Z'},
        // No terminator before the end of the file: the end stops the string.
        StringCase{"unterminated", std::string(64, 'u'), 64, std::string(63, 'u'), -1},
        StringCase{"unterminatedShort", "abc", 64, "abc", -1}),
    [](const auto& info) { return std::string(info.param.label); });

struct FailureCase {
  const char* label;
  // An empty name gives the path of the scratch folder itself, which is how the folder case gets
  // its path.
  const char* name;      // in the scratch folder
  const char* contents;  // written there first unless null
  // Runs on the thread that is expected to end, so a call that returns normally fails the test.
  std::function<void(const char* path)> call;
  std::string pending;
};

class FileFailures : public FileTest, public testing::WithParamInterface<FailureCase> {};

// The path is made on the test's own thread: an ending thread never unwinds its stack.
TEST_P(FileFailures, EndTheThreadWithTheirMessage) {
  const FailureCase& c = GetParam();
  std::string path = c.contents ? Write(c.name, c.contents) : Path(c.name);
  sThreadEnd end = ThreadEndOf([&] { c.call(path.c_str()); });
  EXPECT_EQ(end.exitCode, kFatalExitCode);
  EXPECT_EQ(end.pending, c.pending);
}

void OpenToRead(const char* path) { sFile().Open(path, 1); }

// The two locking cases use a file that exists, so the mode is the only thing that can be refused.
// The closed cases use a fresh sFile and ignore the path.
INSTANTIATE_TEST_SUITE_P(
    Failures, FileFailures,
    testing::Values(FailureCase{"missingFile", "missing", nullptr, OpenToRead,
                                FatalText("sFile::Open() could not open file")},
                    FailureCase{"folderIsNoFile", "", nullptr, OpenToRead,
                                FatalText("sFile::Open() could not open file")},
                    FailureCase{"createInMissingFolder", "no/such/file", nullptr,
                                [](const char* path) { sFile().Open(path, 2); },
                                FatalText("sFile::Open() could not open file")},
                    FailureCase{"lockingThree", "a", "x",
                                [](const char* path) { sFile().Open(path, 3); },
                                FatalText("sFile::Open() Illegal file locking")},
                    FailureCase{"lockingZero", "a", "x",
                                [](const char* path) { sFile().Open(path, 0); },
                                FatalText("sFile::Open() Illegal file locking")},
                    FailureCase{"readClosed", "a", nullptr,
                                [](const char*) {
                                  char b;
                                  sFile().Read(&b, 1);
                                },
                                AssertionText(168, "file")},
                    FailureCase{"seekClosed", "a", nullptr, [](const char*) { sFile().Seek(0); },
                                AssertionText(186, "file")},
                    FailureCase{"readFails", "a", "xyz",
                                [](const char* path) {
                                  sFile file;
                                  file.Open(path, 1);
                                  // Set after Open, so that the file opens normally and the read
                                  // alone fails. The thread ends inside Read and can't put the
                                  // flag back; the fixture's ResetMachine runs before and after
                                  // each test.
                                  Machine().readFileFails = true;
                                  char b[3];
                                  file.Read(b, 3);
                                },
                                FatalText("sFile::Read() read error")},
                    FailureCase{"seekFails", "a", "xyz",
                                [](const char* path) {
                                  sFile file;
                                  file.Open(path, 1);
                                  // Again after Open, so the failure belongs to the Seek that
                                  // follows. Offset 1 lies inside the 3-byte file and would be
                                  // valid otherwise.
                                  Machine().setFilePointerFails = true;
                                  file.Seek(1);
                                },
                                FatalText("sFile::Seek() failed")},
                    FailureCase{"seekBeforeTheStart", "a", "xyz",
                                [](const char* path) {
                                  sFile file;
                                  file.Open(path, 1);
                                  file.Seek(-1);
                                },
                                FatalText("sFile::Seek() failed")}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
