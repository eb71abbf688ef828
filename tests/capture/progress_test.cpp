// The progress line's text, and that the line stays away from a stream that asked for quiet.
#include "tools/capture/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

TEST(ProgressLine, SaysFramesShowTimeSpeedAndTimeLeft) {
  struct sCase {
    int64_t written, shown, showTime, endTime;
    double wall;
    const char* line;
  };
  const sCase cases[] = {
      // No time gone by yet: no speed to tell.
      {0, 1, 16667, 36000000, 0, "0 frames written, show time 0.0 of 36.0 s"},
      // A quarter of the show in 0.5 s: 1.5 s to go.
      {540, 540, 9000000, 36000000, 0.5,
       "540 frames written, show time 9.0 of 36.0 s, 1080 frames/s, 2 s left"},
      // Frames before --from are shown but not written.
      {0, 120, 2000000, 36000000, 4.0,
       "0 frames written, show time 2.0 of 36.0 s, 30 frames/s, 1 min 08 s left"},
      {2160, 2160, 36000000, 36000000, 1.8,
       "2160 frames written, show time 36.0 of 36.0 s, 1200 frames/s, 0 s left"},
  };
  for (const sCase& c : cases)
    EXPECT_EQ(ProgressLine(c.written, c.shown, c.showTime, c.endTime, c.wall), c.line);
}

// A short recording leaves no line; a longer one rewrites its line in place and ends it.
TEST(Progress, RewritesOneLineAndEndsItOnlyWhenItWroteOne) {
  auto written = [](bool wait) {
    std::FILE* out = std::tmpfile();
    sProgress progress(out);
    progress.Update(0, 1, 16667, 1000000);
    if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    progress.Update(30, 30, 500000, 1000000);
    progress.Done();
    std::string text(size_t(std::ftell(out)), '\0');
    std::rewind(out);
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    return text;
  };
  EXPECT_EQ(written(false), "");
  const std::string line = written(true);
  ASSERT_GE(line.size(), 2u);
  EXPECT_EQ(line.rfind("\r30 frames written, show time 0.5 of 1.0 s, ", 0), 0u) << line;
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line only";
}

}  // namespace
