// The two standard data formats: the keyboard as 256 bytes indexed by scan code, and the mouse
// as a DIMOUSESTATE.
#include <array>
#include <cstddef>

#include "platform/dinput.h"

namespace {

constexpr DWORD kOptional = DIDFT_OPTIONAL;

// Every key is optional: a keyboard need not have them all.
constexpr auto kKeyboardObjects = [] {
  std::array<DIOBJECTDATAFORMAT, 256> objects{};
  for (DWORD scanCode = 0; scanCode < objects.size(); scanCode++) {
    const DWORD type = DIDFT_BUTTON | DIDFT_MAKEINSTANCE(scanCode) | kOptional;
    objects[scanCode] = {&GUID_Key, scanCode, type, 0};
  }
  return objects;
}();

// A mouse has at least two axes and two buttons; the wheel and the other buttons may be missing.
constexpr DIOBJECTDATAFORMAT kMouseObjects[] = {
    {&GUID_XAxis, offsetof(DIMOUSESTATE, lX), DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
    {&GUID_YAxis, offsetof(DIMOUSESTATE, lY), DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
    {&GUID_ZAxis, offsetof(DIMOUSESTATE, lZ), DIDFT_AXIS | DIDFT_ANYINSTANCE | kOptional, 0},
    {nullptr, offsetof(DIMOUSESTATE, rgbButtons) + 0, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
    {nullptr, offsetof(DIMOUSESTATE, rgbButtons) + 1, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
    {nullptr, offsetof(DIMOUSESTATE, rgbButtons) + 2, DIDFT_BUTTON | DIDFT_ANYINSTANCE | kOptional,
     0},
    {nullptr, offsetof(DIMOUSESTATE, rgbButtons) + 3, DIDFT_BUTTON | DIDFT_ANYINSTANCE | kOptional,
     0},
};

}  // namespace

const DIDATAFORMAT c_dfDIKeyboard = {
    sizeof(DIDATAFORMAT),
    sizeof(DIOBJECTDATAFORMAT),
    DIDF_RELAXIS,
    256,
    static_cast<DWORD>(kKeyboardObjects.size()),
    kKeyboardObjects.data(),
};

const DIDATAFORMAT c_dfDIMouse = {
    sizeof(DIDATAFORMAT),
    sizeof(DIOBJECTDATAFORMAT),
    DIDF_RELAXIS,
    sizeof(DIMOUSESTATE),
    static_cast<DWORD>(std::size(kMouseObjects)),
    kMouseObjects,
};
