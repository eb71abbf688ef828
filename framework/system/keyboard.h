// The keyboard driver: DirectInput's buffered scan codes become the framework's 32-bit key
// event codes, characters of a German (QWERTZ) layout as Latin-1 codes and the other keys as
// special codes, with the held modifiers, a release flag and an auto-repeat of 300 ms delay and
// 40 ms period. One is registered under driver kind 3 for every keyboard InitInput finds.
//
// A key event code:
//   bits 0-15   a Latin-1 character, or with bit 16 a special key (kKeyF1 ... kKeyRight)
//   bits 17-23  the modifiers held after this event (kModCapsLock ... kModAltGr)
//   bit 28      a key of the numeric keypad
//   bit 29      an auto-repeat of the held key
//   bit 31      the key was released
// 0 means no event. Caps Lock acts as a shift key while it is held; it does not toggle.
#pragma once

#include <cstdint>

#include "framework/system/registry.h"
#include "platform/dinput.h"

enum : int32_t {
  kKeyF1 = 0x10001,  // F1 to F12 follow in order
  kKeyF12 = 0x1000C,
  kKeyCapsLock = 0x10011,
  kKeyLeftShift = 0x10012,
  kKeyRightShift = 0x10013,
  kKeyLeftCtrl = 0x10014,
  kKeyRightCtrl = 0x10015,
  kKeyLeftAlt = 0x10016,
  kKeyAltGr = 0x10017,
  kKeyInsert = 0x10020,
  kKeyDelete = 0x10021,
  kKeyHome = 0x10022,
  kKeyEnd = 0x10023,
  kKeyPageUp = 0x10024,
  kKeyPageDown = 0x10025,
  kKeyUp = 0x10026,
  kKeyDown = 0x10027,
  kKeyLeft = 0x10028,
  kKeyRight = 0x10029,

  kModCapsLock = 1 << 17,
  kModLeftShift = 1 << 18,
  kModRightShift = 1 << 19,
  kModLeftCtrl = 1 << 20,
  kModRightCtrl = 1 << 21,
  kModLeftAlt = 1 << 22,
  kModAltGr = 1 << 23,
  kModifiers = 0x7F << 17,

  kKeyPad = 1 << 28,
  kKeyRepeat = 1 << 29,
  kKeyReleased = static_cast<int32_t>(0x80000000u),
};

class sKeyboard : public sDriver {
 public:
  // Opens the keyboard and registers the driver under kind 3.
  explicit sKeyboard(const DIDEVICEINSTANCEA& instance);
  ~sKeyboard() override;

  // The next key event, 0 when there is none.
  virtual int32_t GetKey();
  // The modifier bits 17 to 23 as they are now.
  virtual int32_t GetModifiers();

  static constexpr int kRecords = 16;
  static constexpr int kQueue = 64;

  IDirectInputDevice* device = nullptr;
  DIDEVICEOBJECTDATA records[kRecords] = {};
  int32_t queue[kQueue] = {};  // translated events, oldest first
  int32_t queueCount = 0;
  int32_t modifiers = 0;
  int32_t repeatKey = 0;  // the last press, 0 when none
  int64_t nextRepeat = 0;
  bool lost = false;  // the device could not be read; waiting to get it back

 private:
  void ReadEvents();
};
