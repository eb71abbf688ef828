// The pack file: loading the directory, finding members, reading them through the shared
// handle, and refusing packs that are not whole.
#include <cstring>

#include "tests/common/thread_end.h"
#include "tests/file/file_fixture.h"

namespace {

// Builds pack bytes by hand, including ones the writer would never make.
struct PackBytes {
  std::vector<uint8_t> bytes;
  // Takes exactly four characters and adds no terminator.
  PackBytes& Tag(const char* tag) {
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(tag[i]));
    return *this;
  }
  // Lowest byte first, as the pack stores its numbers: Word(3) appends 3, 0, 0, 0.
  PackBytes& Word(uint32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  // The name goes in as given, without folding or a length check, so tests can store what
  // EncodePack refuses. Leaving out the terminator makes a name that runs into whatever follows.
  PackBytes& Name(const std::string& name, bool terminated = true) {
    bytes.insert(bytes.end(), name.begin(), name.end());
    if (terminated) bytes.push_back(0);
    return *this;
  }
  // Makes 16 bytes with the entry count in the last four. Entries follow from byte 16, each a
  // length word, an offset word and a terminated name, and the tag "pack" closes the directory. A
  // negative count keeps its bit pattern.
  PackBytes& Header(int32_t count) { return Tag("PACK").Word(0).Word(0).Word(uint32_t(count)); }
};

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// Goes through sFile like any caller, so it reads a member in pack mode and a disk file otherwise.
// Asking for more than is there doesn't fail, so callers pass the exact length.
std::vector<uint8_t> ReadMember(const char* name, int count) {
  sFile file;
  file.Open(name, 1);
  std::vector<uint8_t> got(count);
  file.Read(got.data(), count);
  file.Close();
  return got;
}

using PackMode = FileTest;

// Checks the directory against the members given, then opens each one. The empty member must keep
// its place in the directory, with length 0, without upsetting those after it.
TEST_F(PackMode, WriterAndReaderAgreeOnEveryMember) {
  std::vector<assetkit::sPackMember> members = {
      {"kv/k19_back.scl", Text("background picture")},
      {"kv/k19_env.scl", Text("environment")},
      {"kv/empty", {}},
      {"x", Text("last")},
  };
  std::string path = Write("k19.dat", assetkit::EncodePack(members));
  OpenPackFile(path.c_str());
  ASSERT_TRUE(PackActive);
  ASSERT_EQ(PackEntryCount, 4);
  for (size_t i = 0; i < members.size(); i++) {
    EXPECT_STREQ(PackDirectory[i].name, members[i].name.c_str());
    EXPECT_EQ(PackDirectory[i].length, members[i].bytes.size());
    sFile file;
    file.Open(members[i].name.c_str(), 1);
    EXPECT_EQ(file.inPack, 1);
    // Members have no handle of their own: they use the pack's, and base is where the member's
    // first byte lies in the pack.
    EXPECT_EQ(file.handle, PackFile.handle);
    EXPECT_EQ(file.base, PackDirectory[i].offset);
    EXPECT_EQ(file.length, members[i].bytes.size());
    std::vector<uint8_t> got(members[i].bytes.size());
    // An empty vector may have a null data pointer, so the read is left out for the empty member.
    if (!got.empty()) file.Read(got.data(), int32_t(got.size()));
    EXPECT_EQ(got, members[i].bytes) << members[i].name;
    file.Close();
  }
  // Closing members never closes the pack's shared handle.
  EXPECT_EQ(ReadMember("x", 4), Text("last"));
}

// The writer folds both case and backslashes, but Open folds case alone. "KV\K19_Back.SCL" is thus
// stored as "kv/k19_back.scl" and found in any case, while asking for it with a backslash fails.
TEST_F(PackMode, NamesAreFoundWithoutRegardToCaseButWithForwardSlashes) {
  std::string path =
      Write("k19.dat",
            assetkit::EncodePack({{"KV\\K19_Back.SCL", Text("back")}, {"kv/other", Text("othr")}}));
  OpenPackFile(path.c_str());
  EXPECT_STREQ(PackDirectory[0].name, "kv/k19_back.scl");
  for (const char* name : {"kv/k19_back.scl", "KV/K19_BACK.SCL", "Kv/k19_bAcK.scl"})
    EXPECT_EQ(ReadMember(name, 4), Text("back")) << name;
  // Besides the backslash, a name one character short and one with a trailing space must fail, so
  // the whole name has to match and not just its beginning.
  for (const char* name : {"kv\\k19_back.scl", "kv/k19_back.sc", "kv/k19_back.scl "}) {
    // A failed Open ends its thread, so each attempt needs one of its own for the loop to go on.
    sThreadEnd end = ThreadEndOf([&] { sFile().Open(name, 1); });
    EXPECT_EQ(end.exitCode, kFatalExitCode) << name;
    EXPECT_EQ(end.pending, FatalText("sFile::Open() could not open file")) << name;
  }
}

// Positions count from the member's start, not the pack's: Seek(10) in "a" gives its byte 10
// although the header and directory lie before it.
TEST_F(PackMode, MembersReadFromTheirOffsetAndRunOnPastTheirEnd) {
  std::vector<uint8_t> first(16), second(16);
  // The values 0 to 15 and 100 to 115 don't overlap, so each byte read tells which member it came
  // from.
  for (int i = 0; i < 16; i++) first[i] = uint8_t(i), second[i] = uint8_t(100 + i);
  std::string path = Write("p.dat", assetkit::EncodePack({{"a", first}, {"b", second}}));
  OpenPackFile(path.c_str());
  sFile file;
  file.Open("a", 1);
  uint8_t b = 0;
  file.Read(&b, 1);
  EXPECT_EQ(b, 0);
  file.Seek(10);
  EXPECT_EQ(file.position, 10);
  file.Read(&b, 1);
  EXPECT_EQ(b, 10);
  // Nothing stops a read at the member's end: "b" follows "a" in this pack.
  file.Seek(15);
  // Position 15 is the last byte of "a", so three bytes give 15 and then 100 and 101 from "b".
  // Callers must keep to the member's length themselves.
  uint8_t run[3];
  file.Read(run, 3);
  EXPECT_EQ(std::vector<uint8_t>(run, run + 3), (std::vector<uint8_t>{15, 100, 101}));
  file.Close();
}

// Built by hand because EncodePack refuses two names that fold to the same one. The data differ,
// so the bytes read show which entry was taken.
TEST_F(PackMode, TheFirstOfTwoEntriesWithTheSameFoldedNameWins) {
  PackBytes p;
  p.Header(2).Word(3).Word(0).Name("Same").Word(3).Word(0).Name("sAME").Tag("pack");
  // The data's place is known only once the directory is complete, so both offsets are written as
  // 0 and patched below. Here it is 16 for the header, twice 13 for the entries and 4 for the
  // closing tag, which makes 46.
  size_t firstAt = p.bytes.size();
  p.bytes.insert(p.bytes.end(), {'o', 'n', 'e', 't', 'w', 'o'});
  // The first entry's offset word lies at byte 20, behind the 16-byte header and the length word.
  for (int i = 0; i < 4; i++) p.bytes[20 + i] = uint8_t(firstAt >> (8 * i));
  // Header, then the first entry's two words and its 5-byte name, then the second entry's length
  // word: 33.
  size_t secondOffsetField = 16 + 4 + 4 + 5 + 4;
  for (int i = 0; i < 4; i++) p.bytes[secondOffsetField + i] = uint8_t((firstAt + 3) >> (8 * i));
  OpenPackFile(Write("p.dat", p.bytes).c_str());
  // Makes sure that the second entry really points at "two", at 49; otherwise reading "one" would
  // prove nothing about which entry wins.
  EXPECT_EQ(PackDirectory[1].offset, int32_t(firstAt + 3));
  EXPECT_EQ(ReadMember("same", 3), Text("one"));
}

// The reader stores 63 characters but must consume all 70 and the terminator, or the next entry
// would be read from the middle of the name.
TEST_F(PackMode, ALongNameIsCutTo63CharactersAndFoundOnlySo) {
  std::string longName(70, 'L');
  PackBytes p;
  p.Header(2).Word(2).Word(0).Name(longName).Word(2).Word(0).Name("next").Tag("pack");
  int32_t at = int32_t(p.bytes.size());
  p.bytes.insert(p.bytes.end(), {'o', 'k'});
  // Patches the first entry alone; "next" keeps offset 0 because its data is not read.
  for (int i = 0; i < 4; i++) p.bytes[20 + i] = uint8_t(at >> (8 * i));
  OpenPackFile(Write("p.dat", p.bytes).c_str());
  ASSERT_TRUE(PackActive);
  EXPECT_EQ(std::string(PackDirectory[0].name), std::string(63, 'l'));
  EXPECT_STREQ(PackDirectory[1].name, "next");  // the rest of the long name was skipped
  EXPECT_EQ(ReadMember(std::string(63, 'l').c_str(), 2), Text("ok"));
  // Open doesn't cut the name it is asked for, so all 70 characters fail to match the 63 stored.
  sThreadEnd end = ThreadEndOf([&] { sFile().Open(longName.c_str(), 1); });
  EXPECT_EQ(end.pending, FatalText("sFile::Open() could not open file"));
}

// The header alone is enough: with a count of 0 no closing tag is needed. Pack mode stays off, so
// the path is opened on disk.
TEST_F(PackMode, AnEmptyPackLeavesTheDiskInView) {
  std::string loose = Write("loose", "disk");
  OpenPackFile(Write("p.dat", PackBytes().Header(0).bytes).c_str());
  EXPECT_FALSE(PackActive);
  EXPECT_EQ(PackEntryCount, 0);
  EXPECT_EQ(ReadMember(loose.c_str(), 4), Text("disk"));
}

// With one member present, names are looked up in the directory alone, so even the full path of an
// existing file is not found.
TEST_F(PackMode, LooseFilesAreNoLongerSeenAndNothingOpensForWriting) {
  std::string loose = Write("loose", "disk");
  OpenPackFile(Write("p.dat", assetkit::EncodePack({{"member", Text("m")}})).c_str());
  sThreadEnd end = ThreadEndOf([&] { sFile().Open(loose.c_str(), 1); });
  EXPECT_EQ(end.exitCode, kFatalExitCode);
  EXPECT_EQ(end.pending, FatalText("sFile::Open() could not open file"));
  // The member exists, so it is the mode that is refused. Mode 3 gives this message too, not the
  // one about illegal locking that it gives outside pack mode, so the pack's check comes first.
  end = ThreadEndOf([&] { sFile().Open("member", 2); });
  EXPECT_EQ(end.pending, FatalText("sFile::Open() packfile can only be read"));
  end = ThreadEndOf([&] { sFile().Open("member", 3); });
  EXPECT_EQ(end.pending, FatalText("sFile::Open() packfile can only be read"));
}

struct BadPack {
  // Empty for the generated cuts, which are named by their size instead.
  const char* label;
  std::vector<uint8_t> bytes;
  const char* message;
};

// The message tells how far loading got: "Illegal Packfile" for a header that is short, has the
// wrong tag or a negative count, and "Illegal Fastfile" for a directory that doesn't end in
// "pack".
std::vector<BadPack> BadPacks() {
  // Its 3 data bytes come last, so size minus 3 is the end of the closing tag. Cuts within the
  // data are left out of the cases, as the directory is still whole there.
  std::vector<uint8_t> good = assetkit::EncodePack({{"kv/a.scl", Text("abc")}});
  std::vector<BadPack> cases = {
      {"empty", {}, "Illegal Packfile"},
      {"wrongMagic", PackBytes().Tag("PACX").Word(0).Word(0).Word(1).bytes, "Illegal Packfile"},
      {"lowerCaseMagic", PackBytes().Tag("pack").Word(0).Word(0).Word(0).bytes, "Illegal Packfile"},
      {"negativeCount", PackBytes().Header(-1).Tag("pack").bytes, "Illegal Packfile"},
      {"mostNegativeCount", PackBytes().Header(INT32_MIN).bytes, "Illegal Packfile"},
      {"wrongTrailer", PackBytes().Header(1).Word(0).Word(0).Name("a").Tag("PACK").bytes,
       "Illegal Fastfile"},
      {"noTrailer", PackBytes().Header(1).Word(0).Word(0).Name("a").bytes, "Illegal Fastfile"},
      {"countTooLarge", PackBytes().Header(2).Word(0).Word(0).Name("a").Tag("pack").bytes,
       "Illegal Fastfile"},
      {"hugeCount", PackBytes().Header(INT32_MAX).Word(0).Word(0).Name("a").Tag("pack").bytes,
       "Illegal Fastfile"},
      // A name that runs to the end of the file with no terminator.
      {"unterminatedName",
       PackBytes().Header(1).Word(0).Word(0).Name(std::string(64, 'n'), false).bytes,
       "Illegal Fastfile"},
  };
  // Every cut of a good pack before the end of its trailer; a header cut short is no pack of
  // 0 entries.
  for (size_t n = 0; n < good.size() - 3; n++)
    cases.push_back({"", std::vector<uint8_t>(good.begin(), good.begin() + n),
                     n < 16 ? "Illegal Packfile" : "Illegal Fastfile"});
  return cases;
}

class BadPackFiles : public FileTest, public testing::WithParamInterface<BadPack> {};

// PackActive is read after the loading thread has ended, so it shows the state a refused pack
// leaves behind for the rest of the program.
TEST_P(BadPackFiles, AreRefusedWithTheirMessageAndLeavePackModeOff) {
  const BadPack& c = GetParam();
  std::string path = Write("bad.dat", c.bytes);
  sThreadEnd end = ThreadEndOf([&] { OpenPackFile(path.c_str()); });
  EXPECT_EQ(end.exitCode, kFatalExitCode);
  EXPECT_EQ(end.pending, FatalText(c.message));
  EXPECT_FALSE(PackActive);
}

// Test names must be unique. Each cut has a different size, and the labelled "empty" case stays
// apart from "cutAt0" although both hold no bytes.
INSTANTIATE_TEST_SUITE_P(Packs, BadPackFiles, testing::ValuesIn(BadPacks()), [](const auto& info) {
  const BadPack& c = info.param;
  return *c.label ? std::string(c.label) : "cutAt" + std::to_string(c.bytes.size());
});

// The path is made but no file is written there. The message is the one sFile::Open gives for any
// missing file.
TEST_F(PackMode, AMissingPackFileCannotBeOpened) {
  std::string path = Path("k19.dat");
  sThreadEnd end = ThreadEndOf([&] { OpenPackFile(path.c_str()); });
  EXPECT_EQ(end.exitCode, kFatalExitCode);
  EXPECT_EQ(end.pending, FatalText("sFile::Open() could not open file"));
}

}  // namespace
