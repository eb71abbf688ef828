// --video: the recording made into a finished video file by ffmpeg, in two runs. The first
// takes the frames as raw RGB24 through a pipe while the show plays and encodes them to H.264,
// scaled by a whole number with every pixel kept square and sharp; the second puts that video
// and the sound the show played (known whole only when the show is over) into the file, the
// sound as AAC. Both runs work in a folder of their own that is removed afterwards.
#pragma once

#include <string>
#include <vector>

#include "framework/system/shell.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/progress.h"

// ffmpeg's arguments (after the program name) for the two runs.
std::vector<std::string> VideoEncodeArguments(double fps, int scale, const std::string& out);
std::vector<std::string> VideoMuxArguments(const std::string& video, const std::string& sound,
                                           const std::string& out);  // sound empty: silent

struct sVideoResult {
  int status = 0;     // WinMain's, or 1 when the video could not be made
  std::string error;  // the reason in that case; empty when the show has said it already
};

// Records options.from to options.to of the program into options.video, which appears only
// when complete.
sVideoResult RecordVideo(const sCaptureOptions& options, ApplicationRoutine routine,
                         sProgress& progress);

// Any thread: removes what recordings have left so far (the folder of the parts, the video
// under its temporary name), for a program that is ending now.
void RemoveVideoParts();

// How to install a Debian package: "apt-get install NAME", behind sudo for a user who is not
// root.
std::string InstallHint(const std::string& package);
