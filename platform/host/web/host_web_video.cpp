// The web host's video service: each frame is turned into RGBA (8-bit frames through their
// palette) in shared memory, and the page puts it on the canvas in its next animation frame.
// HostShowFrame returns once the page has taken it, so the program's frame rate follows the
// page's refresh. The page scales the canvas to the window with its aspect kept and sharp pixels.
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <cstddef>
#include <limits>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/web/host_web_frames.h"
#include "platform/host/web/host_web_internal.h"

namespace {

// Who holds the screen's pixels: the program writes them, the page takes them.
enum eScreenState : int32_t {
  kIdle = 0,   // the program's
  kReady = 1,  // a frame waits for the page
  kTaken = 2,  // the page copies it
  kShown = 3,  // on the canvas; the program's again
};

// Shared with the page, which reads it as four 32-bit words and two doubles in this order.
struct sWebScreen {
  std::atomic<int32_t> state{kIdle};
  int32_t width = 0, height = 0;
  uint32_t pixels = 0;  // address of width x height RGBA pixels
  double clockMs = 0;   // the host clock as the frame was shown, in milliseconds
  // The host clock when the latest sound began, in milliseconds; -1 before. The show's music
  // begins in its first frame, at show time 0 (a sound device opened at start-up comes before
  // any frame), so the page takes it with the first frame and knows each frame's show time.
  double soundClockMs = -1;
};
static_assert(sizeof(sWebScreen) == 32 && offsetof(sWebScreen, clockMs) == 16 &&
              offsetof(sWebScreen, soundClockMs) == 24 &&
              std::atomic<int32_t>::is_always_lock_free);

sWebScreen Screen;
std::vector<uint32_t> Pixels;  // RGBA in memory order; only the showing thread touches it

// A frame not taken in this time is dropped, so that a hidden page, which gets no animation
// frames, slows the show down instead of stopping it.
constexpr double kLongestWaitMs = 100;

// Waits while the state is `from`, at most until the deadline (negative: without limit).
void WaitWhile(int32_t from, double deadline) {
  while (Screen.state.load() == from) {
    const double left =
        deadline < 0 ? std::numeric_limits<double>::infinity() : deadline - emscripten_get_now();
    if (left <= 0) return;
    emscripten_futex_wait(&Screen.state, uint32_t(from), left);
  }
}

}  // namespace

// Written before the frame that started the sound is handed over, so the page reads it with
// that frame.
void WebNoteSoundStart() {
  Screen.soundClockMs = double(HostClockCount()) * 1000 / double(HostClockFrequency());
}

// The page always shows the whole picture as large as it can, and sizes its canvas by the
// frames themselves: a mode changes nothing there.
void HostSetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel) {}

void HostShowFrame(const sHostFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0 || !frame.pixels) return;
  if (frame.bitsPerPixel != 8 && frame.bitsPerPixel != 16 && frame.bitsPerPixel != 24 &&
      frame.bitsPerPixel != 32)
    return;
  if (frame.bitsPerPixel == 8 && !frame.palette) return;
  WebWaitForStart();
  Pixels.resize(size_t(frame.width) * size_t(frame.height));
  WebFrameToRgba(frame, Pixels.data());
  Screen.width = frame.width;
  Screen.height = frame.height;
  Screen.pixels = uint32_t(reinterpret_cast<uintptr_t>(Pixels.data()));
  Screen.clockMs = double(HostClockCount()) * 1000 / double(HostClockFrequency());
  Screen.state.store(kReady);

  // On the frame clock a frame is not dropped: the show waits for the page, as a recording
  // waits for its encoder.
  const bool frameClock = WebFrameClockStep();
  WaitWhile(kReady, frameClock ? -1 : emscripten_get_now() + kLongestWaitMs);
  int32_t expected = kReady;
  if (Screen.state.compare_exchange_strong(expected, kIdle)) return;  // dropped
  // Taken: the page copies it in one go, so this wait is short.
  WaitWhile(kTaken, -1);
  Screen.state.store(kIdle);
  if (frameClock) WebFrameClockAdvance();
}

// ---- called by the page, on its thread ----

extern "C" EMSCRIPTEN_KEEPALIVE sWebScreen* WebHostScreen() { return &Screen; }
