// The frame profiler: marks stamped with the microsecond clock during a frame, and, on request,
// the last complete frame drawn as a bar at the bottom of the screen. Each interval between two
// marks becomes a box in the colour of its closing mark; the bar's width stands for `scale`
// milliseconds. Only the main thread uses it; a frame holds at most 64 marks, the first being
// the one FrameMark writes, and a full frame is simply not stamped further.
#pragma once

#include <cstdint>

class sDisplay;

class sProfiler {
 public:
  static constexpr int kMaxMarks = 64;

  void SetScale(int32_t milliseconds);
  // Ends the current frame and starts the other one with this mark.
  void FrameMark(uint32_t pixel);
  void Mark(uint32_t pixel);
  // Draws the frame that the latest FrameMark completed.
  void DrawBars(sDisplay* display);

  int64_t times[2][kMaxMarks] = {};  // microseconds
  uint32_t pixels[2][kMaxMarks] = {};
  int32_t counts[2] = {0, 0};
  int32_t current = 0;  // the frame being stamped; the other one is the last complete frame
  int32_t scale = 100;  // milliseconds across the bar

 private:
  void Stamp(int64_t time, uint32_t pixel);  // into the current frame, unless it is full
};

extern sProfiler Profiler;
