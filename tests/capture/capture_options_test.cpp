// varnelle-capture's command line: what it accepts and the one line it says otherwise.
#include "tools/capture/capture_options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace {

// Cuts the line at single spaces, with no quoting, so an argument here cannot hold a space. An
// empty line gives no arguments; two spaces in a row would give an empty one between them.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> args;
  size_t start = 0;
  while (start < line.size()) {
    size_t space = line.find(' ', start);
    // The last word has no space after it. Taking the line's size as the cut makes substr run to
    // the end, and start then lands past the end and stops the loop.
    if (space == std::string::npos) space = line.size();
    args.push_back(line.substr(start, space - start));
    start = space + 1;
  }
  return args;
}

// The complaint is the whole message expected from the parser, compared by equality, so a change
// of wording there must be made here too.
struct sWrongLine {
  const char* line;
  const char* complaint;
};

// What a failure says the case was.
void PrintTo(const sWrongLine& wrong, std::ostream* out) { *out << '"' << wrong.line << '"'; }

// The case's name: the words of its line joined by '_', the one test names can hold.
std::string WrongLineName(const testing::TestParamInfo<sWrongLine>& info) {
  // Each run of other characters becomes one '_', and none is put at the front: "--at 1000,x --out
  // d" gives at_1000_x_out_d. GoogleTest wants names unique within a suite, so two lines that
  // differ only in punctuation cannot both be listed.
  std::string name;
  for (const char* c = info.param.line; *c; c++) {
    // isalnum is undefined for negative values, which a plain char may hold, hence the cast.
    if (std::isalnum(static_cast<unsigned char>(*c)))
      name += *c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  // Runs are already joined, so at most one '_' can stand at the end.
  if (!name.empty() && name.back() == '_') name.pop_back();
  // The empty line leaves no characters, and GoogleTest accepts no empty name.
  return name.empty() ? std::string("Nothing") : name;
}

class WrongLines : public testing::TestWithParam<sWrongLine> {};

// The parser returns its complaint as text, empty when the line is accepted. What a refused line
// leaves in the options is not checked.
TEST_P(WrongLines, AreRefusedWithOneLine) {
  sCaptureOptions options;
  EXPECT_EQ(ParseCaptureOptions(Split(GetParam().line), options), GetParam().complaint);
}

// Some lines break more than one rule, so they also fix which complaint wins: the empty line lacks
// both times and an output, and is told about the times. Values such as 60x, 2e3 and 2.5 check
// that a number is not read only up to its first odd character. The range 0 to 999999 ms at 1000
// frames per second asks for about a million frames, over the limit of 100000.
INSTANTIATE_TEST_SUITE_P(
    Lines, WrongLines,
    testing::Values(
        sWrongLine{"", "give either --at or --from and --to"},
        sWrongLine{"--out x", "give either --at or --from and --to"},
        sWrongLine{"--at 1000 --from 0 --to 5 --out x", "give either --at or --from and --to"},
        sWrongLine{"--from 10 --out x", "--from and --to go together"},
        sWrongLine{"--from 10 --to 10 --out x", "--to must come after --from"},
        sWrongLine{"--at 1000", "give --out DIR, or --raw"},
        sWrongLine{"--at 1000,x --out d",
                   "--at takes show times in milliseconds, 0 to 999999, separated by commas"},
        sWrongLine{"--at 1000, --out d",
                   "--at takes show times in milliseconds, 0 to 999999, separated by commas"},
        sWrongLine{"--at -5 --out d",
                   "--at takes show times in milliseconds, 0 to 999999, separated by commas"},
        sWrongLine{"--at 1000000 --out d",
                   "--at takes show times in milliseconds, 0 to 999999, separated by commas"},
        sWrongLine{"--from 0 --to 2e3 --out d",
                   "--to takes a show time in milliseconds, 0 to 999999"},
        sWrongLine{"--at 1 --out d --fps 0",
                   "--fps takes a number of frames per second from 1 to 1000"},
        sWrongLine{"--at 1 --out d --fps 60x",
                   "--fps takes a number of frames per second from 1 to 1000"},
        sWrongLine{"--from 0 --to 999999 --fps 1000 --raw", "more than 100000 frames asked for"},
        sWrongLine{"--at 1 --out", "--out needs a value"},
        sWrongLine{"--at 1 --raw --verbose", "unknown option --verbose"},
        sWrongLine{"frames --at 1 --raw", "unknown option frames"},
        sWrongLine{"--video v.mp4 --raw",
                   "--video makes a file of its own: leave out --raw and --out"},
        sWrongLine{"--video v.mp4 --out d",
                   "--video makes a file of its own: leave out --raw and --out"},
        sWrongLine{"--video v.mp4 --at 1000",
                   "--video records a sequence: --from and --to, or neither for the whole show"},
        sWrongLine{"--video v.mp4 --to 5000", "--from and --to go together"},
        sWrongLine{"--video v.mp4 --scale 0", "--scale takes a whole number from 1 to 8"},
        sWrongLine{"--video v.mp4 --scale 2.5", "--scale takes a whole number from 1 to 8"},
        sWrongLine{"--video v.mp4 --scale 10", "--scale takes a whole number from 1 to 8"},
        sWrongLine{"--from 0 --to 10 --raw --scale 2", "--scale goes with --video"},
        sWrongLine{"--video", "--video needs a value"}),
    WrongLineName);

// Four times go in and three come out, since 1000 is given twice. With --at alone, from stays -1,
// the mark of no range.
TEST(CaptureOptions, StillsAreSortedOnceEach) {
  sCaptureOptions o;
  ASSERT_EQ(ParseCaptureOptions(Split("--at 6000,1000,2500,1000 --out shots --fps 30"), o), "");
  EXPECT_EQ(o.at, (std::vector<int64_t>{1000, 2500, 6000}));
  EXPECT_EQ(o.out, "shots");
  EXPECT_EQ(o.fps, 30);
  EXPECT_EQ(o.from, -1);
  EXPECT_FALSE(o.raw);
}

// Raw output lifts the need for --out, which stays empty. No --fps is given, so the 60 is the
// default.
TEST(CaptureOptions, ASequenceMayGoRawWithoutAFolder) {
  sCaptureOptions o;
  ASSERT_EQ(ParseCaptureOptions(Split("--raw --from 0 --to 36000 --data build/run"), o), "");
  EXPECT_TRUE(o.raw);
  EXPECT_EQ(o.from, 0);
  EXPECT_EQ(o.to, 36000);
  EXPECT_EQ(o.fps, 60);
  EXPECT_EQ(o.data, "build/run");
  EXPECT_TRUE(o.out.empty());
}

// Without a range the parser itself fills in 0 to 36000 ms, so later code need not treat the whole
// show apart. The second line leaves out --scale and gets 1.
TEST(CaptureOptions, AVideoIsOfTheWholeShowUnlessARangeIsGiven) {
  sCaptureOptions whole;
  ASSERT_EQ(ParseCaptureOptions(Split("--video show.mp4 --scale 2"), whole), "");
  EXPECT_EQ(whole.video, "show.mp4");
  EXPECT_EQ(whole.scale, 2);
  EXPECT_EQ(whole.from, 0);
  EXPECT_EQ(whole.to, 36000);
  EXPECT_FALSE(whole.raw);
  sCaptureOptions part;
  ASSERT_EQ(ParseCaptureOptions(Split("--video part.mkv --from 2000 --to 9000 --fps 30"), part),
            "");
  EXPECT_EQ(part.from, 2000);
  EXPECT_EQ(part.to, 9000);
  EXPECT_EQ(part.fps, 30);
  EXPECT_EQ(part.scale, 1);
}

// The unknown option stands before --help, so the parser must not let it win by being met first.
TEST(CaptureOptions, HelpIsAnsweredWhateverElseTheLineHolds) {
  sCaptureOptions o;
  EXPECT_EQ(ParseCaptureOptions(Split("--bogus --help"), o), "");
  EXPECT_TRUE(o.help);
}

}  // namespace
