// The keyboard driver and its German layout.
#include "framework/system/keyboard.h"

#include <array>
#include <cstring>

#include "framework/system/clock.h"
#include "framework/system/errors.h"
#include "framework/system/input.h"

namespace {

constexpr int64_t kRepeatDelay = 300;  // ms from a press to its first repeat
constexpr int64_t kRepeatPeriod = 40;

// ---- the layout -------------------------------------------------------------------------
// Four tables for the scan codes below 128, by what is held: nothing, a shift (Caps Lock or
// either Shift), AltGr, AltGr with a shift; and one table for the extended keys 128 to 255.
using sLayout = std::array<std::array<int32_t, 128>, 4>;

struct sCharacterKey {
  uint8_t scanCode;
  int32_t codes[4];  // plain, shift, AltGr, AltGr and shift
};

// Latin-1: ß 223, ´ 180, ² 178, ³ 179, § 167, ° 176, µ 181, ü 252, Ü 220, ö 246, Ö 214,
// ä 228, Ä 196.
constexpr sCharacterKey kCharacterKeys[] = {
    {0x02, {'1', '!', '1', '!'}}, {0x03, {'2', '"', 178, 178}},   {0x04, {'3', 167, 179, 179}},
    {0x05, {'4', '$', '4', '$'}}, {0x06, {'5', '%', '5', '%'}},   {0x07, {'6', '&', '6', '&'}},
    {0x08, {'7', '/', '{', '/'}}, {0x09, {'8', '(', '[', '('}},   {0x0A, {'9', ')', ']', ')'}},
    {0x0B, {'0', '=', '}', '='}}, {0x0C, {223, '?', '\\', '\\'}}, {0x0D, {180, '`', 180, '`'}},
    {0x1B, {'+', '*', '~', '~'}}, {0x29, {'^', 176, '^', 176}},   {0x2B, {'#', '\'', '#', '\''}},
    {0x33, {',', ';', '<', ';'}}, {0x34, {'.', ':', '>', ':'}},   {0x35, {'-', '_', '-', '_'}},
    {0x56, {'<', '>', '|', '|'}}, {0x1A, {252, 220, 252, 220}},   {0x27, {246, 214, 246, 214}},
    {0x28, {228, 196, 228, 196}},
};

struct sLetterRow {
  uint8_t firstScanCode;
  const char* letters;
};

constexpr sLetterRow kLetterRows[] = {{0x10, "qwertzuiop"}, {0x1E, "asdfghjkl"}, {0x2C, "yxcvbnm"}};

struct sFixedKey {
  uint8_t scanCode;
  int32_t code;
};

// The same whatever is held.
constexpr sFixedKey kFixedKeys[] = {
    {0x01, 27},
    {0x0E, 8},
    {0x0F, 9},
    {0x1C, 10},
    {0x39, ' '},
    {0x57, 0x1000B},
    {0x58, kKeyF12},
    {0x3A, kKeyCapsLock},
    {0x2A, kKeyLeftShift},
    {0x36, kKeyRightShift},
    {0x1D, kKeyLeftCtrl},
    {0x38, kKeyLeftAlt},
    {0x52, kKeyPad | '0'},
    {0x4F, kKeyPad | '1'},
    {0x50, kKeyPad | '2'},
    {0x51, kKeyPad | '3'},
    {0x4B, kKeyPad | '4'},
    {0x4C, kKeyPad | '5'},
    {0x4D, kKeyPad | '6'},
    {0x47, kKeyPad | '7'},
    {0x48, kKeyPad | '8'},
    {0x49, kKeyPad | '9'},
    {0x53, kKeyPad | ','},
    {0x4E, kKeyPad | '+'},
    {0x4A, kKeyPad | '-'},
    {0x37, kKeyPad | '*'},
};

constexpr sFixedKey kExtendedKeys[] = {
    {0x9C, kKeyPad | 10}, {0x9D, kKeyRightCtrl}, {0xB5, kKeyPad | '/'}, {0xB8, kKeyAltGr},
    {0xD2, kKeyInsert},   {0xD3, kKeyDelete},    {0xC7, kKeyHome},      {0xCF, kKeyEnd},
    {0xC9, kKeyPageUp},   {0xD1, kKeyPageDown},  {0xC8, kKeyUp},        {0xD0, kKeyDown},
    {0xCB, kKeyLeft},     {0xCD, kKeyRight},
};

constexpr sLayout kLayout = [] {
  sLayout layout{};
  for (const sFixedKey& key : kFixedKeys)
    for (auto& table : layout) table[key.scanCode] = key.code;
  for (int f = 0; f < 10; f++)
    for (auto& table : layout) table[0x3B + f] = kKeyF1 + f;
  for (const sCharacterKey& key : kCharacterKeys)
    for (int t = 0; t < 4; t++) layout[t][key.scanCode] = key.codes[t];
  for (const sLetterRow& row : kLetterRows) {
    for (int i = 0; row.letters[i]; i++) {
      const int32_t lower = row.letters[i], upper = lower - 'a' + 'A';
      const int scanCode = row.firstScanCode + i;
      layout[0][scanCode] = layout[2][scanCode] = lower;
      layout[1][scanCode] = layout[3][scanCode] = upper;
    }
  }
  layout[2][0x10] = layout[3][0x10] = '@';
  layout[2][0x32] = layout[3][0x32] = 181;
  return layout;
}();

constexpr std::array<int32_t, 128> kExtendedLayout = [] {
  std::array<int32_t, 128> table{};
  for (const sFixedKey& key : kExtendedKeys) table[key.scanCode - 128] = key.code;
  return table;
}();

int32_t CodeOf(uint32_t scanCode, int32_t modifiers) {
  if (scanCode >= 256) return 0;
  if (scanCode >= 128) return kExtendedLayout[scanCode - 128];
  const bool altGr = modifiers & kModAltGr;
  const bool shifted = modifiers & (kModCapsLock | kModLeftShift | kModRightShift);
  return kLayout[(altGr ? 2 : 0) + (shifted ? 1 : 0)][scanCode];
}

bool IsModifier(int32_t code) { return code >= kKeyCapsLock && code <= kKeyAltGr; }

// ---- opening ----------------------------------------------------------------------------
constexpr sInputOpenLines kLinesOpen = {.create = 3103, .cooperation = 3106, .capabilities = 3110};
constexpr int kLineFormat = 3115;
constexpr int kLineBufferSize = 3124;

}  // namespace

sKeyboard::sKeyboard(const DIDEVICEINSTANCEA& instance) {
  // No priority is given to keyboards by anyone else; with one keyboard it changes nothing.
  priority = 10;
  DIDEVCAPS caps;
  device = OpenInputDevice(instance, kLinesOpen, caps);
  DebugPrintf("  caps: %08x, buttons %d, axes %d\n", caps.dwDevType, caps.dwButtons, caps.dwAxes);

  if (FAILED(device->SetDataFormat(&c_dfDIKeyboard))) AssertFailed(kLineFormat, "system");

  if (!SetDeviceProperty(device, DIPROP_BUFFERSIZE, kRecords))
    AssertFailed(kLineBufferSize, "system");

  device->Acquire();
  RegisterDriver(kDriverKeyboard, this);
}

sKeyboard::~sKeyboard() {
  device->Unacquire();
  device->Release();
}

int32_t sKeyboard::GetModifiers() { return modifiers; }

int32_t sKeyboard::GetKey() {
  if (queueCount == 0) ReadEvents();

  if (queueCount > 0) {
    const int32_t event = queue[0];
    queueCount--;
    std::memmove(queue, queue + 1, sizeof(queue[0]) * queueCount);
    if (event & kKeyReleased) {
      repeatKey = 0;
    } else {
      repeatKey = event;
      nextRepeat = GetMilliseconds() + kRepeatDelay;
    }
    return event;
  }

  // Repeats are counted from their planned times, so missed ones come one per call.
  if (repeatKey && GetMilliseconds() > nextRepeat) {
    nextRepeat += kRepeatPeriod;
    return repeatKey | kKeyRepeat;
  }
  return 0;
}

void sKeyboard::ReadEvents() {
  DWORD count = kRecords;
  const HRESULT result = device->GetDeviceData(sizeof(records[0]), records, &count, 0);
  if (result == DI_BUFFEROVERFLOW) {
    // A modifier held through the overflow counts as released until it is pressed again.
    modifiers = 0;
  } else if (result != DI_OK) {
    // The device was lost (the window went to the background) or never acquired. Nothing that
    // happened meanwhile is known, so nothing is held, and nothing is reported until it is back.
    if (!lost) DebugPrintf("keyboard error %d (%x)", result & 0xFFFF, result);
    lost = true;
    modifiers = 0;
    repeatKey = 0;
    device->Acquire();
    return;
  }
  lost = false;

  for (DWORD i = 0; i < count; i++) {
    const DIDEVICEOBJECTDATA& record = records[i];
    const bool pressed = record.dwData & 0x80;
    const int32_t code = CodeOf(record.dwOfs, modifiers);
    // An unused key ends the batch; the records after it are dropped.
    if (code == 0) break;
    if (IsModifier(code)) {
      const int32_t bit = 1 << (16 + (code & 15));
      modifiers = pressed ? modifiers | bit : modifiers & ~bit;
    }
    const int32_t event = code | (pressed ? 0 : kKeyReleased) | modifiers;
    if (queueCount < kQueue) queue[queueCount++] = event;
  }
}
