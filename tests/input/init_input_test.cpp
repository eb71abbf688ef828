// InitInput and ReleaseInput: one driver per keyboard and mouse of the machine, the device
// list as debug text, and the failures that end the main thread.
#include <string>

#include "tests/common/debug_text.h"
#include "tests/input/input_fixture.h"

namespace {

using InitInputTest = InputTest;

// Counts the occupied slots of one driver kind; each comparison adds 0 or 1.
int Registered(int32_t kind) {
  int count = 0;
  for (int slot = 0; slot < kDriverSlots; slot++) count += GetDriver(kind, slot) != nullptr;
  return count;
}

TEST_F(InitInputTest, OneDriverPerKeyboardAndMouse) {
  InitInput();
  EXPECT_NE(DirectInput, nullptr);
  EXPECT_EQ(Registered(kDriverKeyboard), 1);
  EXPECT_EQ(Registered(kDriverPointer), 1);
  // The table returns a common driver pointer, so the cast checks at run time that the right class
  // was registered for the kind.
  EXPECT_NE(dynamic_cast<sKeyboard*>(GetDriver(kDriverKeyboard, -1)), nullptr);
  EXPECT_NE(dynamic_cast<sPointer*>(GetDriver(kDriverPointer, -1)), nullptr);

  // The same order as in the fixture's TearDown, which runs once more after this and must cope
  // with an empty table and released input.
  DestroyDrivers();
  ClearDrivers();
  ReleaseInput();
  EXPECT_EQ(DirectInput, nullptr);
  ReleaseInput();  // once more does nothing
}

TEST_F(InitInputTest, NoDevicesNoDrivers) {
  Machine().inputDeviceCount = 0;
  InitInput();
  EXPECT_EQ(Registered(kDriverKeyboard), 0);
  EXPECT_EQ(Registered(kDriverPointer), 0);
  EXPECT_EQ(GetDriver(kDriverPointer, -1), nullptr);
}

TEST_F(InitInputTest, TwoMiceTheFirstIsBest) {
  // Entries 2 and 3 follow the keyboard and the wheel mouse of the default profile; they count
  // once inputDeviceCount is raised to 4.
  Machine().inputDevices[2] = {DIDEVTYPE_MOUSE, 2, 2, "Trackball"};
  Machine().inputDevices[3] = {DIDEVTYPE_JOYSTICK, 2, 8, "Joystick"};  // no driver for it
  Machine().inputDeviceCount = 4;
  InitInput();
  EXPECT_EQ(Registered(kDriverPointer), 2);
  EXPECT_EQ(Registered(kDriverKeyboard), 1);
  EXPECT_EQ(GetDriver(kDriverPointer, -1), GetDriver(kDriverPointer, 0));
  sPointerState state;
  // Slot 1 must be the second mouse: its 2 buttons differ from the 4 of the wheel mouse.
  static_cast<sPointer*>(GetDriver(kDriverPointer, 1))->GetState(state);
  EXPECT_EQ(state.buttonCount, 2);
}

TEST_F(InitInputTest, ListsTheDevicesAsDebugText) {
  const std::string text = DebugTextOf([] { InitInput(); });
  // The low byte of the caps value is the device type, 3 for a keyboard and 2 for a mouse.
  EXPECT_EQ(text,
            "Input Device <Keyboard> <Keyboard>\n"
            "  caps: 00000403, buttons 105, axes 0\n"
            "Input Device <Wheel Mouse> <Wheel Mouse>\n"
            "  caps: type 1 = 00000202, buttons 4, axes 3\n");
}

TEST_F(InitInputTest, NoDirectInputIsFatal) {
  Machine().directInputFails = true;
  // A fatal error ends the thread that runs into it, so the call needs a worker; on the test's own
  // thread it would end the test run.
  EXPECT_EQ(RunOnWorker([] { InitInput(); }), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, "Fatal:No Direct Input\n");
}

TEST_F(InitInputTest, DevicesThatCannotBeSetUpAreAssertions) {
  // One row for each step of opening a device: the device type, the step made to fail and the line
  // number the assertion text must show.
  struct Case {
    int32_t deviceType;
    int32_t fault;
    int line;
  };
  const Case cases[] = {
      {DIDEVTYPE_KEYBOARD, sMachine::kInputCreateDeviceFails, 3103},
      {DIDEVTYPE_KEYBOARD, sMachine::kInputCooperativeLevelFails, 3106},
      {DIDEVTYPE_KEYBOARD, sMachine::kInputCapabilitiesFail, 3110},
      {DIDEVTYPE_KEYBOARD, sMachine::kInputDataFormatFails, 3115},
      {DIDEVTYPE_KEYBOARD, sMachine::kInputPropertyFails, 3124},
      {DIDEVTYPE_MOUSE, sMachine::kInputCreateDeviceFails, 3240},
      {DIDEVTYPE_MOUSE, sMachine::kInputCooperativeLevelFails, 3243},
      {DIDEVTYPE_MOUSE, sMachine::kInputCapabilitiesFail, 3247},
      {DIDEVTYPE_MOUSE, sMachine::kInputDataFormatFails, 3257},
      {DIDEVTYPE_MOUSE, sMachine::kInputPropertyFails, 3276},
  };
  for (const Case& c : cases) {
    ResetMachine();
    // A single device in the profile makes sure that the message comes from the type under test.
    Machine().inputDevices[0] = {c.deviceType, 3, 4, "Device"};
    Machine().inputDeviceCount = 1;
    Machine().inputFault = c.fault;
    // Cleared each round, so the text compared below can only come from this call.
    PendingMessage[0] = 0;
    EXPECT_EQ(RunOnWorker([] { InitInput(); }), kFatalExitCode);
    char expected[64];
    FormatString(expected, sizeof(expected), "Fatal:Assertion in line %d, file system\n", c.line);
    EXPECT_STREQ(PendingMessage, expected);
    // The device failed before its driver was complete, so no driver may be left in the table.
    EXPECT_EQ(GetDriver(kDriverKeyboard, -1), nullptr);
    EXPECT_EQ(GetDriver(kDriverPointer, -1), nullptr);
    // The worker ended in the middle of InitInput; this releases what it had created, so the next
    // round starts without a DirectInput object.
    ReleaseInput();
  }
}

}  // namespace
