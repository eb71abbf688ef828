// The pack writer: its refusals, and mkpack on the command line.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/common/run_program.h"
#include "tests/file/file_fixture.h"

namespace {

using PackWriter = FileTest;

// The writer refuses names that the reader would cut, stop short in or find under another entry:
// an empty name, one of 64 characters, one with a zero byte inside, and two that become equal once
// case and slashes are folded.
TEST_F(PackWriter, RefusesWhatTheReaderCouldNotFind) {
  const std::vector<std::vector<assetkit::sPackMember>> refused = {
      {{"", {1}}},
      {{std::string(64, 'n'), {1}}},
      {{std::string("a\0b", 3), {1}}},
      {{"kv/A.scl", {1}}, {"KV\\a.SCL", {2}}},  // the same name once folded
  };
  // The last member's name is printed on failure; in the set of two it is the one that collides
  // with the first.
  for (const auto& members : refused)
    EXPECT_THROW(assetkit::EncodePack(members), assetkit::sError) << members.back().name;
  // 63 characters is the longest name accepted, which matches what the reader keeps of a name. A
  // pack without members is valid too.
  EXPECT_NO_THROW(assetkit::EncodePack({{std::string(63, 'n'), {1}}}));
  EXPECT_NO_THROW(assetkit::EncodePack({}));
}

struct ToolRun {
  int status;
  std::string out, err;
};

class Mkpack : public FileTest {
 protected:
  // Puts the tool's path in front of the arguments, sends both streams to files in the scratch
  // folder and reads them back. Later calls use the same two files, but each result holds its own
  // copies, so an earlier ToolRun stays valid.
  ToolRun Mk(std::vector<std::string> arguments) {
    std::string out = Path("stdout"), err = Path("stderr");
    arguments.insert(arguments.begin(), MKPACK);
    const int status = RunProgram(arguments, {.out = out, .err = err});
    return {status, Slurp(out), Slurp(err)};
  }
  // Yields an empty string when the file can't be opened, so missing output looks the same as no
  // output.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Counts newline characters, so a message without a final newline would count as 0 lines.
  static int Lines(const std::string& text) {
    return int(std::count(text.begin(), text.end(), '\n'));
  }
};

// Each argument is a member name, an equals sign and the file to take. "Kv/Second" is looked up as
// "kv/second" to show that names given on the command line are folded like those of EncodePack.
TEST_F(Mkpack, PacksNamedFilesThatTheFrameworkReads) {
  std::string a = Write("a.bin", "first member");
  std::string b = Write("b.bin", "second");
  std::string pack = Path("k19.dat");
  ToolRun run = Mk({pack, "kv/k19_back.scl=" + a, "Kv/Second=" + b});
  // Stops here with the tool's own message, since opening a pack that was not made would end the
  // program.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  OpenPackFile(pack.c_str());
  ASSERT_EQ(PackEntryCount, 2);
  for (auto [name, text] :
       {std::pair{"kv/k19_back.scl", "first member"}, {"kv/second", "second"}}) {
    sFile file;
    file.Open(name, 1);
    std::string got(std::strlen(text), '\0');
    file.Read(got.data(), int32_t(got.size()));
    EXPECT_EQ(got, text);
  }
}

// Members larger than the pieces they are copied in come out as the whole-image writer makes
// them, byte for byte.
TEST_F(Mkpack, CopiesEachFileWholeInPieces) {
  std::vector<uint8_t> big(200000);
  // i * 7 alone repeats every 256 bytes, so a piece copied from the wrong multiple of 256 would go
  // unnoticed. The i / 251 term breaks that: byte 0 is 0, but byte 256 is 1792 + 1, which is 1
  // modulo 256.
  for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i * 7 + i / 251);
  const std::string a = Write("big.bin", big), b = Write("small.bin", "small");
  const std::string pack = Path("k19.dat");
  // The 5-byte member between the large ones makes the last one start at an uneven offset, and
  // naming the same file twice checks that it is read from its start again.
  ToolRun run = Mk({pack, "kv/big=" + a, "small=" + b, "again=" + a});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<uint8_t> small = {'s', 'm', 'a', 'l', 'l'};
  const std::vector<uint8_t> expected =
      assetkit::EncodePack({{"kv/big", big}, {"small", small}, {"again", big}});
  EXPECT_EQ(assetkit::ReadFileBytes(pack), expected);
}

// What no pack can hold is refused at once, before anything is read or written: a device that
// never ends, a pipe (which would hold the tool until someone writes to it), a folder, and a
// file (sparse here, so that it takes no room) that would take the pack past 2 GiB.
TEST_F(Mkpack, RefusesWhatIsNoFileOrTooLargeAtOnce) {
  const std::string sparse = Path("sparse.bin");
  { std::ofstream(sparse) << ""; }
  // The width is widened before the shift because 3 GiB doesn't fit in an int. This file is too
  // large by itself.
  std::filesystem::resize_file(sparse, uint64_t(3) << 30);
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string half = Path("half.bin");
  { std::ofstream(half) << ""; }
  // One file of 1 GiB fits, but two make 2 GiB before the header and directory are added. The
  // refusal must therefore name "b", the member that crosses the limit.
  std::filesystem::resize_file(half, uint64_t(1) << 30);
  const std::string out = Path("out.dat");
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{out, "a=/dev/zero"}, "it is a character device, not a regular file"},
      {{out, "a=" + fifo}, "it is a pipe, not a regular file"},
      {{out, "a=" + folder.string()}, "it is a folder, not a regular file"},
      {{out, "a=" + sparse}, "pack file would exceed 2 GiB with member \"a\""},
      {{out, "a=" + half, "b=" + half}, "pack file would exceed 2 GiB with member \"b\""},
  };
  for (const auto& [arguments, reason] : cases) {
    ToolRun run = Mk(arguments);
    EXPECT_EQ(run.status, 1) << CommandLine(arguments);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
  }
  // Checked once after the loop: since all cases name the same output, one that created it would
  // show here.
  EXPECT_FALSE(std::filesystem::exists(out));
  std::filesystem::remove(sparse);
  std::filesystem::remove(half);
}

// Status 2 means the command line itself is malformed; status 1 means it could be understood but
// its names or files can't be packed. Help is no error and goes to standard output.
TEST_F(Mkpack, AnswersHelpAndRefusesBadCommandLines) {
  ToolRun help = Mk({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: mkpack"), std::string::npos);

  std::string file = Write("f", "x");
  std::string out = Path("out.dat");
  // "a" and "A" name the same member once folded, and 64 characters are one too many; both are
  // well-formed arguments, so they give 1. An empty name or an empty path beside the equals sign
  // gives 2.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"-x"}, 2},
      {{"--verbose", out, "a=" + file}, 2},
      {{}, 2},
      {{out}, 2},
      {{out, "nameonly"}, 2},
      {{out, "=" + file}, 2},
      {{out, "a="}, 2},
      {{out, "a=" + Path("missing")}, 1},
      {{out, "a=" + file, "A=" + file}, 1},
      {{out, std::string(64, 'n') + "=" + file}, 1},
      {{Path("no/folder/out.dat"), "a=" + file}, 1},
  };
  for (const auto& [arguments, status] : cases) {
    const std::string spelled = CommandLine(arguments);
    ToolRun run = Mk(arguments);
    EXPECT_EQ(run.status, status) << spelled;
    EXPECT_EQ(Lines(run.err), 1) << spelled << ": " << run.err;
    // Searching backwards from position 0 can match only at the start, so this demands the prefix
    // and not just its presence.
    EXPECT_EQ(run.err.rfind("mkpack: ", 0), 0u) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(out)) << "a refused command line wrote its output";
}

}  // namespace
