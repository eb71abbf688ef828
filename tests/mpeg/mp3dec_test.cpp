// mp3dec as its users run it: options, WAV and raw output, floats, standard input and output,
// --info, and the errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "encoded_fixtures.h"
#include "mpeg_choices.h"
#include "tests/common/run_program.h"
#include "tools/bytekit/bytekit.h"

namespace {

namespace fs = std::filesystem;

// Runs the mp3dec program as a child process and compares its output, exit status and error text
// with what the library gives when called directly. Each test gets its own scratch folder: SetUp
// creates it, Path() names files in it, and TearDown deletes it with all it holds. Run() starts
// the program and collects its errors for Stderr(), while Library() decodes the same fixture in
// this process as the expected result. Tests that need a prefix program, a process id or a reader
// in the background start mp3dec by other means.
struct Mp3dec : ::testing::Test {
  fs::path folder;
  std::string fixture = std::string(VARNELLE_SOURCE_DIR) + "/tests/mpeg/fixtures/tone44-stereo.mp3";

  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    folder = fs::temp_directory_path() / ("mp3dec-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string Path(const char* name) const { return (folder / name).string(); }

  // Runs mp3dec with the arguments and standard streams given, its errors to a file; its exit
  // status.
  int Run(std::vector<std::string> arguments, sProgramIo io = {}) {
    arguments.insert(arguments.begin(), MP3DEC_PATH);
    // This replaces an err set by the caller, so Stderr() has one fixed place to read. Call
    // Stderr() before the next Run(), which uses the same file.
    io.err = Path("stderr");
    return RunProgram(arguments, io);
  }
  std::string Stderr() const {
    const std::vector<uint8_t> bytes = ReadFileBytes(Path("stderr"));
    return std::string(bytes.begin(), bytes.end());
  }

  // What the library gives with the choices mp3dec makes by default (strict: none of them).
  std::vector<uint8_t> Library(int pcm16, int downsample, int channels, bool random = true,
                               bool strict = false) {
    sCountingStream input(ReadFileBytes(fixture), random);
    sMpegStream mpeg;
    if (!strict) ChooseEverything(mpeg);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a vector.
    EXPECT_EQ(mpeg.Open(&input, nullptr, nullptr, pcm16, downsample, channels), 0);
    return ReadToEnd(mpeg);
  }
};

// The offset is not checked here, so the vector must hold at least at + 4 bytes; most callers
// assert the size of the file first.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return bytekit::GetLe32(&b[at]); }
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return bytekit::GetLe16(&b[at]); }

TEST_F(Mp3dec, HelpAndWrongOptions) {
  EXPECT_EQ(Run({"--help"}, {.out = Path("out")}), 0);
  const std::vector<uint8_t> help = ReadFileBytes(Path("out"));
  EXPECT_NE(std::string(help.begin(), help.end()).find("usage: mp3dec"), std::string::npos);
  // In order: an unknown option, a value out of range, a negative value, an option without its
  // value, one file name too few and one too many.
  const std::vector<std::vector<std::string>> wrongs = {{"--bogus", "a", "b"},
                                                        {"--downsample", "3", "a", "b"},
                                                        {"--channels", "-1", "a", "b"},
                                                        {"--channels"},
                                                        {"onlyone"},
                                                        {"a", "b", "c"}};
  for (const std::vector<std::string>& wrong : wrongs) {
    // Status 2 means a wrong command line; files that cannot be used give 1 in the tests further
    // down.
    EXPECT_EQ(Run(wrong), 2) << CommandLine(wrong);
    const std::string text = Stderr();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << CommandLine(wrong) << ": " << text;
  }
}

TEST_F(Mp3dec, WritesAWaveFileOfTheDecodedSamples) {
  ASSERT_EQ(Run({fixture, Path("out.wav")}), 0) << Stderr();
  const std::vector<uint8_t> wav = ReadFileBytes(Path("out.wav"));
  const std::vector<uint8_t> pcm = Library(kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream);
  // The header is 44 bytes: 12 for RIFF and WAVE, 24 for the fmt chunk, 8 for the head of the data
  // chunk. This must be an ASSERT, as the reads below rely on the size.
  ASSERT_EQ(wav.size(), 44 + pcm.size());
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 plus the samples.
  EXPECT_EQ(Le32(wav, 4), 36 + pcm.size());
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  // The fmt fields follow by offset: format tag at 20 (1 is integer PCM), channels at 22, rate at
  // 24, bytes per second at 28, bits per sample at 34.
  EXPECT_EQ(Le16(wav, 20), 1u);
  EXPECT_EQ(Le16(wav, 22), 2u);
  EXPECT_EQ(Le32(wav, 24), 44100u);
  // Two channels of two bytes make 4 bytes per sample time, so 176400 bytes per second.
  EXPECT_EQ(Le32(wav, 28), 44100u * 4);
  EXPECT_EQ(Le16(wav, 34), 16u);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(Le32(wav, 40), pcm.size());
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44));
}

TEST_F(Mp3dec, RawFloatsAtLowerRateAndChannels) {
  ASSERT_EQ(
      Run({"--raw", "--float", "--downsample", "1", "--channels", "1", fixture, Path("out.raw")}),
      0)
      << Stderr();
  const std::vector<float> got = AsFloats(ReadFileBytes(Path("out.raw")));
  const std::vector<float> expected =
      AsFloats(Library(kMpegFloat32, kMpegHalfRate, kMpegChannelsMono));
  ASSERT_EQ(got.size(), expected.size());
  // The library's floats are on the 16-bit scale and mp3dec writes them on a scale of one: 16384
  // from the library is 0.5 in the file. ASSERT stops at the first difference instead of reporting
  // thousands.
  for (size_t i = 0; i < got.size(); i++) ASSERT_FLOAT_EQ(got[i], expected[i] / 32768) << i;

  ASSERT_EQ(Run({"--float", fixture, Path("out.wav")}), 0) << Stderr();
  const std::vector<uint8_t> wav = ReadFileBytes(Path("out.wav"));
  // Without --raw the same float samples need another format tag, 3 instead of 1, and 32 bits per
  // sample, or a player would read them as integers.
  EXPECT_EQ(Le16(wav, 20), 3u) << "IEEE float";
  EXPECT_EQ(Le16(wav, 34), 32u);
}

TEST_F(Mp3dec, ReadsAPipeAndWritesToStandardOutput) {
  ASSERT_EQ(Run({"--raw", "-", "-"}, {.in = fixture, .out = Path("out.raw")}), 0) << Stderr();
  EXPECT_EQ(ReadFileBytes(Path("out.raw")),
            Library(kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream, false));
  // Here neither end helps: the length of standard input is not known beforehand, and a header
  // already sent down a pipe cannot be changed.
  ASSERT_EQ(Run({"-", "-"}, {.in = fixture, .out = Path("piped.wav"), .pipeOut = true}), 0)
      << Stderr();
  const std::vector<uint8_t> wav = ReadFileBytes(Path("piped.wav"));
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  // The size in the header is larger than the whole output, so a reader that trusts it does not
  // stop early.
  EXPECT_GT(Le32(wav, 40), wav.size()) << "from a pipe the size is unknown: read to the end";

  // A file into a pipe: the header cannot be rewritten, so it must be right from the start.
  ASSERT_EQ(Run({fixture, "-"}, {.out = Path("out.wav"), .pipeOut = true}), 0) << Stderr();
  // The input is a named file this time, so the exact sizes are expected although the output is
  // again a pipe.
  const std::vector<uint8_t> counted = ReadFileBytes(Path("out.wav"));
  const std::vector<uint8_t> pcm = Library(kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream);
  ASSERT_EQ(counted.size(), 44 + pcm.size());
  EXPECT_EQ(Le32(counted, 4), 36 + pcm.size());
  EXPECT_EQ(Le32(counted, 40), pcm.size());
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), counted.begin() + 44));
}

TEST_F(Mp3dec, InfoDescribesTheStream) {
  ASSERT_EQ(Run({"--strict", "--info", fixture}, {.out = Path("info")}), 0) << Stderr();
  const std::vector<uint8_t> info = ReadFileBytes(Path("info"));
  EXPECT_EQ(std::string(info.begin(), info.end()),
            "layer 3, MPEG-1, 44100 Hz, 2 channels, 128 kbps, about 2.0 s\n");
  // With --strict the length of a named file is only approximate, and on standard input none is
  // given; the rest of the line stays the same.
  ASSERT_EQ(Run({"--strict", "--info", "-"}, {.in = fixture, .out = Path("info")}), 0) << Stderr();
  const std::vector<uint8_t> piped = ReadFileBytes(Path("info"));
  EXPECT_EQ(std::string(piped.begin(), piped.end()),
            "layer 3, MPEG-1, 44100 Hz, 2 channels, 128 kbps, length unknown\n");

  // By default the whole stream is read: its exact length, and its CRCs.
  const std::string exact =
      "layer 3, MPEG-1, 44100 Hz, 2 channels, 128 kbps, 2.038 s (89856 samples), no tag, no CRC\n";
  // Since the default reads the stream to its end, a name and standard input must give the very
  // same line: 89856 samples / 44100 Hz = 2.038 s.
  for (const bool onStandardInput : {false, true}) {
    const sProgramIo io = {.in = onStandardInput ? fixture : "", .out = Path("info")};
    ASSERT_EQ(Run({"--info", onStandardInput ? "-" : fixture}, io), 0) << Stderr();
    const std::vector<uint8_t> text = ReadFileBytes(Path("info"));
    EXPECT_EQ(std::string(text.begin(), text.end()), exact)
        << (onStandardInput ? "standard input" : "named");
  }
}

// A name that cannot seek (a FIFO, /dev/stdin on a pipe) must not lose what a name of a plain
// file gives.
TEST_F(Mp3dec, AFifoOrAPipeByNameDecodesLikeTheFile) {
  const std::string tagged =
      std::string(VARNELLE_SOURCE_DIR) + "/tests/mpeg/fixtures/sweep44-vbr-crc.mp3";
  // The library's defaults seek on an input that says it can: the fault showed there first.
  for (const auto& [name, strict] : {std::pair{fixture, false}, {fixture, true}, {tagged, false}}) {
    const std::vector<std::string> choice =
        strict ? std::vector<std::string>{"--strict"} : std::vector<std::string>{};
    // Builds the command line for one input and output, with --strict when this round asks for it,
    // so that the direct, FIFO and /dev/stdin runs differ in nothing but the names.
    const auto raw = [&](const std::string& in, const std::string& out) {
      std::vector<std::string> arguments = {"--raw"};
      arguments.insert(arguments.end(), choice.begin(), choice.end());
      arguments.insert(arguments.end(), {in, out});
      return arguments;
    };
    SCOPED_TRACE(name + (strict ? " --strict" : ""));
    ASSERT_EQ(Run(raw(name, Path("direct.raw"))), 0) << Stderr();
    const std::vector<uint8_t> direct = ReadFileBytes(Path("direct.raw"));
    // A frame gives 1152 samples x 2 channels x 2 bytes = 4608 bytes. Asking for more than ten
    // frames keeps the comparisons below from passing on two outputs that are empty or nearly so.
    ASSERT_GT(direct.size(), 4608u * 10);
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    {
      std::vector<std::string> arguments = raw(Path("fifo"), Path("fifo.raw"));
      arguments.insert(arguments.begin(), MP3DEC_PATH);
      // The reader must be started first and left running, because opening a FIFO for writing
      // blocks until someone opens it for reading. Run() would wait for the program to end and
      // never get to the writing.
      sProgram reader(arguments, {.err = Path("stderr")});
      const std::vector<uint8_t> bytes = ReadFileBytes(name);
      // The stream is a temporary, closed at the end of this statement. That close is the end of
      // file mp3dec waits for; with a named stream still open, Wait() below would not return.
      std::ofstream(Path("fifo"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      ASSERT_EQ(reader.Wait(), 0) << Stderr();
    }
    EXPECT_EQ(ReadFileBytes(Path("fifo.raw")), direct) << "through a FIFO";
    // The next round makes a FIFO of the same name, and mkfifo fails if the name exists.
    fs::remove(Path("fifo"));
    ASSERT_EQ(Run(raw("/dev/stdin", Path("stdin.raw")), {.in = name, .pipeIn = true}), 0)
        << Stderr();
    EXPECT_EQ(ReadFileBytes(Path("stdin.raw")), direct) << "through /dev/stdin";
    // A WAV file written from a pipe gets its true size at the end.
    std::vector<std::string> toWav = choice;
    toWav.insert(toWav.end(), {"-", Path("piped.wav")});
    ASSERT_EQ(Run(toWav, {.in = name, .pipeIn = true}), 0) << Stderr();
    const std::vector<uint8_t> wav = ReadFileBytes(Path("piped.wav"));
    ASSERT_EQ(wav.size(), 44 + direct.size());
    // Compare the pipe to pipe case above: the input length is just as unknown here, but the
    // output is a plain file whose header can be rewritten.
    EXPECT_EQ(Le32(wav, 40), direct.size());
  }
}

TEST_F(Mp3dec, DefaultsAreGaplessAndStrictIsTheLibrary) {
  const std::string tagged =
      std::string(VARNELLE_SOURCE_DIR) + "/tests/mpeg/fixtures/sweep44-vbr-crc.mp3";
  struct sCase {
    const char* options;
    size_t bytes;  // as mpg123 --gapless, mpg123 --no-gapless, and the library's own defaults
  };
  // The numbers hang together: 24 blocks of 1152 are 27648 samples, and taking off the tag's delay
  // of 576 and padding of 612 leaves 26460, at 4 bytes each. With --strict two more blocks come
  // out than with --no-gapless.
  const sCase cases[] = {{"", 26460 * 4}, {"--no-gapless", 24 * 4608}, {"--strict", 26 * 4608}};
  for (const sCase& c : cases) {
    std::vector<std::string> arguments = {"--raw", tagged, Path("out.raw")};
    if (*c.options) arguments.insert(arguments.begin() + 1, c.options);
    ASSERT_EQ(Run(arguments), 0) << Stderr();
    EXPECT_EQ(ReadFileBytes(Path("out.raw")).size(), c.bytes) << c.options;
  }
  // The sample count and length reported must be those of the gapless output: 26460 / 44100 =
  // 0.600 s.
  ASSERT_EQ(Run({"--info", tagged}, {.out = Path("info")}), 0) << Stderr();
  const std::vector<uint8_t> info = ReadFileBytes(Path("info"));
  EXPECT_EQ(std::string(info.begin(), info.end()),
            "layer 3, MPEG-1, 44100 Hz, 2 channels, 128 kbps average, 0.600 s (26460 samples), "
            "Xing tag, LAME3.100 "
            "delay 576 padding 612, audio from byte 417, CRC in 25 frames, 0 failed\n");

  // Junk in front: the library refuses the file, mp3dec finds the first frame.
  std::vector<uint8_t> junk(215, 0);
  const std::vector<uint8_t> stream = ReadFileBytes(fixture);
  junk.insert(junk.end(), stream.begin(), stream.end());
  {
    std::FILE* f = std::fopen(Path("junk.mp3").c_str(), "wb");
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(Run({"--raw", Path("junk.mp3"), Path("junk.raw")}), 0) << Stderr();
  // The result is the same as for the file without junk, so the zeros in front add no samples of
  // their own.
  EXPECT_EQ(ReadFileBytes(Path("junk.raw")),
            Library(kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream));
  // With --strict the search for a first frame is off, and the same file is an error.
  EXPECT_EQ(Run({"--strict", "--raw", Path("junk.mp3"), Path("junk.raw")}), 1);
  EXPECT_NE(Stderr().find(Path("junk.mp3")), std::string::npos) << "the error names the file";
}

TEST_F(Mp3dec, ChannelsTwoKeepsTheStereoFramesOfAStreamThatStartsMono) {
  // This local hides the member of the same name: here folder is the source tree's fixtures, while
  // Path() still uses the scratch folder.
  const std::string folder = std::string(VARNELLE_SOURCE_DIR) + "/tests/mpeg/fixtures/";
  std::vector<uint8_t> changing = ReadFileBytes(folder + "tone44-mono.mp3");
  const std::vector<uint8_t> stereo = ReadFileBytes(fixture);
  changing.insert(changing.end(), stereo.begin(), stereo.end());
  {
    std::FILE* f = std::fopen(Path("modes.mp3").c_str(), "wb");
    std::fwrite(changing.data(), 1, changing.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(Run({"--raw", "--channels", "2", Path("modes.mp3"), Path("out.raw")}), 0) << Stderr();
  const std::vector<int16_t> s = AsShorts(ReadFileBytes(Path("out.raw")));
  // 13 mono frames and then 78 stereo ones, all written as two channels: 91 x 1152 x 2 = 209664
  // shorts.
  ASSERT_EQ(s.size(), size_t(13 + 78) * 1152 * 2);
  bool differ = false;
  // Blocks 0 to 12 come from the mono file, so the stereo part starts at block 13; the check
  // begins one block later, clear of the join. Each step compares one left sample with its right
  // one.
  for (size_t i = 14 * 1152 * 2; i < s.size(); i += 2) differ = differ || s[i] != s[i + 1];
  EXPECT_TRUE(differ) << "the stereo frames come out in stereo";
  ASSERT_EQ(Run({"--raw", Path("modes.mp3"), Path("mono.raw")}), 0) << Stderr();
  // The same product as above, but in bytes: the last 2 is now the size of a mono sample, not the
  // number of channels.
  EXPECT_EQ(ReadFileBytes(Path("mono.raw")).size(), size_t(13 + 78) * 1152 * 2)
      << "mono, as the stream starts";
}

TEST_F(Mp3dec, InfoCountsADamagedCrcAndDropBadSilencesItsFrame) {
  std::vector<uint8_t> damaged =
      ReadFileBytes(std::string(VARNELLE_SOURCE_DIR) + "/tests/mpeg/fixtures/sweep44-vbr-crc.mp3");
  std::vector<size_t> frames;
  // FF FA starts an MPEG-1 layer 3 frame header whose protection bit says that a CRC follows;
  // without a CRC the second byte would be FB. The test p + 1 < size keeps the look at the second
  // byte inside the data.
  for (size_t p = 0; p + 1 < damaged.size(); p++)
    if (damaged[p] == 0xFF && damaged[p + 1] == 0xFA) frames.push_back(p);
  ASSERT_GE(frames.size(), 12u);
  // The header takes 4 bytes and the CRC 2, so offset 9 lies in the side information, which the
  // CRC covers. The header stays whole, so the frame is still found and only its check fails.
  // Index 0 is the tag frame, which makes index 10 the tenth with audio.
  damaged[frames[10] + 9] ^= 0x10;  // side information of the tenth audio frame
  {
    std::FILE* f = std::fopen(Path("damaged.mp3").c_str(), "wb");
    std::fwrite(damaged.data(), 1, damaged.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(Run({"--info", Path("damaged.mp3")}, {.out = Path("info")}), 0) << Stderr();
  const std::vector<uint8_t> info = ReadFileBytes(Path("info"));
  EXPECT_NE(std::string(info.begin(), info.end()).find("CRC in 25 frames, 1 failed"),
            std::string::npos);

  ASSERT_EQ(Run({"--raw", "--no-gapless", Path("damaged.mp3"), Path("kept.raw")}), 0) << Stderr();
  // A failed check is a warning and not an error: the status is still 0 and the frame is decoded.
  EXPECT_EQ(Stderr(), "mp3dec: 1 of 25 frames failed their CRC check; decoded as they are\n");
  ASSERT_EQ(Run({"--raw", "--no-gapless", "--drop-bad", Path("damaged.mp3"), Path("dropped.raw")}),
            0);
  EXPECT_EQ(Stderr(), "mp3dec: 1 of 25 frames failed their CRC check; silenced\n");
  ASSERT_EQ(Run({"--raw", fixture, Path("clean.raw")}), 0);
  EXPECT_EQ(Stderr(), "") << "nothing to say about a clean file";
  const std::vector<uint8_t> kept = ReadFileBytes(Path("kept.raw")),
                             dropped = ReadFileBytes(Path("dropped.raw"));
  // Silencing must not shorten the output, or all that follows would move in time: both files hold
  // 24 blocks.
  ASSERT_EQ(kept.size(), 24u * 4608);
  ASSERT_EQ(dropped.size(), kept.size());
  // True if one block of 4608 bytes, counted from 0, is all zero. The caller makes sure that the
  // block exists.
  const auto silent = [](const std::vector<uint8_t>& pcm, int block) {
    return std::all_of(pcm.begin() + 4608 * block, pcm.begin() + 4608 * (block + 1),
                       [](uint8_t b) { return b == 0; });
  };
  // Block 9 counted from 0 is the tenth audio frame, the one damaged above.
  EXPECT_TRUE(silent(dropped, 9));
  // The control: the same block has sound when it is kept, so the silence comes from --drop-bad
  // and not from the music.
  EXPECT_FALSE(silent(kept, 9));
  // Only the nine blocks before the damage are compared, because a layer 3 frame overlaps into the
  // next one and the silence may change what comes after.
  EXPECT_TRUE(std::equal(kept.begin(), kept.begin() + 9 * 4608, dropped.begin()));
}

TEST_F(Mp3dec, FilesItCannotUseAreOneLineErrors) {
  EXPECT_EQ(Run({Path("missing.mp3"), Path("out.wav")}), 1);
  EXPECT_NE(Stderr().find("cannot open"), std::string::npos);
  {
    std::FILE* f = std::fopen(Path("text.mp3").c_str(), "wb");
    std::fputs("not audio at all\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(Run({Path("text.mp3"), Path("out.wav")}), 1);
  const std::string text = Stderr();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  // A missing folder is reported, not created.
  EXPECT_EQ(Run({fixture, Path("no/such/folder/out.wav")}), 1);
  EXPECT_NE(Stderr().find("cannot create"), std::string::npos);
}

// Input the decoder refuses ends the program at once, endless as it may be.
TEST_F(Mp3dec, AnInputThatIsNoStreamFailsAtOnce) {
  if (!OnPath("timeout")) GTEST_SKIP() << "needs timeout";
  for (const char* endless : {"/dev/zero", "/dev/urandom"}) {
    // timeout passes on the status of the program it runs, or gives 124 if it had to stop it after
    // 10 seconds. A status of 1 therefore shows both that mp3dec refused the input and that it
    // ended by itself.
    EXPECT_EQ(RunProgram({"timeout", "10", MP3DEC_PATH, endless, Path("out.wav")},
                         {.err = Path("stderr")}),
              1)
        << endless << " (124: it did not end)";
    EXPECT_EQ(Stderr(),
              std::string("mp3dec: ") + endless + ": no MPEG audio frame that can be decoded\n");
    // A refused input must not leave even an empty output file.
    EXPECT_FALSE(fs::exists(Path("out.wav")));
  }
}

// Every failed write names the system's reason, and no output file is left: not the file, not
// its temporary.
TEST_F(Mp3dec, AFailedWriteSaysWhyAndLeavesNothing) {
  struct sCase {
    const char* what;
    std::vector<std::string> prefix;  // a program that sets the stage, or none
    std::string out;
    // The system's own text for the error, compared as part of the whole message.
    const char* reason;
  };
  // The first row can be opened and fails on writing; the second fails on creating. The size limit
  // added below is 20000 bytes against 89856 x 4 = 359424 bytes of samples, so it is reached part
  // way. Going over it also raises SIGXFSZ, which would end a program that does not handle or
  // ignore it, whereas the test wants status 1 and a message.
  std::vector<sCase> cases = {
      {"a full device", {}, "/dev/full", "cannot write: No space left on device"},
      {"no such folder", {}, Path("none/out.wav"), "cannot create: No such file or directory"},
  };
  // A small file size limit stands in for a full disk: the write fails part way.
  if (OnPath("prlimit"))
    cases.push_back({"a file size limit",
                     {"prlimit", "--fsize=20000"},
                     Path("out.wav"),
                     "cannot write: File too large"});
  // Root may write whatever the permission bits say, so the read-only case would not fail for it.
  if (::geteuid() != 0) {
    fs::create_directories(Path("readonly"));
    // Read and execute let the folder be listed and entered, but without write no file can be
    // created in it.
    fs::permissions(Path("readonly"), fs::perms::owner_read | fs::perms::owner_exec);
    cases.push_back(
        {"a read-only folder", {}, Path("readonly/out.wav"), "cannot create: Permission denied"});
  }
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool raw : {false, true}) {
      // Run() puts mp3dec first, but here the prefix has to come before it, so the command line is
      // built by hand.
      std::vector<std::string> arguments = c.prefix;
      arguments.push_back(MP3DEC_PATH);
      if (raw) arguments.push_back("--raw");
      arguments.insert(arguments.end(), {fixture, c.out});
      EXPECT_EQ(RunProgram(arguments, {.err = Path("stderr")}), 1) << CommandLine(arguments);
      EXPECT_EQ(Stderr(), "mp3dec: " + c.out + ": " + c.reason + "\n");
    }
  }
  // Only the standard error file and the read-only folder are there.
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_TRUE(entry.path().filename() == "stderr" || entry.path().filename() == "readonly")
        << entry.path();
  // Entries cannot be deleted from a folder without write permission, so it is given back before
  // TearDown clears up.
  if (fs::exists(Path("readonly"))) fs::permissions(Path("readonly"), fs::perms::owner_all);
}

// A signal while the output is being written: the program ends by it, and the partial file is
// gone. The input is a FIFO whose writer holds it open, so that mp3dec is caught mid-way.
TEST_F(Mp3dec, ASignalLeavesNoPartialFile) {
  // The FIFO lies outside the folder "out", which can then be checked for being empty.
  const std::string fifo = Path("in.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<uint8_t> stream;
  for (int i = 0; i < 8; i++) {
    const std::vector<uint8_t> one = ReadFileBytes(fixture);
    stream.insert(stream.end(), one.begin(), one.end());
  }
  fs::create_directories(Path("out"));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    pid_t pid = -1;
    const std::string out = Path("out/out.wav");
    // posix_spawn wants pointers to non-const characters but does not change the strings; the null
    // pointer ends the list.
    char* const argv[] = {const_cast<char*>(MP3DEC_PATH), const_cast<char*>(fifo.c_str()),
                          const_cast<char*>(out.c_str()), nullptr};
    // Spawned directly because the test needs the process id to signal. The call returns the error
    // number itself, 0 for success.
    ASSERT_EQ(posix_spawn(&pid, MP3DEC_PATH, nullptr, nullptr, argv, environ), 0);
    // This open blocks until mp3dec has opened the FIFO for reading. The writer then stays open,
    // so that after the six of eight copies written below mp3dec finds no end of file and has to
    // wait for more.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    // More than the reads ahead of the decoder take, less than all.
    ASSERT_EQ(::write(writer, stream.data(), 3 * stream.size() / 4),
              ssize_t(3 * stream.size() / 4));
    // Wait until the half that came is written out (the temporary file grows), then signal.
    bool writing = false;
    // At most 500 waits of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !writing; i++) {
      // Any file in the folder counts, as the test does not know the name of the temporary. 100000
      // bytes is far past the 44 of the header, so samples have surely been written.
      for (const auto& entry : fs::directory_iterator(Path("out")))
        writing = writing || fs::file_size(entry.path()) > 100000;
      if (!writing) ::usleep(10000);
    }
    // Not an ASSERT: the child must still be signalled and waited for if this fails.
    EXPECT_TRUE(writing) << "mp3dec never wrote";
    ::kill(pid, signal);
    int status = 0;
    // The writer is closed only after the child has ended, so that an end of file cannot finish
    // the decoding in place of the signal.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(writer);
    // The program has to die by the signal itself, not catch it and exit with a status, so that a
    // shell or parent sees the true cause.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    // Neither the output nor its temporary may remain; the next signal's round also needs the
    // folder empty, or an old file would count as writing.
    EXPECT_TRUE(fs::is_empty(Path("out"))) << "a partial file is left";
  }
}

// A file of a second rate joined to the first: all of the audio, the later part resampled to
// the first rate, with one line that says so; --strict keeps the library's end at the change.
TEST_F(Mp3dec, ARateChangeIsResampledAndSaidOnOneLine) {
  if (!sEncodedFixtures::Have({"sox", "lame"})) GTEST_SKIP() << "needs sox and lame";
  sEncodedFixtures& f = EncodedFixtures();
  const std::string first =
      f.Make("first44.mp3", {"-r", "44100", "-c", "2"}, {"synth", "1", "sine", "440", "gain", "-6"},
             {"lame", "-b", "128"});
  const std::string second =
      f.Make("second48.mp3", {"-r", "48000", "-c", "2"},
             {"synth", "0.5", "sine", "700", "gain", "-6"}, {"lame", "-b", "128"});
  // An empty name means that a fixture was not made.
  ASSERT_FALSE(first.empty() || second.empty());
  const std::vector<uint8_t> joined = Joined({first, second});
  {
    std::FILE* file = std::fopen(Path("joined.mp3").c_str(), "wb");
    std::fwrite(joined.data(), 1, joined.size(), file);
    std::fclose(file);
  }
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "a pipe" : "a file");
    sProgramIo io;
    if (piped) io = {.in = Path("joined.mp3"), .pipeIn = true};
    ASSERT_EQ(Run({piped ? "-" : Path("joined.mp3"), Path("out.wav")}, io), 0) << Stderr();
    EXPECT_EQ(Stderr(), "mp3dec: the rate changes from 44100 to 48000 Hz at 1.000 s; resampled\n");
    const std::vector<uint8_t> wav = ReadFileBytes(Path("out.wav"));
    ASSERT_GT(wav.size(), 44u);
    // The header can hold one rate only, so it keeps that of the first part.
    EXPECT_EQ(Le32(wav, 24), 44100u);
    EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
    // Left and right alternate, so half the number of shorts is the number of samples per channel:
    // 44100 + 22050 = 66150 expected.
    const std::vector<int16_t> s = AsShorts(std::vector<uint8_t>(wav.begin() + 44, wav.end()));
    // 1 s, then 0.5 s at 48 kHz as 22050 samples at 44.1 kHz.
    EXPECT_NEAR(double(s.size() / 2), 44100 + 22050, 4);
    // Sines at -6 dB: nothing louder than they are, so no noise.
    int peak = 0;
    // The value is widened to int first, since -32768 has no positive counterpart in 16 bits.
    for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
    // -6 dB is a factor of about 0.501, so the sines peak near 16420. The upper limit catches
    // clicks at the join, the lower one a part that was lost or made too quiet.
    EXPECT_LT(peak, 16800);
    EXPECT_GT(peak, 15500);
  }
  ASSERT_EQ(Run({"--info", Path("joined.mp3")}, {.out = Path("info")}), 0) << Stderr();
  const std::vector<uint8_t> info = ReadFileBytes(Path("info"));
  // Info counts the samples as they are in the stream, 24000 at 48000 Hz and not the 22050 after
  // resampling: 1.0 s + 0.5 s = 1.500 s.
  EXPECT_NE(std::string(info.begin(), info.end())
                .find("1.500 s (44100 samples at 44100 Hz, then 24000 samples at 48000 Hz)"),
            std::string::npos)
      << std::string(info.begin(), info.end());
  // The library's own output of the first file: its tag frame a block of silence, the tail.
  sCountingStream input(ReadFileBytes(first), true);
  // Library() is of no use here, as it reads the fixture file. ChooseEverything is left out on
  // purpose, since --strict stands for the library without those choices.
  sMpegStream alone;
  ASSERT_EQ(alone.Open(&input, nullptr, nullptr, kMpegPcm16, kMpegFullRate, kMpegChannelsAsStream),
            0);
  const std::vector<uint8_t> library = ReadToEnd(alone);
  ASSERT_EQ(Run({"--strict", "--raw", Path("joined.mp3"), Path("strict.raw")}), 0) << Stderr();
  char end[16];
  // Four bytes per stereo sample, then samples over the rate. The time is worked out from the
  // library's output because the tag frame and the tail make it longer than the 1.000 s of the
  // default run.
  std::snprintf(end, sizeof end, "%.3f", library.size() / 4 / 44100.0);
  // Stopping at the change is no failure: the status is 0, and this line says what was left out.
  EXPECT_EQ(Stderr(), std::string("mp3dec: the rate changes at ") + end +
                          " s; the rest is not decoded (--strict)\n");
  EXPECT_EQ(ReadFileBytes(Path("strict.raw")), library) << "the first file as it is";
}

}  // namespace
