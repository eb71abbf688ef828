// The recorder fed with frames and sound of our own: which frames it writes under which names,
// how it moves the clock, when it ends the show, and the sound it keeps.
#include "tools/capture/recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <variant>

#include "test_folder.h"
#include "tools/bytekit/bytekit.h"
#include "tools/capture/frame_rgb.h"

namespace {

class sFakeHost : public sRecorderHost {
 public:
  void AdvanceClock(int64_t microseconds) override {
    clock += microseconds;
    steps.push_back(microseconds);
  }
  void EndShow() override { endedAtFrame = frames; }
  void PumpAudio() override {}
  int64_t clock = 0;
  std::vector<int64_t> steps;
  int64_t frames = 0;  // shown so far, kept by the test
  int64_t endedAtFrame = -1;
};

// A 4 x 2 palette frame whose pixels all hold the frame's number, coloured (n, 255 - n, 7).
sNullFrame Frame(int n) {
  sNullFrame f;
  f.width = 4;
  f.height = 2;
  f.bitsPerPixel = 8;
  f.pitch = 4;
  f.pixels.assign(8, uint8_t(n));
  for (int i = 0; i < 256; i++) {
    f.palette[i][0] = uint8_t(i);
    f.palette[i][1] = uint8_t(255 - i);
    f.palette[i][2] = 7;
  }
  f.number = n + 1;
  return f;
}

class Recording : public testing::Test {
 protected:
  void SetUp() override { folder = FreshTestFolder("varnelle-recorder-"); }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Shows frames until the recorder asks for the end, and a few more, as a show that takes a
  // moment to hear the Escape would.
  void Show(sRecorder& recorder, int limit = 100000) {
    for (int n = 0; n < limit; n++) {
      if (host.endedAtFrame >= 0 && host.frames > host.endedAtFrame + 2) return;
      host.frames++;
      recorder.Frame(Frame(n));
    }
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path folder;
  sFakeHost host;
};

TEST_F(Recording, StillsComeFromTheFirstFrameAtOrAfterTheirTimeAndEndTheShow) {
  sCaptureOptions o;
  o.at = {0, 1000, 1010, 2500};  // 1000 and 1010 fall on frames 60 and 61 at 60 per second
  o.raw = true;
  std::FILE* raw = std::tmpfile();
  sRecorder recorder(o, host, raw);
  Show(recorder);
  std::string error;
  EXPECT_TRUE(recorder.Finish(error)) << error;
  EXPECT_EQ(host.endedAtFrame, 151);  // 2500 ms is frame 150, the 151st shown
  // Each frame holds its number: the raw stream gives the frames that were taken.
  std::rewind(raw);
  std::vector<int> taken;
  uint8_t rgb[4 * 2 * 3];
  while (std::fread(rgb, 1, sizeof rgb, raw) == sizeof rgb) {
    taken.push_back(rgb[0]);
    EXPECT_EQ(rgb[1], 255 - rgb[0]);
    EXPECT_EQ(rgb[2], 7);
  }
  std::fclose(raw);
  EXPECT_EQ(taken, (std::vector<int>{0, 60, 61, 150}));
}

TEST_F(Recording, StillsOnOneFrameAreWrittenUnderEachName) {
  sCaptureOptions o;
  o.at = {1000, 1001, 1016};  // all on frame 61 at 60 per second but the first
  o.out = folder.string();
  sRecorder recorder(o, host, nullptr);
  Show(recorder);
  std::string error;
  EXPECT_TRUE(recorder.Finish(error)) << error;
  EXPECT_EQ(Files(), (std::vector<std::string>{"001000.png", "001001.png", "001016.png"}));
  EXPECT_EQ(recorder.FramesWritten(), 3);
}

TEST_F(Recording, ASequenceIsNumberedFromZeroAndEndsBeforeItsEndTime) {
  sCaptureOptions o;
  o.from = 1000;
  o.to = 1100;
  o.out = folder.string();
  sRecorder recorder(o, host, nullptr);
  Show(recorder);
  std::string error;
  EXPECT_TRUE(recorder.Finish(error)) << error;
  // Frames 60 to 65 lie at 1000.0 to 1083.3 ms; frame 66 is at 1100.
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"frame-00000.png", "frame-00001.png", "frame-00002.png",
                                      "frame-00003.png", "frame-00004.png", "frame-00005.png"}));
  EXPECT_EQ(host.endedAtFrame, 66);
}

TEST_F(Recording, TheClockMovesOneFrameAtATimeWithoutDrift) {
  sCaptureOptions o;
  o.from = 0;
  o.to = 10000;
  o.raw = true;
  o.fps = 60;
  std::FILE* sink = std::fopen("/dev/null", "wb");
  sRecorder recorder(o, host, sink);
  Show(recorder, 600);
  std::fclose(sink);
  EXPECT_EQ(host.clock, 10000000);  // 600 frames at 60 per second: exactly 10 s
  for (int64_t step : host.steps) EXPECT_TRUE(step == 16666 || step == 16667) << step;
  EXPECT_EQ(recorder.FrameTime(1), 16667);
  EXPECT_EQ(recorder.FrameTime(3), 50000);
}

TEST_F(Recording, AShowThatEndsEarlyIsAFailure) {
  sCaptureOptions o;
  o.at = {500, 5000};
  o.out = folder.string();
  sRecorder recorder(o, host, nullptr);
  Show(recorder, 100);
  std::string error;
  EXPECT_FALSE(recorder.Finish(error));
  EXPECT_EQ(error, "the show ended after 100 frames, before the last frame wanted");
  EXPECT_EQ(Files(), (std::vector<std::string>{"000500.png"}));
}

TEST_F(Recording, AFolderThatCannotBeWrittenEndsTheShowWithTheReason) {
  sCaptureOptions o;
  o.at = {0, 1000};
  o.out = (folder / "missing").string();
  sRecorder recorder(o, host, nullptr);
  Show(recorder);
  EXPECT_EQ(host.endedAtFrame, 1);
  std::string error;
  EXPECT_FALSE(recorder.Finish(error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

// 16-bit stereo samples that count the sample frames from show time 0.
std::vector<uint8_t> Counting(int64_t first, int64_t count) {
  std::vector<uint8_t> bytes;
  for (int64_t i = first; i < first + count; i++)
    for (int channel = 0; channel < 2; channel++) bytekit::PutLe16(bytes, uint32_t(i));
  return bytes;
}

TEST_F(Recording, TheSoundCoversTheFramesWrittenAndIsAWaveFile) {
  sCaptureOptions o;
  o.from = 500;
  o.to = 1000;
  o.out = folder.string();
  o.fps = 50;
  sRecorder recorder(o, host, nullptr);
  const sHostAudioFormat format{8000, 2, 16};
  // Two voices: only the first one heard is the show's sound.
  recorder.Audio(3, format, Counting(0, 4000).data(), 4000 * 4);
  recorder.Audio(4, format, Counting(9000, 10).data(), 10 * 4);
  recorder.Audio(3, format, Counting(4000, 8000).data(), 8000 * 4);
  Show(recorder);
  std::string error;
  ASSERT_TRUE(recorder.Finish(error)) << error;
  std::ifstream wav(folder / "sound.wav", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(wav)), {});
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  auto word = [&](size_t at) {
    return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  EXPECT_EQ(word(24), 8000u);
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  // Frames from 500 ms up to 1000 ms at 50 per second: sample frames 4000 to 7999.
  EXPECT_EQ(word(40), 4000u * 4);
  ASSERT_EQ(bytes.size(), 44u + 4000 * 4);
  EXPECT_EQ(bytes[44] | bytes[45] << 8, 4000);
  EXPECT_EQ(bytes[bytes.size() - 2] | bytes[bytes.size() - 1] << 8, 7999);
}

// A show that played nothing (no music file, no sound device) still gets its sound.wav: silence
// over the frames written, in the music's format.
TEST_F(Recording, ASilentShowGetsSilenceAsLongAsTheRecording) {
  sCaptureOptions o;
  o.from = 500;
  o.to = 1000;
  o.out = folder.string();
  o.fps = 50;
  sRecorder recorder(o, host, nullptr);
  recorder.WriteSilenceWhenUnheard();
  Show(recorder);
  std::string error;
  ASSERT_TRUE(recorder.Finish(error)) << error;
  std::ifstream wav(folder / "sound.wav", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(wav)), {});
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(bytekit::GetLe16(&bytes[22]), 2u);  // channels
  EXPECT_EQ(bytekit::GetLe32(&bytes[24]), 44100u);
  EXPECT_EQ(bytekit::GetLe16(&bytes[34]), 16u);
  // Half a second: 22050 sample frames of 4 bytes, all zero.
  EXPECT_EQ(bytekit::GetLe32(&bytes[40]), 22050u * 4);
  ASSERT_EQ(bytes.size(), 44u + 22050 * 4);
  EXPECT_TRUE(std::all_of(bytes.begin() + 44, bytes.end(), [](uint8_t b) { return b == 0; }));
}

// Palette frames of awkward sizes against the colours looked up pixel by pixel: the fast
// conversion stores four bytes a pixel and must neither lose nor spill the last one (a spill
// past the vector shows under AddressSanitizer).
TEST(FrameToRgb, PaletteFramesGiveEachPixelItsColourUpToTheLastByte) {
  for (auto [width, height] : {std::pair{1, 1}, {1, 3}, {5, 1}, {7, 3}, {640, 480}}) {
    sNullFrame f;
    f.width = width;
    f.height = height;
    f.bitsPerPixel = 8;
    f.pitch = width;
    uint32_t seed = 12345;
    for (int i = 0; i < width * height; i++) {
      seed = seed * 1103515245 + 12345;
      f.pixels.push_back(uint8_t(seed >> 16));
    }
    for (int i = 0; i < 256; i++) {
      f.palette[i][0] = uint8_t(i * 7);
      f.palette[i][1] = uint8_t(255 - i);
      f.palette[i][2] = uint8_t(i ^ 0x5A);
      f.palette[i][3] = 0xEE;  // the flags never reach the picture
    }
    std::vector<uint8_t> rgb;
    FrameToRgb(f, rgb);
    ASSERT_EQ(rgb.size(), 3 * size_t(width) * height);
    std::vector<uint8_t> expected;
    for (uint8_t p : f.pixels) expected.insert(expected.end(), f.palette[p], f.palette[p] + 3);
    EXPECT_EQ(rgb, expected) << width << " x " << height;
    const sPngWriters::sImage picture = FrameToPicture(f);
    const auto& indexed = std::get<sIndexedImage>(picture);
    EXPECT_EQ(indexed.pixels, f.pixels);
    EXPECT_EQ(indexed.palette[200][0], f.palette[200][0]);
    EXPECT_EQ(indexed.palette[200][2], f.palette[200][2]);
  }
}

// Converting only the changed rows against the frame before gives what converting all of them
// gives: rows kept beside rows changed (a changed row must not spill into a kept one), and
// every row again when the palette changed though no pixel did.
TEST(FrameToRgb, AgainstTheFrameBeforeOnlyTheChangedRowsChangeTheResult) {
  sNullFrame before;
  before.width = 7;
  before.height = 5;
  before.bitsPerPixel = 8;
  before.pitch = 7;
  for (int i = 0; i < 35; i++) before.pixels.push_back(uint8_t(i * 37));
  for (int i = 0; i < 256; i++) {
    before.palette[i][0] = uint8_t(i);
    before.palette[i][1] = uint8_t(3 * i);
    before.palette[i][2] = uint8_t(255 - i);
  }
  std::vector<uint8_t> rgb;
  FrameToRgb(before, rgb);

  sNullFrame rows = before;
  for (int x = 0; x < 7; x++) {
    rows.pixels[1 * 7 + x] = uint8_t(200 + x);  // row 1 and row 3 change, 0, 2 and 4 stay
    rows.pixels[3 * 7 + x] = uint8_t(100 - x);
  }
  sNullFrame recoloured = rows;
  recoloured.palette[uint8_t(2 * 37)][1] = 9;  // a colour of row 0, whose pixels stay

  for (const auto& [frame, previous] : {std::pair{&rows, &before}, {&recoloured, &rows}}) {
    std::vector<uint8_t> all;
    FrameToRgb(*frame, all);
    FrameToRgb(*frame, *previous, rgb);
    EXPECT_EQ(rgb, all);
  }
}

TEST(FrameToRgb, DirectColourIsStretchedThroughTheMasks) {
  sNullFrame f;
  f.width = 3;
  f.height = 1;
  f.bitsPerPixel = 16;
  f.pitch = 6;
  f.redMask = 0xF800;
  f.greenMask = 0x07E0;
  f.blueMask = 0x001F;
  f.pixels = {0xFF, 0xFF, 0x00, 0xF8, 0x10, 0x84};  // white, pure red, (16, 32, 16) of (31, 63, 31)
  std::vector<uint8_t> rgb;
  FrameToRgb(f, rgb);
  EXPECT_EQ(rgb, (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 132, 130, 132}));
}

}  // namespace
