// sFileStream on real files in a temporary folder.
#include "audio/file_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// Drives sFileStream through opening, reading, peeking, seeking and writing on regular files,
// fifos and a device, and checks both what the calls return and what is left on disk. Every test
// has a temporary folder of its own. Path notes a name for removal and Make also fills the file,
// so TearDown can empty the folder and remove it. Written content is read back with a separate
// ifstream after the stream is closed, when its writes must be in the file.
class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "stream-XXXXXX";
    // mkdtemp replaces the X's in place, so the string must be writable and afterwards holds the
    // real folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // The files go first, because rmdir removes only an empty folder. A noted name that was never
    // created just fails to be removed, which does no harm.
    for (const std::string& name : made) std::remove(name.c_str());
    rmdir(folder.c_str());
  }

  // Creates nothing. It serves files that the stream or mkfifo will make, and files that must be
  // missing.
  std::string Path(const char* name) {
    std::string path = folder + "/" + name;
    made.push_back(path);
    return path;
  }
  std::string Make(const char* name, const std::string& content) {
    std::string path = Path(name);
    // The unnamed ofstream is closed at the end of the statement, so the content is in the file
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  std::string folder;
  std::vector<std::string> made;
};

TEST_F(FileStreamTest, RandomReadOfAThousandBytes) {
  std::string path = Make("thousand", std::string(1000, 'x'));
  sFileStream f;
  ASSERT_EQ(f.Open(path.c_str(), sFileStream::kRandomRead), 0);
  EXPECT_EQ(f.Flags(), kStreamOpen | kStreamReadable | kStreamRandomAccess);
  EXPECT_EQ(f.Control(kControlLength), 1000);
  EXPECT_EQ(f.Control(kControlPosition), 0);
  EXPECT_EQ(f.Control(kControlAtEnd), 0);
  char buffer[1000];
  EXPECT_EQ(f.Read(buffer, 999), 999);
  EXPECT_EQ(f.Control(kControlAtEnd), 0);
  EXPECT_EQ(f.Read(buffer, 1), 1);
  // The end is reported as soon as the position reaches the length; no read has to fail first.
  EXPECT_EQ(f.Control(kControlAtEnd), 1);
  EXPECT_EQ(f.Control(kControlInputDone), 1);
  EXPECT_EQ(f.Write("y", 1), 0);  // read only
  EXPECT_EQ(f.SeekFromEnd(-10), 990);
  // Only 10 bytes lie between 990 and the end, so the read of 20 comes back short, and the control
  // below reports that.
  EXPECT_EQ(f.Read(buffer, 20), 10);
  EXPECT_EQ(f.Control(kControlTakeShortRead), 1);
  EXPECT_EQ(f.Close(), 0);
}

TEST_F(FileStreamTest, AppendWritesBehindTheOldEnd) {
  std::string path = Make("log", "abc");
  sFileStream f;
  ASSERT_EQ(f.Open(path.c_str(), sFileStream::kAppend), 0);
  EXPECT_EQ(f.Flags(), kStreamOpen | kStreamWritable);
  // An append stream counts from where it was opened: the length is 0 although the file already
  // holds three bytes.
  EXPECT_EQ(f.Control(kControlLength), 0);
  // The result 1 means success, not a count; the bytes are counted by kControlWritten, without the
  // old "abc".
  EXPECT_EQ(WriteChars(f, "def"), 1);
  EXPECT_EQ(f.Control(kControlWritten), 3);
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(Content(path), "abcdef");
}

TEST_F(FileStreamTest, CreationRules) {
  struct Case {
    int mode;
    bool exists;
    int result;
    const char* after;  // content afterwards; null: no file
  };
  // Of the existing files, only the one opened with kCreateOrTruncate loses its "old". kCreateNew
  // refuses a file that is there and leaves it as it was, and a failed kMustExist must not leave a
  // new file behind.
  const Case cases[] = {
      {sFileStream::kSequentialRead | sFileStream::kMustExist, false, -1, nullptr},
      {sFileStream::kSequentialRead | sFileStream::kMustExist, true, 0, "old"},
      {sFileStream::kRandomRead | sFileStream::kCreate, false, 0, ""},
      {sFileStream::kRandomReadWrite | sFileStream::kCreate, true, 0, "old"},
      {sFileStream::kRandomReadWrite | sFileStream::kCreateOrTruncate, false, 0, ""},
      {sFileStream::kAppend | sFileStream::kCreateOrTruncate, true, 0, ""},
      {sFileStream::kRandomReadWrite | sFileStream::kCreateNew, true, -1, "old"},
      {sFileStream::kAppend | sFileStream::kCreateNew, false, 0, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.exists ? " existing" : " missing"));
    std::string name = "rule" + std::to_string(n++);
    // A missing file still goes through Path, since the open may create it and TearDown must then
    // remove it.
    std::string path = c.exists ? Make(name.c_str(), "old") : Path(name.c_str());
    sFileStream f;
    EXPECT_EQ(f.Open(path.c_str(), c.mode), c.result);
    // The flags are nonzero exactly when the open succeeded.
    EXPECT_EQ(f.Flags() != 0, c.result == 0);
    f.Close();
    EXPECT_EQ(Exists(path), c.after != nullptr);
    if (c.after) { EXPECT_EQ(Content(path), c.after); }
  }
}

TEST_F(FileStreamTest, CreatedFileCanBeReadAndWritten) {
  std::string path = Path("new");
  sFileStream f;
  ASSERT_EQ(f.Open(path.c_str(), sFileStream::kAppend | sFileStream::kCreateNew), 0);
  f.Close();
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Only the owner's bits are compared, since the umask may change the others. The owner can read
  // the file although it was opened just to append.
  EXPECT_EQ(info.st_mode & (S_IRUSR | S_IWUSR), unsigned{S_IRUSR | S_IWUSR});
}

TEST_F(FileStreamTest, ADirectoryIsNoFile) {
  sFileStream f;
  // The system lets a directory be opened for reading, so a successful open call alone does not
  // prove that there is a file.
  EXPECT_EQ(f.Open(folder.c_str(), sFileStream::kSequentialRead), -1);
  EXPECT_EQ(f.Flags(), 0u);
}

TEST_F(FileStreamTest, PeekLeavesTheFileOffset) {
  std::string path = Make("peek", "0123456789");
  for (int mode : {sFileStream::kSequentialRead, sFileStream::kRandomRead}) {
    SCOPED_TRACE(mode);
    sFileStream f;
    ASSERT_EQ(f.Open(path.c_str(), mode), 0);
    // Moves to offset 1, so that a peek which went back to the start instead of to its own
    // position would show.
    EXPECT_EQ(ReadU8(f), uint32_t{'0'});
    char b[4] = {};
    EXPECT_EQ(f.Peek(b, 4), 4);
    EXPECT_EQ(std::string(b, 4), "1234");
    EXPECT_EQ(f.Control(kControlPosition), 1);
    EXPECT_EQ(f.Read(b, 4), 4);
    EXPECT_EQ(std::string(b, 4), "1234");
    // After the read the position is 5, and the next bytes are "5678", 0x35 to 0x38 with the first
    // in the high byte.
    EXPECT_EQ(PeekU32BE(f), 0x35363738u);
    char rest[8] = {};
    EXPECT_EQ(f.Peek(rest, 8), 5);  // past the end: short
    EXPECT_EQ(f.Control(kControlTakeShortRead), 1);
    EXPECT_EQ(f.Read(rest, 8), 5);
    EXPECT_EQ(std::string(rest, 5), "56789");
  }
}

TEST_F(FileStreamTest, PeekOnAPipeLosesNothing) {
  std::string path = Path("pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Opening a fifo waits for the other end, so the writer needs a thread of its own.
  std::thread writer([&] { std::ofstream(path, std::ios::binary) << "0123456789"; });
  sFileStream f;
  ASSERT_EQ(f.Open(path.c_str(), sFileStream::kSequentialRead), 0);
  char b[8] = {};
  // A pipe cannot seek back, so the stream itself must keep the peeked bytes for later reads.
  EXPECT_EQ(f.Peek(b, 3), 3);
  EXPECT_EQ(std::string(b, 3), "012");
  EXPECT_EQ(PeekU32BE(f), 0x30313233u);  // a longer peek reads on behind the first
  EXPECT_EQ(f.Read(b, 2), 2);
  EXPECT_EQ(std::string(b, 2), "01");
  // Four bytes were peeked and two of them read: "23" is still held, and "4567" has to come from
  // the pipe.
  EXPECT_EQ(f.Read(b, 6), 6);  // the rest of the peeked bytes, then the pipe
  EXPECT_EQ(std::string(b, 6), "234567");
  writer.join();
  // The writer has closed its end by now, so the read stops at the two bytes left instead of
  // waiting for eight.
  EXPECT_EQ(f.Read(b, 8), 2);
  EXPECT_EQ(std::string(b, 2), "89");
}

// A device that cannot seek must not say it can: a reader that trusts the flag would seek,
// fail without notice and lose what it skipped.
TEST_F(FileStreamTest, APipeOrDeviceIsSequentialWhateverTheAccessAsked) {
  std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << "abcdef"; });
  for (const int access : {sFileStream::kRandomRead, sFileStream::kSequentialRead}) {
    sFileStream dev;
    ASSERT_EQ(dev.Open("/dev/null", access), 0);
    EXPECT_EQ(dev.Flags(), kStreamOpen | kStreamReadable) << access;
  }
  sFileStream f;
  ASSERT_EQ(f.Open(fifo.c_str(), sFileStream::kRandomRead), 0);
  EXPECT_EQ(f.Flags(), kStreamOpen | kStreamReadable);
  char b[8] = {};
  EXPECT_EQ(f.Read(b, 2), 2);
  // The result is the position the stream is really at, not the one asked for.
  EXPECT_EQ(f.Seek(0), 2);  // a sequential stream does not move back
  writer.join();
  EXPECT_EQ(f.Read(b, 8), 4);
  EXPECT_EQ(std::string(b, 4), "cdef");

  // The same name as a regular file still seeks.
  std::string plain = Make("plain", "abcdef");
  // The stream is still open on the fifo here; the flags must follow the new file and keep nothing
  // of the old one.
  ASSERT_EQ(f.Open(plain.c_str(), sFileStream::kRandomRead), 0);
  EXPECT_EQ(f.Flags(), kStreamOpen | kStreamReadable | kStreamRandomAccess);
  EXPECT_EQ(f.Control(kControlLength), 6);
}

TEST_F(FileStreamTest, ReadWriteFileWithAWindow) {
  std::string path = Make("rw", std::string(100, '.'));
  sFileStream f;
  ASSERT_EQ(f.Open(path.c_str(), sFileStream::kRandomReadWrite), 0);
  EXPECT_EQ(f.Flags() & kStreamReadWriteFile, kStreamReadWriteFile);
  // A window of 16 bytes is far smaller than the file, so the seeks to 10, 50 and the end each
  // leave it.
  ASSERT_EQ(f.SetBufferSize(16), 1);
  f.Seek(10);
  EXPECT_EQ(WriteChars(f, "ten"), 1);
  f.Seek(50);
  EXPECT_EQ(ReadU8(f), uint32_t{'.'});
  // The read of one byte moved the position to 51, so "ABCD" lands on 51 to 54. A buffer filled by
  // that read must not shift the write.
  EXPECT_EQ(Write32BE(f, 0x41424344), 1);
  EXPECT_EQ(f.Control(kControlOutputDone), 0);  // a read-write file never says done
  f.SeekFromEnd(0);
  EXPECT_EQ(WriteChars(f, "tail"), 1);
  EXPECT_EQ(f.Control(kControlLength), 104);
  f.Seek(11);
  EXPECT_EQ(ReadU16BE(f), 0x656Eu);  // "en", through the window
  EXPECT_EQ(f.Close(), 0);
  std::string expected(100, '.');
  // Each replacement is as long as what it covers, so the first 100 bytes keep their length and
  // "tail" follows them.
  expected.replace(10, 3, "ten");
  expected.replace(51, 4, "ABCD");
  EXPECT_EQ(Content(path), expected + "tail");
}

TEST_F(FileStreamTest, UpdateFlagOnlyForReadWriteFiles) {
  std::string path = Make("update", "x");
  sFileStream f;
  ASSERT_EQ(f.Open(path.c_str(), sFileStream::kRandomRead), 0);
  // The call returns the former setting: 0 here, where the flag does not take, and 1 further down,
  // where it is switched off again.
  EXPECT_EQ(f.Control(kControlSetUpdate, nullptr, 1), 0);
  EXPECT_EQ(f.Control(kControlUpdate), 0);
  ASSERT_EQ(f.Open(path.c_str(), sFileStream::kRandomReadWrite), 0);  // closes, reopens
  EXPECT_EQ(f.Control(kControlSetUpdate, nullptr, 1), 0);
  EXPECT_EQ(f.Control(kControlUpdate), 1);
  EXPECT_EQ(f.Control(kControlSetUpdate, nullptr, 0), 1);
  EXPECT_EQ(f.Control(kControlUpdate), 0);
  // Set once more, so that the reopen has something to clear.
  f.Control(kControlSetUpdate, nullptr, 1);
  ASSERT_EQ(f.Open(path.c_str(), sFileStream::kRandomReadWrite), 0);
  EXPECT_EQ(f.Control(kControlUpdate), 0);  // cleared by the open
}

}  // namespace
