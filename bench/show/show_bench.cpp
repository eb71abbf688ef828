// Times the show as the viewer meets it: start-up (from the program's start to the first frame
// shown, the music's decoding included) and the work of every frame over the whole show.
// The null host's clock is virtual and moves on one frame's time per frame shown, so no frame
// waits for a display; what is measured is the drawing work alone (plus the host's copy of the
// frame it keeps).
//
//   show_bench [--data DIR] [--fps F]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/mpeg_kernels.h"
#include "framework/system.h"
#include "kv/show.h"
#include "platform/dinput.h"
#include "platform/host/null/host_null.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kShowEndMs = 36500;  // a little past the last layer

struct sTiming {
  Clock::time_point start, last;
  int64_t frames = 0;
  int64_t frameMicroseconds = 0;
  bool ended = false;
  double startupMs = 0;
  std::vector<double> frameMs;
};

void OnFrame(const sNullFrame&, void* context) {
  auto& t = *static_cast<sTiming*>(context);
  Clock::time_point now = Clock::now();
  if (t.frames == 0)
    t.startupMs = std::chrono::duration<double, std::milli>(now - t.start).count();
  else
    t.frameMs.push_back(std::chrono::duration<double, std::milli>(now - t.last).count());
  t.frames++;
  NullClockAdvance(t.frameMicroseconds);
  if (!t.ended && t.frames * t.frameMicroseconds >= kShowEndMs * 1000) {
    t.ended = true;
    NullInputKey(DIK_ESCAPE, true);
  }
  t.last = Clock::now();  // the host's own bookkeeping after the sink is not the show's work
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[size_t(p * double(v.size() - 1))];
}

int Usage(FILE* out, int status) {
  std::fprintf(out, "usage: show_bench [--data DIR] [--fps F]\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  sTiming timing;
  timing.start = Clock::now();
  const char* data = VARNELLE_RUN_DIR;
  int fps = 60;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--help")) return Usage(stdout, 0);
    if (!std::strcmp(argv[i], "--data") && i + 1 < argc) {
      data = argv[++i];
    } else if (!std::strcmp(argv[i], "--fps") && i + 1 < argc) {
      fps = std::atoi(argv[++i]);
      if (fps < 1 || fps > 1000) return Usage(stderr, 2);
    } else {
      std::fprintf(stderr, "show_bench: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (chdir(data) != 0) {
    std::fprintf(stderr, "show_bench: cannot enter %s\n", data);
    return 1;
  }
  timing.frameMicroseconds = 1000000 / fps;

  NullClockUseVirtual(true);
  NullSetFrameSink(OnFrame, &timing);
  static char commandLine[] = "";
  Application = RunShow;
  int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
  NullSetFrameSink(nullptr, nullptr);

  const auto& f = timing.frameMs;
  double sum = 0;
  for (double ms : f) sum += ms;
  std::printf(
      "start-up          %8.1f ms (to the first frame, music decoding included; %s kernels)\n",
      timing.startupMs, MpegKernels().name);
  std::printf("frames            %8lld over %.1f s of show time\n", (long long)timing.frames,
              double(timing.frames) / fps);
  std::printf("frame time mean   %8.3f ms\n", f.empty() ? 0.0 : sum / double(f.size()));
  std::printf("frame time median %8.3f ms\n", Percentile(f, 0.5));
  std::printf("frame time p95    %8.3f ms\n", Percentile(f, 0.95));
  std::printf("frame time max    %8.3f ms\n", Percentile(f, 1.0));
  std::fflush(stdout);
  ExitProcess(status);
}
