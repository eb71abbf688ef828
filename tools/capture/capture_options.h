// What varnelle-capture is asked to record, read from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sCaptureOptions {
  // Stills: the show times in milliseconds, ascending, each once. Empty for a sequence.
  std::vector<int64_t> at;
  // A sequence: every frame with from <= show time < to, in milliseconds; -1 when not asked.
  int64_t from = -1, to = -1;
  std::string out;    // folder for the pictures and the sound; may be empty with raw
  bool raw = false;   // frames as raw RGB24 on standard output instead of PNG files
  double fps = 60;    // frames per second of show time
  std::string data;   // folder holding the data files; empty: the current one
  std::string video;  // a video file to make with ffmpeg; empty for none
  int scale = 1;      // the video's pixels per show pixel, across and down
  bool help = false;
};

extern const char kCaptureUsage[];
// Where the show's last layer ends, in milliseconds: a video is of the whole show by default.
constexpr int64_t kShowEndMs = 36000;

// Fills options from the arguments (without the program name). Returns the one-line complaint
// about a wrong command line, or an empty string.
std::string ParseCaptureOptions(const std::vector<std::string>& args, sCaptureOptions& options);
