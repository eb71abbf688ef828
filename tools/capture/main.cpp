// varnelle-capture: the show on the null host, recorded frame by frame on a virtual clock.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kv/show.h"
#include "platform/host/quit_signals.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_run.h"
#include "tools/capture/child_process.h"
#include "tools/capture/video.h"
#include "tools/filekit/file_out.h"

namespace {

int Fail(const std::string& line, int status) {
  // Asked to end by a signal: that is the reason, and the status says it.
  if (!QuitSignal()) std::fprintf(stderr, "varnelle-capture: %s\n", line.c_str());
  return status;
}

// Why the folder cannot take a new file: empty when it can.
std::string FolderTrouble(const std::string& folder) {
  std::error_code failed;
  if (!std::filesystem::is_directory(folder, failed)) return "no folder " + folder + " to write in";
  if (access(folder.c_str(), W_OK) != 0)
    return "the folder " + folder + " cannot be written in (" + std::strerror(errno) + ")";
  return "";
}

// A show that could not find its data has said so; it cannot say how to point at the data.
void HintAtData() {
  if (QuitSignal() || access("k19.dat", F_OK) == 0) return;
  std::fputs("varnelle-capture: give the folder that holds k19.dat and kv.mp3 with --data DIR\n",
             stderr);
}

int Run(int argc, char** argv) {
  sCaptureOptions options;
  std::string wrong = ParseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (options.help) {
    std::fputs(kCaptureUsage, stdout);
    return 0;
  }
  if (!wrong.empty()) return Fail(wrong + " (try --help)", 2);

  FILE* raw = nullptr;
  if (options.raw) {
    if (isatty(STDOUT_FILENO))
      return Fail("will not write raw frames to a terminal; pipe them to an encoder", 2);
    // The frames get standard output to themselves: anything else the program prints there
    // goes to standard error instead.
    int frames = dup(STDOUT_FILENO);
    WidenPipe(frames);
    raw = frames >= 0 ? fdopen(frames, "wb") : nullptr;
    if (!raw || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
      return Fail("cannot set standard output aside for the frames", 1);
  }

  std::error_code failed;
  // The show runs from the data folder: the files named must not move with it.
  if (!options.video.empty()) {
    options.video = std::filesystem::absolute(options.video).string();
    // Said now rather than after the whole show has been recorded and encoded.
    const std::string folder = std::filesystem::path(options.video).parent_path().string();
    if (std::string trouble = FolderTrouble(folder); !trouble.empty())
      return Fail("cannot write " + options.video + ": " + trouble, 1);
  }
  if (!options.out.empty()) {
    options.out = std::filesystem::absolute(options.out).string();
    std::filesystem::create_directories(options.out, failed);
    if (failed) return Fail("cannot make " + options.out + ": " + failed.message(), 1);
  }
  if (!options.data.empty()) {
    std::filesystem::current_path(options.data, failed);
    if (failed) return Fail("cannot run from " + options.data + ": " + failed.message(), 1);
  }

  // A line that keeps rewriting itself is for a person watching, not for a log file.
  sProgress progress(isatty(STDERR_FILENO) ? stderr : nullptr);
  if (!options.video.empty()) {
    const sVideoResult made = RecordVideo(options, RunShow, progress);
    if (made.status && made.error.empty()) HintAtData();
    return made.error.empty() ? made.status : Fail(made.error, made.status);
  }

  sNullRecorderHost host;
  sRecorder recorder(options, host, raw, "standard output", sPngWriters::ThreadsForThisMachine());
  recorder.ShowProgress(&progress);
  recorder.WriteSilenceWhenUnheard();
  const int status = RunRecorded(RunShow, recorder);
  if (raw && std::fclose(raw) != 0)
    return Fail(std::string("cannot write the frames to standard output: ") + std::strerror(errno),
                1);
  // A show that failed has said why already: the message box's text goes to standard error.
  if (status) {
    HintAtData();
    return 1;
  }
  std::string error;
  return recorder.Finish(error) ? 0 : Fail(error, 1);
}

}  // namespace

int main(int argc, char** argv) {
  // A quit signal ends the recording: the encoder is stopped, the show ends at its next frame
  // and the parts are removed on the way out; should that take too long, they are removed here
  // and the program ends by the signal all the same.
  CatchQuitSignals([](int) { StopChildProcesses(); },
                   [](int) {
                     StopChildProcesses(true);
                     RemoveVideoParts();
                     filekit::RemoveUnfinishedFiles();
                   });
  // As the demo does: the worker threads may still be running, so no static destructors.
  ExitProcess(Run(argc, argv));
}
