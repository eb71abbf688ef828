// The SDL host's input service: SDL's key events become set-1 scan codes, its mouse motion,
// wheel and buttons the mouse's input, and the window's focus DirectInput's foreground. All of
// it is handed on from the window thread, where SDL delivers it.
#include <atomic>
#include <mutex>

#include "platform/host/host.h"
#include "platform/host/sdl/host_sdl_internal.h"

namespace {

// Null until HostInputStart sets it; Send drops input while it is null. Atomic because
// HostInputStart may run on another thread than the window thread, which sends.
std::atomic<HostInputHandler> Handler{nullptr};
// False until ReadFocus or a focus event says otherwise. WatchFocus keeps it current, even while
// no handler is set.
std::atomic<bool> Focused{false};
std::once_flag WatchInstalled;

// What Windows counts for one detent of the wheel, the unit in which a reader of DirectInput
// expects z.
constexpr int32_t kWheelNotch = 120;

void Send(eHostInput kind, int32_t code, int32_t x = 0, int32_t y = 0, int32_t z = 0) {
  // Loaded once into a local, so that the pointer tested is the pointer called even if
  // HostInputStart swaps it in between.
  if (HostInputHandler handler = Handler.load()) handler(sHostInput{kind, code, x, y, z});
}

// Scan codes are positions on the keyboard, as SDL's are; the layout is the reader's business.
struct sScanCode {
  SDL_Scancode sdl;
  // Keys with an E0 prefix in set 1 carry it as the top bit, as DirectInput's key codes do: left
  // Ctrl is 0x1D, right Ctrl 0x1D + 0x80 = 0x9D.
  uint8_t set1;
};

// clang-format off
constexpr sScanCode kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_KP_EQUALS, 0x8D}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD},
};
// clang-format on

// 0 for the keys a PC keyboard of old did not have.
uint8_t ScanCodeOf(SDL_Scancode sdl) {
  for (const sScanCode& entry : kScanCodes)
    if (entry.sdl == sdl) return entry.set1;
  return 0;
}

// SDL counts left, middle, right from 1, while the codes sent run left, right, middle from 0, so
// subtracting one would swap right and middle. A button not listed gives -1, which SdlInputEvent
// drops.
int32_t ButtonOf(Uint8 sdl) {
  switch (sdl) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
  }
  return -1;
}

// The pump hands the input service keyboard and mouse events only; the focus comes from a
// watch on every event SDL queues, which runs on the window thread too.
int WatchFocus(void*, SDL_Event* event) {
  // SDL ignores what an event watch returns, so the event stays queued for the pump whichever way
  // this ends.
  if (event->type != SDL_WINDOWEVENT) return 1;
  SDL_Window* window = SdlWindow();
  // Focus moving to or from another window of the process must not change the state kept for this
  // one.
  if (!window || event->window.windowID != SDL_GetWindowID(window)) return 1;
  if (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
    // Stored before the handler is called, so that a handler asking HostInputFocused sees the new
    // state.
    Focused = true;
    Send(eHostInput::kFocus, 0);
  } else if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
    Focused = false;
    Send(eHostInput::kBlur, 0);
  }
  return 1;
}

// Sets the starting state without sending kFocus or kBlur. It reads the window's flags, so
// HostInputStart has it run on the window thread. With no window yet the state is unfocused.
void ReadFocus(void*) {
  SDL_Window* window = SdlWindow();
  Focused = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS);
}

}  // namespace

// Called by the pump for each keyboard and mouse event. Types without a case, such as the
// SDL_TEXTINPUT the pump also passes, are ignored.
void SdlInputEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // DirectInput reports a key once per press; the reader makes its own repeat.
      if (event.key.repeat) return;
      const uint8_t scanCode = ScanCodeOf(event.key.keysym.scancode);
      if (scanCode == 0) return;
      Send(event.type == SDL_KEYDOWN ? eHostInput::kKeyDown : eHostInput::kKeyUp, scanCode);
      return;
    }
    case SDL_MOUSEMOTION:
      // SDL also makes mouse events out of touches; here and below those are dropped, leaving real
      // mice only.
      if (event.motion.which == SDL_TOUCH_MOUSEID) return;
      // The relative motion, not the position in the window.
      Send(eHostInput::kMouseMove, 0, event.motion.xrel, event.motion.yrel);
      return;
    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) return;
      int32_t notches = event.wheel.y;
      // With flipped (natural) scrolling SDL reports the opposite sign; this restores the wheel's
      // own direction. A flipped y of -1 becomes 1 and is sent as z = 120.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      // A purely horizontal scroll has y = 0 and sends nothing.
      if (notches) Send(eHostInput::kMouseWheel, 0, 0, 0, notches * kWheelNotch);
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.which == SDL_TOUCH_MOUSEID) return;
      const int32_t button = ButtonOf(event.button.button);
      if (button < 0) return;
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      Send(down ? eHostInput::kButtonDown : eHostInput::kButtonUp, button);
      return;
    }
  }
}

void HostInputStart(HostInputHandler handler) {
  // Once only, however often the handler is replaced: a second watch would send every focus change
  // twice.
  std::call_once(WatchInstalled, [] {
    SDL_AddEventWatch(WatchFocus, nullptr);
    // Waits until the window thread has run ReadFocus. When no window is being served the job is
    // refused, and the state stays unfocused until a focus event arrives.
    if (!SdlRunOnWindowThread(ReadFocus, nullptr)) Focused = false;
  });
  // Set last, so that the focus has been read before a first handler receives anything. That
  // handler is not sent the starting state; HostInputFocused tells it.
  Handler = handler;
}

bool HostInputFocused() { return Focused; }
