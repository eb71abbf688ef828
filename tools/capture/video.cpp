#include "tools/capture/video.h"

#include <stdlib.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "tools/capture/capture_run.h"
#include "tools/capture/child_process.h"

namespace {

// The show's screen.
constexpr int kWidth = 640, kHeight = 480;

// Quiet but for errors: the progress line is varnelle-capture's own.
const std::vector<std::string> kQuiet = {"-hide_banner", "-nostats", "-loglevel", "error"};

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A folder of our own under the system's temporary one, removed with the object.
struct sScratch {
  std::filesystem::path folder;
  std::string Make() {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    std::string name = (temporary / "varnelle-capture-XXXXXX").string();
    if (!mkdtemp(name.data()))
      return "cannot make a folder for the video's parts in " + temporary.string();
    folder = name;
    return "";
  }
  ~sScratch() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace

std::vector<std::string> VideoEncodeArguments(double fps, int scale, const std::string& out) {
  std::vector<std::string> args = kQuiet;
  args.insert(args.end(), {"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size",
                           std::to_string(kWidth) + "x" + std::to_string(kHeight), "-framerate",
                           Number(fps), "-i", "pipe:0"});
  if (scale > 1)
    args.insert(args.end(), {"-vf", "scale=" + std::to_string(kWidth * scale) + ":" +
                                        std::to_string(kHeight * scale) + ":flags=neighbor"});
  args.insert(args.end(), {"-c:v", "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt",
                           "yuv420p", "-y", out});
  return args;
}

std::vector<std::string> VideoMuxArguments(const std::string& video, const std::string& sound,
                                           const std::string& out) {
  std::vector<std::string> args = kQuiet;
  args.insert(args.end(), {"-nostdin", "-i", video});
  if (!sound.empty()) args.insert(args.end(), {"-i", sound});
  args.insert(args.end(), {"-map", "0:v", "-c:v", "copy"});
  if (!sound.empty()) args.insert(args.end(), {"-map", "1:a", "-c:a", "aac", "-b:a", "192k"});
  args.insert(args.end(), {"-movflags", "+faststart", "-y", out});
  return args;
}

sVideoResult RecordVideo(const sCaptureOptions& asked, ApplicationRoutine routine,
                         sProgress& progress) {
  const std::string ffmpeg = FindProgram("ffmpeg");
  if (ffmpeg.empty())
    return {1, "--video needs ffmpeg, which is not installed here (sudo apt-get install ffmpeg)"};
  sScratch scratch;
  if (std::string failed = scratch.Make(); !failed.empty()) return {1, failed};
  const std::string video = (scratch.folder / "video.mp4").string();
  const std::string sound = (scratch.folder / "sound.wav").string();

  auto ffmpegArgs = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "ffmpeg");
    return args;
  };
  // An encoder that gives up shows as a failed write of a frame, not as our own end.
  std::signal(SIGPIPE, SIG_IGN);
  sChildProcess encoder;
  if (std::string failed = encoder.Start(
          ffmpeg, ffmpegArgs(VideoEncodeArguments(asked.fps, asked.scale, video)), true);
      !failed.empty())
    return {1, failed};

  // The frames go to the encoder, the sound into the scratch folder.
  sCaptureOptions options = asked;
  options.raw = true;
  options.out = scratch.folder.string();
  sNullRecorderHost host;
  sRecorder recorder(options, host, encoder.Input(), "ffmpeg");
  recorder.ShowProgress(&progress);
  const int status = RunRecorded(routine, recorder);
  const int encoded = encoder.Wait();
  // A show that failed has said why already.
  if (status) return {1, ""};
  std::string error;
  if (!recorder.Finish(error)) return {1, error};
  if (encoded != 0) return {1, "ffmpeg could not encode the frames (see its message above)"};

  sChildProcess muxer;
  const bool heard = std::filesystem::exists(sound);
  if (std::string failed = muxer.Start(
          ffmpeg, ffmpegArgs(VideoMuxArguments(video, heard ? sound : "", asked.video)), false);
      !failed.empty())
    return {1, failed};
  if (muxer.Wait() != 0) {
    std::error_code ignored;
    std::filesystem::remove(asked.video, ignored);
    return {1, "ffmpeg could not write " + asked.video + " (see its message above)"};
  }
  return {0, ""};
}
