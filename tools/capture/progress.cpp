/*
 * Formats a recording's progress and rewrites it in place on one terminal line. Update keeps the
 * latest counts and writes at most once per interval; Done writes them a last time and ends the
 * line, if one was written. Wall time runs from the first Update. With a null stream both do
 * nothing.
 */
#include "tools/capture/progress.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr auto kInterval = std::chrono::milliseconds(250);

std::string Duration(double seconds) {
  // Rounded before the split into minutes, so that 59.6 gives 1 min 00 s and not 60 s.
  const long long s = std::llround(std::max(seconds, 0.0));
  char text[32];
  if (s >= 60)
    std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld s", s);
  return text;
}

}  // namespace

std::string ProgressLine(int64_t written, int64_t shown, int64_t showTime, int64_t endTime,
                         double wallSeconds) {
  char text[160];
  int length =
      std::snprintf(text, sizeof text, "%lld frames written, show time %.1f of %.1f s",
                    static_cast<long long>(written), double(showTime) / 1e6, double(endTime) / 1e6);
  if (wallSeconds > 0 && showTime > 0) {
    // Takes the rest to go at the pace so far: 10 s of 40 s shown in 5 s of wall time leaves 30 /
    // 10 * 5 = 15 s.
    const double left =
        double(std::max<int64_t>(endTime - showTime, 0)) / double(showTime) * wallSeconds;
    std::snprintf(text + length, sizeof text - size_t(length), ", %.0f frames/s, %s left",
                  double(shown) / wallSeconds, Duration(left).c_str());
  }
  return text;
}

sProgress::sProgress(std::FILE* out) : out_(out) {}

void sProgress::Update(int64_t written, int64_t shown, int64_t showTime, int64_t endTime) {
  if (!out_) return;
  // Kept even when no line is due, so that Done can show the counts of the last frame.
  counts_[0] = written;
  counts_[1] = shown;
  counts_[2] = showTime;
  counts_[3] = endTime;
  const Clock::time_point now = Clock::now();
  if (!started_) {
    // From the first frame on: the start-up before it is not the speed of the recording.
    started_ = true;
    start_ = now;
    next_ = now + kInterval;
  }
  if (now < next_) return;
  next_ = now + kInterval;
  Write(now);
}

void sProgress::Write(Clock::time_point now) {
  const std::string line = ProgressLine(counts_[0], counts_[1], counts_[2], counts_[3],
                                        std::chrono::duration<double>(now - start_).count());
  // Back to the start of the line, the new text, the rest of the old one cleared.
  std::fprintf(out_, "\r%s\033[K", line.c_str());
  std::fflush(out_);
  written_ = true;
}

void sProgress::Done() {
  if (!out_ || !written_) return;
  Write(Clock::now());
  std::fputc('\n', out_);
  written_ = false;
}
