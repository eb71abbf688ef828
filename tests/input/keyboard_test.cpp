// The keyboard driver, from scan codes typed on the null host to the key event codes of
// GetKey: the German layout in all its tables, modifiers, releases, the keypad, repeats on a
// virtual clock, overflow, and the device lost in the background.
#include <set>
#include <vector>

#include "tests/common/debug_text.h"
#include "tests/input/input_fixture.h"

namespace {

// Short name for the bit that marks a release in the expected codes: M gives 109 (0x6D) when
// pressed and 0x8000006D when let go.
constexpr int32_t kRelease = kKeyReleased;

// Runs the real driver on the null host: Press and Release feed scan codes in, and Events or
// GetKey takes the codes out. The driver belongs to the driver table, which the base class
// destroys, so the fixture must not delete it.
class KeyboardTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // Set between the base set-up, which resets the profile, and InitInput, which reads it.
    Machine().inputDeviceCount = 1;  // the keyboard alone
    InitInput();
    keyboard = static_cast<sKeyboard*>(GetDriver(kDriverKeyboard, -1));
    ASSERT_NE(keyboard, nullptr);
  }

  static void Press(int scanCode) { NullInputKey(scanCode, true); }
  static void Release(int scanCode) { NullInputKey(scanCode, false); }

  // Every event now waiting, in order.
  std::vector<int32_t> Events() {
    std::vector<int32_t> events;
    // GetKey returns 0 when it has nothing to report, which ends the loop. The virtual clock
    // stands still meanwhile, so a held key cannot add repeats without end.
    for (int32_t event; (event = keyboard->GetKey()) != 0;) events.push_back(event);
    return events;
  }

  // The press event of scanCode typed while the keys in `held` are down; everything else typed
  // on the way is read and checked to be there.
  int32_t Typed(std::initializer_list<int> held, int scanCode) {
    for (int key : held) Press(key);
    Press(scanCode);
    // Read before the keys are let go, so that the last event is the press of scanCode.
    // Typed({DIK_RMENU, DIK_CAPITAL}, key) must find three events here.
    std::vector<int32_t> events = Events();
    Release(scanCode);
    for (int key : held) Release(key);
    // Takes out the releases, so that the next call starts with nothing waiting and no modifier
    // held.
    Events();
    EXPECT_EQ(keyboard->GetModifiers(), 0);
    EXPECT_EQ(events.size(), held.size() + 1);
    return events.empty() ? 0 : events.back();
  }

  sKeyboard* keyboard = nullptr;
};

TEST_F(KeyboardTest, PressAndReleaseOfM) {
  Press(DIK_M);
  Release(DIK_M);
  EXPECT_EQ(Events(), (std::vector<int32_t>{109, int32_t(0x8000006D)}));
}

TEST_F(KeyboardTest, ModifiersAreInTheCode) {
  Press(DIK_LSHIFT);
  Press(DIK_M);
  Release(DIK_M);
  Release(DIK_LSHIFT);
  // The press of a modifier already has its own bit: 0x50012 is the key code 0x10012 with 0x40000.
  // M carries the same bit in both its events, while the release of Shift comes without it.
  EXPECT_EQ(Events(),
            (std::vector<int32_t>{0x50012, 0x4004D, kRelease | 0x4004D, kRelease | kKeyLeftShift}));

  Press(DIK_RMENU);
  Press(DIK_Q);
  // 0x800040 is '@' (0x40) with the AltGr bit 0x800000.
  EXPECT_EQ(Events(), (std::vector<int32_t>{0x810017, 0x800040}));
  EXPECT_EQ(keyboard->GetModifiers(), kModAltGr);
  Release(DIK_Q);
  Release(DIK_RMENU);
  Events();

  // Each modifier key has its own bit, held while it is down.
  struct Case {
    int scanCode;
    int32_t code, bit;
  };
  const Case cases[] = {{0x3A, kKeyCapsLock, kModCapsLock},
                        {0x2A, kKeyLeftShift, kModLeftShift},
                        {0x36, kKeyRightShift, kModRightShift},
                        {0x1D, kKeyLeftCtrl, kModLeftCtrl},
                        {0x9D, kKeyRightCtrl, kModRightCtrl},
                        {0x38, kKeyLeftAlt, kModLeftAlt},
                        {0xB8, kKeyAltGr, kModAltGr}};
  for (const Case& c : cases) {
    Press(c.scanCode);
    // A neutral key typed in between shows which modifier bits are in force; exactly the one of
    // the held key is expected.
    Press(DIK_1);
    Release(DIK_1);
    Release(c.scanCode);
    const std::vector<int32_t> events = Events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], c.code | c.bit) << c.code;
    EXPECT_EQ(events[1] & kModifiers, c.bit) << c.code;
    EXPECT_EQ(events[3], kRelease | c.code) << c.code;
  }
  EXPECT_EQ(keyboard->GetModifiers(), 0);
}

TEST_F(KeyboardTest, CapsLockShiftsOnlyWhileHeld) {
  // Typed lets Caps Lock go at its end. The next line then expects a small 'a', so a press leaves
  // no lasting state behind.
  EXPECT_EQ(Typed({DIK_CAPITAL}, DIK_A), 'A' | kModCapsLock);
  EXPECT_EQ(Typed({}, DIK_A), 'a');
  EXPECT_EQ(Typed({DIK_RSHIFT, DIK_RMENU}, DIK_M), 181 | kModRightShift | kModAltGr);
  EXPECT_EQ(Typed({DIK_LCONTROL}, DIK_A), 'a' | kModLeftCtrl);  // Ctrl picks no table
}

// The character keys in all four tables: plain, a shift, AltGr, AltGr and a shift.
struct CharacterKey {
  int scanCode;
  int32_t codes[4];
};

// A key without a character of its own under AltGr repeats its plain or shifted code: 0x02 gives
// '1' and '!' in both halves, whereas 0x08 gives '{' with AltGr and falls back to '/' when a shift
// is added.
const CharacterKey kCharacterKeys[] = {
    {0x02, {'1', '!', '1', '!'}}, {0x03, {'2', '"', 178, 178}}, {0x04, {'3', 167, 179, 179}},
    {0x05, {'4', '$', '4', '$'}}, {0x06, {'5', '%', '5', '%'}}, {0x07, {'6', '&', '6', '&'}},
    {0x08, {'7', '/', '{', '/'}}, {0x09, {'8', '(', '[', '('}}, {0x0A, {'9', ')', ']', ')'}},
    {0x0B, {'0', '=', '}', '='}}, {0x0C, {223, '?', 92, 92}},   {0x0D, {180, 96, 180, 96}},
    {0x1B, {'+', '*', '~', '~'}}, {0x29, {'^', 176, '^', 176}}, {0x2B, {'#', 39, '#', 39}},
    {0x33, {',', ';', '<', ';'}}, {0x34, {'.', ':', '>', ':'}}, {0x35, {'-', '_', '-', '_'}},
    {0x56, {'<', '>', 124, 124}}, {0x1A, {252, 220, 252, 220}}, {0x27, {246, 214, 246, 214}},
    {0x28, {228, 196, 228, 196}}, {0x10, {'q', 'Q', '@', '@'}}, {0x32, {'m', 'M', 181, 181}},
    {0x11, {'w', 'W', 'w', 'W'}}, {0x15, {'z', 'Z', 'z', 'Z'}}, {0x19, {'p', 'P', 'p', 'P'}},
    {0x1E, {'a', 'A', 'a', 'A'}}, {0x26, {'l', 'L', 'l', 'L'}}, {0x2C, {'y', 'Y', 'y', 'Y'}},
    {0x31, {'n', 'N', 'n', 'N'}},
};

// The letters of a row have consecutive scan codes, so the code is the row's start plus the index:
// 'z' is at index 5 of the first row, 0x10 + 5 = 0x15.
const char* const kLetterRows[] = {"qwertzuiop", "asdfghjkl", "yxcvbnm"};
const int kLetterRowStarts[] = {0x10, 0x1E, 0x2C};

// The keys that give the same code whatever is held.
struct FixedKey {
  int scanCode;
  int32_t code;
};

// Keypad keys are a character with the keypad bit 0x10000000, as in 0x10000030 for '0' (0x30).
// Function keys count up from 0x10001 to 0x1000C.
const FixedKey kFixedKeys[] = {
    {0x01, 27},         {0x0E, 8},          {0x0F, 9},          {0x1C, 10},
    {0x39, 32},         {0x3B, 0x10001},    {0x3C, 0x10002},    {0x3D, 0x10003},
    {0x3E, 0x10004},    {0x3F, 0x10005},    {0x40, 0x10006},    {0x41, 0x10007},
    {0x42, 0x10008},    {0x43, 0x10009},    {0x44, 0x1000A},    {0x57, 0x1000B},
    {0x58, 0x1000C},    {0x52, 0x10000030}, {0x4F, 0x10000031}, {0x50, 0x10000032},
    {0x51, 0x10000033}, {0x4B, 0x10000034}, {0x4C, 0x10000035}, {0x4D, 0x10000036},
    {0x47, 0x10000037}, {0x48, 0x10000038}, {0x49, 0x10000039}, {0x53, 0x1000002C},
    {0x4E, 0x1000002B}, {0x4A, 0x1000002D}, {0x37, 0x1000002A},
};

// These scan codes have bit 0x80 set. Right Ctrl and AltGr are listed as well, so that they count
// as used, though the loop over this table passes over them.
const FixedKey kExtendedKeys[] = {
    {0x9C, 0x1000000A}, {0x9D, 0x10015}, {0xB5, 0x1000002F}, {0xB8, 0x10017}, {0xD2, 0x10020},
    {0xD3, 0x10021},    {0xC7, 0x10022}, {0xCF, 0x10023},    {0xC9, 0x10024}, {0xD1, 0x10025},
    {0xC8, 0x10026},    {0xD0, 0x10027}, {0xCB, 0x10028},    {0xCD, 0x10029},
};

const int kModifierScanCodes[] = {0x3A, 0x2A, 0x36, 0x1D, 0x38, 0x9D, 0xB8};

TEST_F(KeyboardTest, CharacterKeysInAllFourTables) {
  for (const CharacterKey& key : kCharacterKeys) {
    EXPECT_EQ(Typed({}, key.scanCode), key.codes[0]) << std::hex << key.scanCode;
    EXPECT_EQ(Typed({DIK_LSHIFT}, key.scanCode), key.codes[1] | kModLeftShift)
        << std::hex << key.scanCode;
    EXPECT_EQ(Typed({DIK_RMENU}, key.scanCode), key.codes[2] | kModAltGr)
        << std::hex << key.scanCode;
    // Caps Lock stands in for the shift here, which shows that it selects the same table as a
    // Shift key.
    EXPECT_EQ(Typed({DIK_RMENU, DIK_CAPITAL}, key.scanCode),
              key.codes[3] | kModAltGr | kModCapsLock)
        << std::hex << key.scanCode;
  }
  for (int row = 0; row < 3; row++) {
    for (int i = 0; kLetterRows[row][i]; i++) {
      const int32_t lower = kLetterRows[row][i];
      EXPECT_EQ(Typed({}, kLetterRowStarts[row] + i), lower);
      // The shift by 'a' - 'A' holds for plain ASCII letters, so other letters have their capitals
      // written out in kCharacterKeys.
      EXPECT_EQ(Typed({DIK_RSHIFT}, kLetterRowStarts[row] + i),
                (lower - 'a' + 'A') | kModRightShift);
    }
  }
}

TEST_F(KeyboardTest, FixedAndExtendedKeys) {
  for (const FixedKey& key : kFixedKeys) {
    EXPECT_EQ(Typed({}, key.scanCode), key.code) << std::hex << key.scanCode;
    // Held modifiers add their bits but leave the code itself alone: F1 stays 0x10001 below them.
    EXPECT_EQ(Typed({DIK_LSHIFT, DIK_RMENU}, key.scanCode), key.code | kModLeftShift | kModAltGr)
        << std::hex << key.scanCode;
  }
  for (const FixedKey& key : kExtendedKeys) {
    // The press of a modifier carries its own bit, so it would not equal the bare code compared
    // below.
    if (key.code == kKeyRightCtrl || key.code == kKeyAltGr) continue;  // modifiers, above
    EXPECT_EQ(Typed({}, key.scanCode), key.code) << std::hex << key.scanCode;
    EXPECT_EQ(Typed({DIK_RSHIFT}, key.scanCode), key.code | kModRightShift)
        << std::hex << key.scanCode;
  }
  // The keypad bit tells the two Enter keys apart.
  EXPECT_EQ(Typed({}, DIK_NUMPADENTER), kKeyPad | 10);
  EXPECT_EQ(Typed({}, DIK_RETURN), 10);
}

TEST_F(KeyboardTest, EveryOtherScanCodeIsUnused) {
  // Gathers the scan codes of the tables above; a key newly given a code must be added to one of
  // them, or the loop below reports it.
  std::set<int> used;
  for (const CharacterKey& key : kCharacterKeys) used.insert(key.scanCode);
  for (int row = 0; row < 3; row++)
    for (int i = 0; kLetterRows[row][i]; i++) used.insert(kLetterRowStarts[row] + i);
  for (const FixedKey& key : kFixedKeys) used.insert(key.scanCode);
  for (const FixedKey& key : kExtendedKeys) used.insert(key.scanCode);
  for (int scanCode : kModifierScanCodes) used.insert(scanCode);

  for (int scanCode = 0; scanCode < 256; scanCode++) {
    if (used.count(scanCode)) continue;
    // The four sets of held keys select the four character tables in turn.
    for (std::initializer_list<int> held :
         {std::initializer_list<int>{}, {DIK_LSHIFT}, {DIK_RMENU}, {DIK_RMENU, DIK_LSHIFT}}) {
      for (int key : held) Press(key);
      // The held keys must be read first: an unused key drops what follows it in its batch, and
      // the check below expects nothing at all.
      Events();
      Press(scanCode);
      Release(scanCode);
      EXPECT_TRUE(Events().empty()) << std::hex << scanCode;
      for (int key : held) Release(key);
      Events();
    }
  }
}

TEST_F(KeyboardTest, AnUnusedKeyEndsItsBatch) {
  Press(DIK_NUMLOCK);
  Press(DIK_M);
  Release(DIK_M);
  EXPECT_TRUE(Events().empty());

  Press(DIK_A);
  Press(DIK_SCROLL);
  Press(DIK_M);
  // 'a' came before the unused key and is delivered, while M came after it and is lost, as the
  // next read starts with 'y'.
  EXPECT_EQ(Events(), std::vector<int32_t>{'a'});
  // The next batch is read afresh.
  Press(DIK_Y);
  EXPECT_EQ(Events(), std::vector<int32_t>{'y'});
}

TEST_F(KeyboardTest, HeldKeyRepeatsAfter300AndEvery40Ms) {
  Press(DIK_ESCAPE);
  EXPECT_EQ(keyboard->GetKey(), 27);
  EXPECT_EQ(keyboard->GetKey(), 0);
  // The delay must be exceeded, not just reached: nothing comes at 300 ms, the first repeat comes
  // at 301.
  AdvanceMs(300);
  EXPECT_EQ(keyboard->GetKey(), 0);
  AdvanceMs(1);
  EXPECT_EQ(keyboard->GetKey(), 0x2000001B);
  EXPECT_EQ(keyboard->GetKey(), 0);
  // The second repeat is planned for 340 ms, 40 after the planned 300 and not after the 301 at
  // which the first was read. At 340 it is not yet due, at 341 it is.
  AdvanceMs(39);
  EXPECT_EQ(keyboard->GetKey(), 0);
  AdvanceMs(1);
  EXPECT_EQ(keyboard->GetKey(), 0x2000001B);

  // Missed repeats are caught up one per call, counted from their planned times.
  AdvanceMs(200);
  int repeats = 0;
  while (keyboard->GetKey() == 0x2000001B) repeats++;
  // The clock is at 541 ms, so the repeats planned for 380, 420, 460, 500 and 540 are due.
  EXPECT_EQ(repeats, 5);

  // A new press replaces the repeat key; any release ends it.
  Press(DIK_A);
  EXPECT_EQ(keyboard->GetKey(), 'a');
  AdvanceMs(301);
  EXPECT_EQ(keyboard->GetKey(), 'a' | kKeyRepeat);
  // Escape has been down since the start. Its release stops the repeat of A, although A itself is
  // still held.
  Release(DIK_ESCAPE);
  EXPECT_EQ(keyboard->GetKey(), kRelease | 27);
  AdvanceMs(1000);
  EXPECT_EQ(keyboard->GetKey(), 0);
}

TEST_F(KeyboardTest, RepeatsCarryTheModifiersOfThePress) {
  Press(DIK_LSHIFT);
  Press(DIK_A);
  Events();
  AdvanceMs(301);
  // The repeat is the code of the press, capital letter and Shift bit included, with the repeat
  // bit added.
  EXPECT_EQ(keyboard->GetKey(), 'A' | kModLeftShift | kKeyRepeat);
}

TEST_F(KeyboardTest, OverflowForgetsTheModifiers) {
  Press(DIK_LSHIFT);
  // Eight presses and releases make 16 events, just enough to push the Shift press out of a
  // 16-event buffer.
  for (int i = 0; i < 8; i++) {
    Press(DIK_A);
    Release(DIK_A);
  }
  // 17 events: the shift press was the oldest and is gone; its state is forgotten.
  const std::vector<int32_t> events = Events();
  ASSERT_EQ(events.size(), 16u);
  for (size_t i = 0; i < events.size(); i++)
    EXPECT_EQ(events[i], i % 2 ? kRelease | 'a' : 'a') << i;
  EXPECT_EQ(keyboard->GetModifiers(), 0);
  EXPECT_EQ(Typed({}, DIK_A), 'a');
}

TEST_F(KeyboardTest, LostKeyboardReportsNothingUntilItIsBack) {
  Press(DIK_LSHIFT);
  Press(DIK_ESCAPE);
  Events();
  ASSERT_EQ(keyboard->GetModifiers(), kModLeftShift);

  NullInputSetFocus(false);
  Press(DIK_M);
  for (int i = 0; i < 3; i++) {
    // Each step is longer than the 300 ms repeat delay, so a repeat still running would show.
    AdvanceMs(500);
    EXPECT_EQ(keyboard->GetKey(), 0);  // no repeat of the Escape held before
  }
  EXPECT_EQ(keyboard->GetModifiers(), 0);

  NullInputSetFocus(true);
  EXPECT_EQ(keyboard->GetKey(), 0);  // this call gets the device back
  // Shift was never let go on the host, so a plain 'a' proves that the driver started afresh.
  Press(DIK_A);
  EXPECT_EQ(Events(), std::vector<int32_t>{'a'});  // the Shift of before is not held
}

TEST_F(KeyboardTest, ALostReadIsReportedOnceAsDebugText) {
  NullInputSetFocus(false);
  const std::string text = DebugTextOf([this] {
    // Three reads without the focus must leave one message: the text is compared as a whole, so a
    // second one would fail the test.
    for (int i = 0; i < 3; i++) keyboard->GetKey();
  });
  const HRESULT lost = DIERR_INPUTLOST;
  char expected[64];
  // The first number is the low word of the result, 30 for DIERR_INPUTLOST (0x8007001E); the
  // second is the full value in hexadecimal.
  FormatString(expected, sizeof(expected), "keyboard error %d (%x)", lost & 0xFFFF, lost);
  EXPECT_EQ(text, expected);
}

}  // namespace
