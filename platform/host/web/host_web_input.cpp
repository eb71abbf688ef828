// The web host's input service: the page turns DOM keyboard events into set-1 scan codes (by
// KeyboardEvent.code, the key's place on the keyboard, as the SDL host goes by SDL's scan codes),
// mouse moves, buttons and wheel into the mouse's input, and the page's focus into DirectInput's
// foreground. Everything is queued by the page and handed on from the window thread.
#include <emscripten/emscripten.h>

#include <atomic>

#include "platform/host/host.h"
#include "platform/host/web/host_web_internal.h"

namespace {

std::atomic<HostInputHandler> Handler{nullptr};
std::atomic<bool> Focused{false};

}  // namespace

void WebInputEvent(const sHostInput& input) {
  if (HostInputHandler handler = Handler.load()) handler(input);
}

void HostInputStart(HostInputHandler handler) { Handler = handler; }

bool HostInputFocused() { return Focused; }

// ---- called by the page, on its thread ----

extern "C" {

// kind: an eHostInput from kKeyDown to kButtonUp; the page has already mapped keys and buttons.
EMSCRIPTEN_KEEPALIVE void WebHostInput(int kind, int code, int x, int y, int z) {
  if (kind < int(eHostInput::kKeyDown) || kind > int(eHostInput::kButtonUp)) return;
  WebQueueInput(sHostInput{eHostInput(kind), code, x, y, z});
}

// The page got (1) or lost (0) the focus. Like a desktop window's, the focus counts at once;
// DirectInput and the window hear of it in the order of the other events.
EMSCRIPTEN_KEEPALIVE void WebHostFocus(int focused) {
  if (Focused.exchange(focused != 0) == (focused != 0)) return;
  WebQueueInput(sHostInput{focused ? eHostInput::kFocus : eHostInput::kBlur, 0, 0, 0, 0});
  WebQueueEvent(focused ? eHostEvent::kActivate : eHostEvent::kDeactivate);
}

}  // extern "C"
