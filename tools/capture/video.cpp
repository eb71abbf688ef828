#include "tools/capture/video.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/host/quit_signals.h"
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

// What a recording leaves until it is done: the folder of the video's parts and the video
// under its temporary name. Never destroyed: a signal may end the program from another thread.
std::mutex& PartsLock = *new std::mutex;
std::vector<std::filesystem::path>& Parts = *new std::vector<std::filesystem::path>;

void AddPart(const std::filesystem::path& part) {
  std::lock_guard hold(PartsLock);
  Parts.push_back(part);
}

void RemovePart(const std::filesystem::path& part) {
  std::lock_guard hold(PartsLock);
  std::error_code ignored;
  std::filesystem::remove_all(part, ignored);
  std::erase(Parts, part);
}

// A folder of our own under the system's temporary one, removed with the object.
struct sScratch {
  std::filesystem::path folder;
  std::string Make() {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    std::string name = (temporary / "varnelle-capture-XXXXXX").string();
    if (!mkdtemp(name.data()))
      return "cannot make a folder for the video's parts in " + temporary.string() + ": " +
             std::strerror(errno);
    folder = name;
    AddPart(folder);
    return "";
  }
  ~sScratch() {
    if (!folder.empty()) RemovePart(folder);
  }
};

// ffmpeg picks the container by the file's ending: the temporary name keeps it.
std::filesystem::path TemporaryVideo(const std::filesystem::path& video) {
  std::filesystem::path part = video;
  part.replace_filename(video.stem().string() + ".part" + std::to_string(getpid()) +
                        video.extension().string());
  return part;
}

}  // namespace

void RemoveVideoParts() {
  std::lock_guard hold(PartsLock);
  std::error_code ignored;
  for (const std::filesystem::path& part : Parts) std::filesystem::remove_all(part, ignored);
  Parts.clear();
}

std::string InstallHint(const std::string& package) {
  return std::string(geteuid() == 0 ? "" : "sudo ") + "apt-get install " + package;
}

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
    return {1, "--video needs ffmpeg, which is not installed here (" + InstallHint("ffmpeg") + ")"};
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
  // A show without music gets a silent sound track.
  recorder.WriteSilenceWhenUnheard();
  const int status = RunRecorded(routine, recorder);
  const int encoded = encoder.Wait();
  // Asked to end: the parts go, and nothing more is said.
  if (QuitSignal()) return {1, ""};
  // A show that failed has said why already.
  if (status) return {1, ""};
  std::string error;
  if (!recorder.Finish(error)) return {1, error};
  if (encoded != 0) return {1, "ffmpeg could not encode the frames (see its message above)"};

  // Written beside its place and renamed into it once complete.
  const std::filesystem::path part = TemporaryVideo(asked.video);
  AddPart(part);
  sChildProcess muxer;
  const bool heard = std::filesystem::exists(sound);
  if (std::string failed = muxer.Start(
          ffmpeg, ffmpegArgs(VideoMuxArguments(video, heard ? sound : "", part.string())), false);
      !failed.empty()) {
    RemovePart(part);
    return {1, failed};
  }
  const int muxed = muxer.Wait();
  if (QuitSignal()) {
    RemovePart(part);
    return {1, ""};
  }
  if (muxed != 0) {
    RemovePart(part);
    return {1, "ffmpeg could not write " + asked.video + " (see its message above)"};
  }
  std::error_code failed;
  std::filesystem::rename(part, asked.video, failed);
  RemovePart(part);
  if (failed) return {1, "cannot write " + asked.video + ": " + failed.message()};
  return {0, ""};
}
