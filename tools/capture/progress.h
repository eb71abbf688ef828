// The line a recording keeps up to date on a terminal: frames written, show time, speed and
// the time left, rewritten in place a few times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// The line's text. Show times in microseconds; the speed is of the frames shown so far over
// the wall time taken, and the time left follows from the show time gone by in it.
std::string ProgressLine(int64_t written, int64_t shown, int64_t showTime, int64_t endTime,
                         double wallSeconds);

class sProgress {
 public:
  // Null: quiet.
  explicit sProgress(std::FILE* out);
  // After every frame shown; writes at most four times a second, timed from the first frame.
  void Update(int64_t written, int64_t shown, int64_t showTime, int64_t endTime);
  // The line brought up to date and ended, when one was written.
  void Done();

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* out_;
  Clock::time_point start_, next_;
  bool started_ = false, written_ = false;
  int64_t counts_[4] = {};  // of the last update
  void Write(Clock::time_point now);
};
