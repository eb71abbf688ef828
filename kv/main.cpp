// The application: sets up the screen, the show and the music, then draws one frame after
// another on the microsecond clock until the viewer ends it.
//
// This is the unit kv/main, the name its assertion carries ("Assertion in line 67, file
// kv/main"), so the file keeps that name although it holds no main(): the process entry is in
// entry.cpp, which the tests and the capture tool leave out to run RunShow their own way.
#include <cstdint>
#include <memory>

#include "framework/bitmap.h"
#include "framework/display.h"
#include "framework/file.h"
#include "framework/system/clock.h"
#include "framework/system/errors.h"
#include "framework/system/keyboard.h"
#include "framework/system/pointer.h"
#include "framework/system/profiler.h"
#include "framework/system/registry.h"
#include "kv/music.h"
#include "kv/palette.h"
#include "kv/show.h"
#include "kv/timeline.h"

namespace {

// The number and the unit the assertion message carries: they stay (AssertFailed).
constexpr const char* kMainFile = "kv/main";
constexpr int32_t kNoModeLine = 67;

constexpr const char* kPackName = "k19.dat";
constexpr const char* kMusicName = "kv.mp3";
constexpr int32_t kWidth = 640, kHeight = 480;
constexpr int32_t kBarMilliseconds = 25;
// The show time is kept in 31 bits of microseconds; a clock that runs back shows the end.
constexpr int64_t kLatestTime = 2147483647;

// Profiler colours: frame start, music started, show drawn, frame flipped.
constexpr uint32_t kMarkFrame = 0, kMarkMusic = 8, kMarkShow = 15, kMarkFlip = 15;

constexpr int32_t kKeyEscape = 27, kKeySpace = 32, kKeyBars = 'm', kKeyRestart = 'r';
constexpr int32_t kBothButtons = 3;  // left and right, and nothing else

}  // namespace

void RunShow() {
  // Too big for the 64 KB stack of the main thread.
  auto show = std::make_unique<sShow>();

  sDisplay* display = static_cast<sDisplay*>(GetDriver(kDriverDisplay, -1));
  GetDriver(kDriverSound, -1);
  sPointer* pointer = static_cast<sPointer*>(GetDriver(kDriverPointer, -1));
  sKeyboard* keyboard = static_cast<sKeyboard*>(GetDriver(kDriverKeyboard, -1));

  OpenPackFile(kPackName);

  sDisplayMode mode;
  mode.Init(kWidth, kHeight, kIndex8);
  if (!display->FindMode(mode)) AssertFailed(kNoModeLine, kMainFile);
  display->SetDisplayMode(mode);

  show->Reset();
  BuildShow(*show);
  show->Prepare(display);
  display->PrepareImages(mode);
  display->UploadImages();

  Profiler.SetScale(kBarMilliseconds);
  bool running = true;
  bool bars = false;

  // Nothing is shown while this runs; the show starts when it is done.
  DecodeMusic(kMusicName);
  int64_t start = GetMicroseconds();

  for (;;) {
    int64_t elapsed = GetMicroseconds() - start;
    if (elapsed < 0 || elapsed > kLatestTime) elapsed = kLatestTime;

    display->BeginFrame(nullptr);
    // What the faders wrote in the last frame: it reaches the screen with this frame's Flip.
    if (PaletteDirty) {
      display->SetPalette(ShowPalette);
      PaletteDirty = false;
    }
    Profiler.FrameMark(kMarkFrame);
    StartMusic();
    Profiler.Mark(kMarkMusic);
    show->Update(display, static_cast<float>(elapsed * 0.001));
    Profiler.Mark(kMarkShow);
    if (bars) Profiler.DrawBars(display);
    display->Flip();
    Profiler.Mark(kMarkFlip);

    if (pointer) {
      sPointerState state = {};
      pointer->GetState(state);
      if (state.buttons == kBothButtons) running = false;  // the frame still finishes
    }
    if (keyboard) {
      const int32_t key = keyboard->GetKey();
      if (key == kKeyEscape || key == kKeySpace) break;
      if (key == kKeyBars) bars = !bars;
      if (key == kKeyRestart) {
        start = GetMicroseconds();
        StopMusic();
        show->Reset();
      }
    }
    if (!running) break;
  }

  display->FreeImages();
  StopMusic();
}
