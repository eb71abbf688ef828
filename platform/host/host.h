// What the stand-in needs from a host. Three hosts implement it, each in a folder of its own
// beside this file: sdl/ (a real window, keyboard, mouse and sound), null/ (no window; frames,
// input and sound are handed to tests and tools) and web/ (a browser page, over Emscripten).
// The program picks one at link time.
//
// Each service has its own section and its own file in every host (sdl/, null/, web/):
//   core   host_sdl.cpp        host_null.cpp        host_web.cpp        window, events, clock
//   video  host_sdl_video.cpp  host_null_video.cpp  host_web_video.cpp  showing the front surface
//   input  host_sdl_input.cpp  host_null_input.cpp  host_web_input.cpp  keys and mouse state
//   audio  host_sdl_audio.cpp  host_null_audio.cpp  host_web_audio.cpp  PCM playback
// The core file also shows the message box.
// Everything a host offers only to tests and tools (scripted input, taken frames, the virtual
// clock) is declared in null/host_null.h.
#pragma once

#include <cstdint>

// ---- core ---------------------------------------------------------------------------------
// Only the window thread (the one that creates the window) calls the core, except where a call
// says otherwise.

// What happened to the host window, turned by the stand-in into window messages.
enum class eHostEvent {
  kNone,        // nothing (timeout, or woken by HostWakeEvents)
  kClose,       // the window manager asks the window to close
  kExpose,      // the window needs painting
  kActivate,    // the application became the active one
  kDeactivate,  // it lost the focus
  kMinimize,
  kRestore,
  kPointerMoved,  // the pointer moved over the window (the window may want to set the cursor)
};

// Opens the host window (hidden) with the given title and client size. Returns false when the
// host has no display; the stand-in then runs without one. (The SDL host instead ends the
// program with status 1 and a line saying so: a window nobody can see helps nobody.)
bool HostCreateWindow(const char* title, int width, int height);
void HostShowWindow(bool show);
// Hides the window for good; what the other services made for it stays valid until the process
// ends, since they may still be using it from another thread.
void HostDestroyWindow();
void HostShowCursor(bool show);
// Waits up to timeoutMs (negative: without limit) for host events. Events of the other
// services are handed to them here; the first window event is returned.
eHostEvent HostWaitEvent(int timeoutMs);
// Any thread: ends a HostWaitEvent that is waiting, or the next one if none is.
void HostWakeEvents();
// A thread has left its message loop for good. When it is the window thread, work queued for it
// is dropped and later work is not waited for.
void HostEventsEnded();
// Shows a message box when the host has a display; returns when it was closed.
void HostMessageBox(const char* text, const char* caption);

// Any thread: the host clock, in counts of HostClockFrequency() per second, from an arbitrary
// origin. The null host can run it virtually (host_null.h).
int64_t HostClockCount();
int64_t HostClockFrequency();

// ---- video --------------------------------------------------------------------------------
// The picture on the screen as the DirectDraw stand-in hands it over: the front surface of the
// flip chain and, in 8-bit modes, the palette that goes with it.
struct sHostFrame {
  int32_t width, height;
  int32_t bitsPerPixel;                   // 8 (palette indices), 16, 24 or 32
  uint32_t redMask, greenMask, blueMask;  // 16, 24 and 32 bits
  int32_t pitch;                          // bytes from one row to the next
  const uint8_t* pixels;
  const uint8_t* palette;  // 8 bits: 256 entries of red, green, blue and a flags byte
};

// Any thread; the stand-in calls these from the thread that draws.
// The display switched to a mode in exclusive full-screen use, or back to the desktop when
// bitsPerPixel is 0.
void HostSetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel);
// Shows the frame and returns once it is on the screen, paced to the display's refresh, so the
// frame rate of a program that flips follows this call. The pixels are read before it returns.
void HostShowFrame(const sHostFrame& frame);

// ---- input --------------------------------------------------------------------------------
// What DirectInput hears from the keyboard, the mouse and the window focus.

enum class eHostInput : int32_t {
  kKeyDown,  // code: set-1 scan code, the extended keys at 0x80 and up
  kKeyUp,
  kMouseMove,   // x, y: movement in mouse units
  kMouseWheel,  // z: movement, 120 per notch
  kButtonDown,  // code: 0 left, 1 right, 2 middle, 3 fourth
  kButtonUp,
  kFocus,  // the application window got the input focus
  kBlur,   // and lost it
};

struct sHostInput {
  eHostInput kind;
  int32_t code;
  int32_t x, y, z;
};

using HostInputHandler = void (*)(const sHostInput& input);

// Any thread: from now on the host hands every input to handler (null: to nobody). The SDL host
// calls it on the window thread as events arrive; the null host on the thread that scripts them.
void HostInputStart(HostInputHandler handler);
// Any thread: whether the application window has the input focus now.
bool HostInputFocused();

// ---- audio --------------------------------------------------------------------------------
// PCM voices. The waveOut stand-in opens one per open device and PlaySoundA one per sound; each
// queues chunks of interleaved samples that play one after another, at the voice's rate.
// Any thread may call these; one voice is used by one thread at a time.

struct sHostAudioFormat {
  int32_t rate;      // sample frames per second
  int32_t channels;  // 1 or 2
  int32_t bits;      // 8 (unsigned) or 16 (signed, little-endian)
};

using HostVoice = int32_t;  // 0: none
using HostChunkDone = void (*)(void* context);

// A new voice, silent until something is queued; 0 when the host has no audio output or cannot
// play the format.
HostVoice HostAudioOpen(const sHostAudioFormat& format);
// Copies count bytes behind what the voice has queued. When their last byte has played,
// done(context) is called once, on a thread of the host, while the host holds its own lock:
// done must be short and must not call the host's audio back. Chunks end in the order queued.
void HostAudioQueue(HostVoice voice, const void* bytes, int32_t count, HostChunkDone done,
                    void* context);
// Bytes the voice has played since it was opened, and bytes queued and not yet played.
int64_t HostAudioPlayed(HostVoice voice);
int64_t HostAudioPending(HostVoice voice);
// Drops everything queued, without done calls. When it returns, no done call of the voice runs.
void HostAudioStop(HostVoice voice);
// Stops the voice and lets it go.
void HostAudioClose(HostVoice voice);
