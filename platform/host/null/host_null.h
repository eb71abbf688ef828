// What the null host offers to tests and tools: the null host has no window, shows no message
// box (the text still goes to standard error) and can run its clock virtually, advanced by the
// caller, so that a recording gets exactly one step of time per shown frame.
//
// One section per service, in the order of host.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/host.h"

// ---- core ---------------------------------------------------------------------------------

// Switches the host clock between the real monotonic clock (false, the default) and a virtual
// one that stands still until advanced. Switching to virtual starts it at the real clock's
// present value, so that time never runs backwards.
void NullClockUseVirtual(bool useVirtual);
// Moves the virtual clock forward by the given number of microseconds.
void NullClockAdvance(int64_t microseconds);

// Message boxes shown since the last reset, and the text and caption of the last one.
int NullMessageBoxCount();
const char* NullLastMessageBoxText();
const char* NullLastMessageBoxCaption();

// Host events for the window, as the window manager would send them (any thread).
void NullPushEvent(eHostEvent event);

// Puts the core back as at program start: real clock, no message boxes, no pending events.
void NullResetCore();

// ---- video --------------------------------------------------------------------------------
// The null host keeps the last frame shown (pixels and palette) and hands every frame to a sink
// if one is set, so that tests can look at the screen and tools can record it.
struct sNullFrame {
  int32_t width = 0, height = 0;
  int32_t bitsPerPixel = 0;  // 8: palette indices; 16, 24, 32: direct colour
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;
  int32_t pitch = 0;  // rows are packed: width x bytes per pixel
  std::vector<uint8_t> pixels;
  uint8_t palette[256][4] = {};  // red, green, blue, flags; 8 bits only
  int64_t number = 0;            // 1 for the first frame shown since the reset

  // The stored value of pixel (x, y), inside the frame.
  uint32_t Pixel(int32_t x, int32_t y) const {
    const uint8_t* p = pixels.data() + size_t(y) * pitch + size_t(x) * (bitsPerPixel / 8);
    switch (bitsPerPixel) {
      case 8: return p[0];
      case 16: return uint32_t(p[0] | p[1] << 8);
      case 24: return uint32_t(p[0] | p[1] << 8 | p[2] << 16);
      default: return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
    }
  }
};

// Any thread. A copy of the last frame shown; false when none was shown since the reset.
bool NullShownFrame(sNullFrame& out);
int64_t NullShownFrameCount();
// Called on the showing thread with every frame shown; null stops it.
using NullFrameSink = void (*)(const sNullFrame& frame, void* context);
void NullSetFrameSink(NullFrameSink sink, void* context);
// The mode the display was switched to last; all 0 for the desktop.
void NullDisplayMode(int32_t& width, int32_t& height, int32_t& bitsPerPixel);
// No frame shown, no sink, the desktop mode.
void NullResetVideo();

// ---- input --------------------------------------------------------------------------------
// Scripted input, as the keyboard and the mouse would send it (any thread). DirectInput hears
// it at once, on the calling thread.

// A key by its set-1 scan code, the extended keys at 0x80 and up.
void NullInputKey(int scanCode, bool down);
void NullInputMouseMove(int32_t x, int32_t y);
void NullInputMouseWheel(int32_t z);          // 120 per notch
void NullInputButton(int button, bool down);  // 0 left, 1 right, 2 middle, 3 fourth
// The window's input focus, held at start. Losing it loses every device in foreground mode;
// the window itself hears of it through NullPushEvent.
void NullInputSetFocus(bool focused);
// Puts the focus back.
void NullResetInput();

// ---- audio --------------------------------------------------------------------------------
// The null host plays into a sink: each voice consumes its queue at its own rate measured on the
// host clock (the real one, or the virtual one when it is switched on), and what it consumes is
// handed to the sink if one is set. A worker thread pumps while voices are open; NullAudioPump
// consumes up to the present at once (after a NullClockAdvance, say).

// Called with the bytes each voice consumes, in order, while the host holds its lock: it must
// not call the host's audio back. Bytes reach it only while it is set.
using NullAudioSink = void (*)(HostVoice voice, const sHostAudioFormat& format,
                               const uint8_t* bytes, int32_t count, void* context);
void NullSetAudioSink(NullAudioSink sink, void* context);
void NullAudioPump();
// Voices open now.
int NullAudioVoiceCount();
// No sink.
void NullResetAudio();
