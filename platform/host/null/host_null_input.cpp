// The null host's input service: tests and tools script the keyboard, the mouse and the window
// focus; each input reaches DirectInput at once, on the scripting thread.
#include <atomic>

#include "platform/host/host.h"
#include "platform/host/null/host_null.h"

namespace {

std::atomic<HostInputHandler> Handler{nullptr};
std::atomic<bool> Focused{true};

void Send(eHostInput kind, int32_t code, int32_t x = 0, int32_t y = 0, int32_t z = 0) {
  if (HostInputHandler handler = Handler.load()) handler(sHostInput{kind, code, x, y, z});
}

}  // namespace

void HostInputStart(HostInputHandler handler) { Handler = handler; }
bool HostInputFocused() { return Focused; }

void NullInputKey(int scanCode, bool down) {
  Send(down ? eHostInput::kKeyDown : eHostInput::kKeyUp, scanCode);
}

void NullInputMouseMove(int32_t x, int32_t y) { Send(eHostInput::kMouseMove, 0, x, y); }
void NullInputMouseWheel(int32_t z) { Send(eHostInput::kMouseWheel, 0, 0, 0, z); }

void NullInputButton(int button, bool down) {
  Send(down ? eHostInput::kButtonDown : eHostInput::kButtonUp, button);
}

void NullInputSetFocus(bool focused) {
  if (Focused.exchange(focused) == focused) return;
  Send(focused ? eHostInput::kFocus : eHostInput::kBlur, 0);
}

void NullResetInput() { Focused = true; }
