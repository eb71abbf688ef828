// A program under WinMain, recorded on the null host as varnelle-capture records the show: a
// small show of our own stamps each frame with its show time and plays a counting sound, so
// that the frames and the sound written can be checked against the time they belong to. Each
// run leaves worker threads behind, so it runs in a child process.
#include "tools/capture/capture_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/display.h"
#include "framework/system/clock.h"
#include "framework/system/errors.h"
#include "framework/system/keyboard.h"
#include "framework/system/registry.h"
#include "platform/mmsystem.h"
#include "test_folder.h"
#include "tools/bytekit/bytekit.h"

namespace {

constexpr int kRate = 8000;

// A WAVE image of 16-bit mono samples 0, 1, 2, ... (wrapping at 65536), 3 s long.
std::vector<uint8_t>& CountingSound() {
  static std::vector<uint8_t> image;
  if (!image.empty()) return image;
  const uint32_t samples = 3 * kRate, data = samples * 2;
  image = bytekit::WaveHeader({bytekit::kWavePcm, 1, kRate, 16}, data);
  for (uint32_t i = 0; i < samples; i++) bytekit::PutLe16(image, i);
  return image;
}

// The demo's loop in small: show time from the microsecond clock, the sound started with the
// first frame, the time in milliseconds written into the first four pixels (byte by byte,
// through a grey palette), Escape to end.
void StampedShow() {
  auto* display = static_cast<sDisplay*>(GetDriver(0, -1));
  auto* keyboard = static_cast<sKeyboard*>(GetDriver(3, -1));
  sDisplayMode mode;
  mode.Init(640, 480, kIndex8);
  if (!display->FindMode(mode)) AssertFailed(1, "capture test");
  display->SetDisplayMode(mode);
  sColor grey[256];
  for (int i = 0; i < 256; i++) grey[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 255};
  display->SetPalette(grey);
  const int64_t start = GetMicroseconds();
  bool started = false;
  for (;;) {
    const int64_t ms = (GetMicroseconds() - start) / 1000;
    display->BeginFrame(nullptr);
    if (!started) {
      PlaySoundA(reinterpret_cast<LPCSTR>(CountingSound().data()), nullptr, SND_MEMORY | SND_ASYNC);
      started = true;
    }
    display->FillRect(0, 0, 0, 640, 480);
    for (int i = 0; i < 4; i++) display->PutPixel(uint32_t(ms >> (8 * i) & 255), i, 0);
    display->Flip();
    if (keyboard->GetKey() == 27) break;
  }
  PlaySoundA(nullptr, nullptr, 0);
}

[[noreturn]] void RecordStampedShow(const sCaptureOptions& options, const std::string& raw) {
  std::FILE* frames = raw.empty() ? nullptr : std::fopen(raw.c_str(), "wb");
  sNullRecorderHost host;
  sRecorder recorder(options, host, frames);
  const int status = RunRecorded(StampedShow, recorder);
  if (frames) std::fclose(frames);
  std::string error;
  const bool ok = recorder.Finish(error);
  std::fprintf(stderr, "status=%d ok=%d written=%lld %s\n", status, ok,
               static_cast<long long>(recorder.FramesWritten()), error.c_str());
  ExitProcess(0);
}

class CaptureRunDeathTest : public testing::Test {
 protected:
  void SetUp() override {
    // Forked, not re-run: the child writes into this process's folder. Nothing here has
    // started a thread before the fork.
    GTEST_FLAG_SET(death_test_style, "fast");
    folder = FreshTestFolder("varnelle-capture-");
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::filesystem::path folder;
};

TEST_F(CaptureRunDeathTest, EachStillShowsItsShowTimeAndTheEscapeEndsTheProgram) {
  sCaptureOptions o;
  o.at = {0, 1000, 2500};
  o.raw = true;
  const std::string raw = (folder / "frames.rgb").string();
  EXPECT_EXIT(RecordStampedShow(o, raw), testing::ExitedWithCode(0), "status=0 ok=1 written=3 \n");
  std::vector<uint8_t> frames = Read("frames.rgb");
  const size_t frameBytes = 640 * 480 * 3;
  ASSERT_EQ(frames.size(), 3 * frameBytes);
  for (size_t j = 0; j < 3; j++) {
    const uint8_t* p = &frames[j * frameBytes];
    const int64_t ms = p[0] | p[3] << 8 | p[6] << 16 | int64_t(p[9]) << 24;
    EXPECT_EQ(ms, o.at[j]) << "still " << j;
  }
}

TEST_F(CaptureRunDeathTest, ASequenceGetsTheSoundPlayedOverItsFrames) {
  sCaptureOptions o;
  o.from = 500;
  o.to = 1000;
  o.fps = 50;
  o.out = folder.string();
  EXPECT_EXIT(RecordStampedShow(o, ""), testing::ExitedWithCode(0), "status=0 ok=1 written=25 \n");
  EXPECT_TRUE(std::filesystem::exists(folder / "frame-00000.png"));
  EXPECT_TRUE(std::filesystem::exists(folder / "frame-00024.png"));
  EXPECT_FALSE(std::filesystem::exists(folder / "frame-00025.png"));
  std::vector<uint8_t> wav = Read("sound.wav");
  // 0.5 s of the sound from 0.5 s on: samples 4000 to 7999.
  ASSERT_EQ(wav.size(), 44u + 4000 * 2);
  EXPECT_EQ(wav[44] | wav[45] << 8, 4000);
  EXPECT_EQ(wav[wav.size() - 2] | wav[wav.size() - 1] << 8, 7999);
}

}  // namespace
