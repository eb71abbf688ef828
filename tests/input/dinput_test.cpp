// The DirectInput stand-in as the framework uses it: the device list from the machine profile,
// opening, formats, the event buffer and its overflow, the mouse state, and the lost device.
#include <cstring>
#include <string>
#include <vector>

#include "tests/input/input_fixture.h"

namespace {

// Gives each test its own DirectInput object on a freshly reset machine. Tests open their device
// into the shared member, which Open, SetDword, Read and Mouse then work on, so one of the tests'
// CreateDevice calls must come before those last three.
class DirectInputTest : public InputTest {
 protected:
  void SetUp() override {
    // The base class resets the machine profile first, so that a fault set by an earlier test
    // cannot fail this creation.
    InputTest::SetUp();
    ASSERT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &input, nullptr), DI_OK);
  }
  void TearDown() override {
    // The device goes before the object that created it, and both before the base class resets the
    // machine. Either may be null: not every test opens a device, and SetUp may have failed.
    if (device) device->Release();
    if (input) input->Release();
    InputTest::TearDown();
  }

  // Lists the attached devices of one type, or of all types for 0. The callback captures nothing,
  // as it must convert to a plain function pointer; the vector reaches it through the reference
  // argument, and each record is copied out during the call.
  std::vector<DIDEVICEINSTANCEA> List(DWORD devType = 0) {
    std::vector<DIDEVICEINSTANCEA> found;
    input->EnumDevices(
        devType,
        [](LPCDIDEVICEINSTANCEA instance, LPVOID reference) -> BOOL {
          static_cast<std::vector<DIDEVICEINSTANCEA>*>(reference)->push_back(*instance);
          return DIENUM_CONTINUE;
        },
        &found, DIEDFL_ATTACHEDONLY);
    return found;
  }

  // Opens the system keyboard or mouse ready to read, as the framework's drivers do.
  void Open(REFGUID which, const DIDATAFORMAT& format, DWORD bufferSize) {
    // The ASSERT macros need a function returning void; a failure here leaves Open but not the
    // test that called it.
    ASSERT_EQ(input->CreateDevice(which, &device, nullptr), DI_OK);
    ASSERT_EQ(device->SetCooperativeLevel(window.window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
              DI_OK);
    ASSERT_EQ(device->SetDataFormat(&format), DI_OK);
    // A size of 0 leaves the property alone, and the device then has no event buffer, which
    // UnbufferedDevicesHaveNoEvents relies on.
    if (bufferSize) { ASSERT_EQ(SetDword(DIPROP_BUFFERSIZE, bufferSize), DI_OK); }
    // Acquiring comes last, because an acquired device refuses a new format or buffer size with
    // DIERR_ACQUIRED.
    ASSERT_EQ(device->Acquire(), DI_OK);
  }

  // Sets a property of the device as a whole, which is why the object field of the header stays 0.
  // The result is handed back unchecked, since some tests expect a refusal.
  HRESULT SetDword(REFGUID property, DWORD value) {
    DIPROPDWORD record = {};
    record.diph.dwSize = sizeof(record);
    record.diph.dwHeaderSize = sizeof(record.diph);
    record.diph.dwHow = DIPH_DEVICE;
    record.dwData = value;
    return device->SetProperty(property, &record.diph);
  }

  // Reads up to `wanted` buffered events. The count goes in as the room available and comes back
  // as the number delivered, to which the vector is then cut, so its size is what tests check.
  HRESULT Read(std::vector<DIDEVICEOBJECTDATA>& records, DWORD wanted = 16, DWORD flags = 0) {
    records.assign(wanted, DIDEVICEOBJECTDATA{});
    DWORD count = wanted;
    HRESULT result =
        device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records.data(), &count, flags);
    records.resize(count);
    return result;
  }

  DIMOUSESTATE Mouse() {
    DIMOUSESTATE state;
    // A pattern other than 0 shows up any field the call fails to write: an untouched button would
    // read 0x55 where the tests expect 0 or 0x80.
    std::memset(&state, 0x55, sizeof(state));
    EXPECT_EQ(device->GetDeviceState(sizeof(state), &state), DI_OK);
    return state;
  }

  // Both pointers are owned by the fixture and released in TearDown, so a test must not release
  // them itself.
  IDirectInput* input = nullptr;
  IDirectInputDevice* device = nullptr;
};

TEST_F(DirectInputTest, CreationChecksItsArguments) {
  IDirectInput* other = nullptr;
  EXPECT_EQ(DirectInputCreateA(nullptr, 0x0600, &other, nullptr), DIERR_OLDDIRECTINPUTVERSION);
  EXPECT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, nullptr, nullptr), DIERR_INVALIDPARAM);
  Machine().directInputFails = true;
  EXPECT_TRUE(FAILED(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &other, nullptr)));
  // A refused creation must leave the pointer null, so there is nothing to release here.
  EXPECT_EQ(other, nullptr);
}

TEST_F(DirectInputTest, ListsTheProfileDevices) {
  std::vector<DIDEVICEINSTANCEA> all = List();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(GET_DIDEVICE_TYPE(all[0].dwDevType), DIDEVTYPE_KEYBOARD);
  EXPECT_EQ(GET_DIDEVICE_TYPE(all[1].dwDevType), DIDEVTYPE_MOUSE);
  EXPECT_STREQ(all[1].tszProductName, "Wheel Mouse");
  EXPECT_FALSE(all[0].guidInstance == all[1].guidInstance);
  EXPECT_EQ(List(DIDEVTYPE_MOUSE).size(), 1u);
  EXPECT_EQ(List(DIDEVTYPE_JOYSTICK).size(), 0u);

  // The profile is read at each listing, so a change made after the DirectInput object was created
  // shows in the next list.
  Machine().inputDeviceCount = 0;
  EXPECT_TRUE(List().empty());
  Machine().inputDeviceCount = 3;
  Machine().inputDevices[2] = {DIDEVTYPE_MOUSE, 2, 2, "Second Mouse"};
  ASSERT_EQ(List(DIDEVTYPE_MOUSE).size(), 2u);
  EXPECT_STREQ(List(DIDEVTYPE_MOUSE)[1].tszInstanceName, "Second Mouse");

  // A callback that stops ends the list.
  int calls = 0;
  // Three devices are in the profile by now, yet the callback runs once because it answers
  // DIENUM_STOP.
  input->EnumDevices(
      0,
      [](LPCDIDEVICEINSTANCEA, LPVOID calls) -> BOOL {
        ++*static_cast<int*>(calls);
        return DIENUM_STOP;
      },
      &calls, 0);
  EXPECT_EQ(calls, 1);
}

TEST_F(DirectInputTest, OpensListedDevicesOnly) {
  std::vector<DIDEVICEINSTANCEA> all = List();
  // The instance GUID of a listed device is enough to open it, and GetDeviceInfo must give the
  // same GUID back.
  ASSERT_EQ(input->CreateDevice(all[1].guidInstance, &device, nullptr), DI_OK);
  DIDEVICEINSTANCEA info = {};
  info.dwSize = sizeof(info);
  ASSERT_EQ(device->GetDeviceInfo(&info), DI_OK);
  EXPECT_TRUE(info.guidInstance == all[1].guidInstance);

  IDirectInputDevice* none = nullptr;
  EXPECT_EQ(input->CreateDevice(InputGuid(0x7F), &none, nullptr), DIERR_DEVICENOTREG);
  EXPECT_EQ(none, nullptr);
}

TEST_F(DirectInputTest, CapabilitiesComeFromTheProfile) {
  ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &device, nullptr), DI_OK);
  DIDEVCAPS caps = {};
  // The caller states the size of the record before the call; the 40 tried below does not match
  // the 44 bytes of DIDEVCAPS and is refused.
  caps.dwSize = sizeof(caps);
  ASSERT_EQ(sizeof(caps), 44u);
  ASSERT_EQ(device->GetCapabilities(&caps), DI_OK);
  EXPECT_EQ(GET_DIDEVICE_TYPE(caps.dwDevType), DIDEVTYPE_MOUSE);
  EXPECT_EQ(caps.dwAxes, 3u);
  EXPECT_EQ(caps.dwButtons, 4u);
  EXPECT_TRUE(caps.dwFlags & DIDC_ATTACHED);
  caps.dwSize = 40;
  EXPECT_EQ(device->GetCapabilities(&caps), DIERR_INVALIDPARAM);
}

TEST_F(DirectInputTest, DeviceSetUpFollowsTheRules) {
  ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &device, nullptr), DI_OK);
  // No format yet: nothing to acquire.
  EXPECT_EQ(device->Acquire(), DIERR_INVALIDPARAM);
  // The level needs one flag of each pair, exclusive or not and foreground or background; here the
  // first is absent.
  EXPECT_EQ(device->SetCooperativeLevel(window.window, DISCL_FOREGROUND), DIERR_INVALIDPARAM);
  EXPECT_EQ(device->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
            DIERR_INVALIDPARAM);
  EXPECT_EQ(device->SetCooperativeLevel(window.window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
            DI_OK);
  // The mouse format asks for axes a keyboard does not have.
  EXPECT_EQ(device->SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM);
  // The refused mouse format leaves the device usable, so the right one can still be set.
  EXPECT_EQ(device->SetDataFormat(&c_dfDIKeyboard), DI_OK);

  DIPROPDWORD bad = {};
  bad.diph.dwSize = sizeof(bad);
  // The header is 16 bytes long. The outer size is correct, so the wrong header size alone must
  // cause the refusal.
  bad.diph.dwHeaderSize = 12;
  EXPECT_EQ(device->SetProperty(DIPROP_BUFFERSIZE, &bad.diph), DIERR_INVALIDPARAM);
  EXPECT_EQ(SetDword(DIPROP_BUFFERSIZE, 16), DI_OK);

  EXPECT_EQ(device->Acquire(), DI_OK);
  // DI_NOEFFECT is a success code, so a test with FAILED would not tell a repeated call from a
  // first one; the exact value is compared.
  EXPECT_EQ(device->Acquire(), DI_NOEFFECT);
  EXPECT_EQ(device->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
  EXPECT_EQ(SetDword(DIPROP_BUFFERSIZE, 8), DIERR_ACQUIRED);
  EXPECT_EQ(device->Unacquire(), DI_OK);
  EXPECT_EQ(device->Unacquire(), DI_NOEFFECT);

  std::vector<DIDEVICEOBJECTDATA> records;
  // The buffer size was set above, so this failure comes from the device being released by
  // Unacquire and not from a device without a buffer.
  EXPECT_EQ(Read(records), DIERR_NOTACQUIRED);
}

TEST_F(DirectInputTest, KeysArriveAsBufferedScanCodes) {
  Open(GUID_SysKeyboard, c_dfDIKeyboard, 16);
  NullInputKey(DIK_M, true);
  AdvanceMs(5);
  NullInputKey(DIK_M, false);
  NullInputKey(DIK_RMENU, true);

  std::vector<DIDEVICEOBJECTDATA> records;
  // Peeking with room for two of the three waiting events is a plain success; the full read after
  // it must still find three.
  ASSERT_EQ(Read(records, 2, DIGDD_PEEK), DI_OK);
  ASSERT_EQ(records.size(), 2u);  // peeking leaves them
  ASSERT_EQ(Read(records), DI_OK);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].dwOfs, DWORD{DIK_M});
  // Bit 0x80 of the data tells a press from a release; the offset is the scan code in the keyboard
  // format.
  EXPECT_EQ(records[0].dwData & 0x80, 0x80u);
  EXPECT_EQ(records[1].dwOfs, DWORD{DIK_M});
  EXPECT_EQ(records[1].dwData & 0x80, 0u);
  EXPECT_EQ(records[2].dwOfs, DWORD{DIK_RMENU});
  // Time stamps are in milliseconds of the virtual clock, which moved by 5 between the press and
  // the release of M.
  EXPECT_EQ(records[1].dwTimeStamp - records[0].dwTimeStamp, 5u);
  EXPECT_LT(records[0].dwSequence, records[1].dwSequence);
  ASSERT_EQ(Read(records), DI_OK);
  EXPECT_TRUE(records.empty());

  BYTE keys[256];
  // The immediate state does not depend on the event buffer: the events have been read, but the
  // right Alt key is still down.
  ASSERT_EQ(device->GetDeviceState(sizeof(keys), keys), DI_OK);
  EXPECT_EQ(keys[DIK_RMENU], 0x80);
  EXPECT_EQ(keys[DIK_M], 0);
}

TEST_F(DirectInputTest, SeventeenEventsOverflowTheBufferOf16) {
  Open(GUID_SysKeyboard, c_dfDIKeyboard, 16);
  // Seventeen different scan codes, DIK_Q to DIK_Q + 16, so that the first and last records tell
  // which event was dropped.
  for (int i = 0; i < 17; i++) NullInputKey(DIK_Q + i, true);

  std::vector<DIDEVICEOBJECTDATA> records;
  // An overflow is a success code and comes together with the 16 events that were kept.
  ASSERT_EQ(Read(records, 16), DI_BUFFEROVERFLOW);
  ASSERT_EQ(records.size(), 16u);
  // The oldest one gave way, so the buffer ends with what happened last.
  EXPECT_EQ(records.front().dwOfs, DWORD{DIK_Q + 1});
  EXPECT_EQ(records.back().dwOfs, DWORD{DIK_Q + 16});
  ASSERT_EQ(Read(records), DI_OK);  // reported once

  // Even steps press and odd steps release, so one key yields 16 separate events.
  for (int i = 0; i < 16; i++) NullInputKey(DIK_A, i % 2 == 0);
  EXPECT_EQ(Read(records), DI_OK);  // exactly full is no overflow
  EXPECT_EQ(records.size(), 16u);
}

TEST_F(DirectInputTest, UnbufferedDevicesHaveNoEvents) {
  Open(GUID_SysKeyboard, c_dfDIKeyboard, 0);
  std::vector<DIDEVICEOBJECTDATA> records;
  EXPECT_EQ(Read(records), DIERR_NOTBUFFERED);
}

TEST_F(DirectInputTest, MouseAxesAccumulateInAbsoluteMode) {
  Open(GUID_SysMouse, c_dfDIMouse, 0);
  // Open has already acquired the device, so the axis mode is refused until Unacquire.
  ASSERT_EQ(SetDword(DIPROP_AXISMODE, DIPROPAXISMODE_ABS), DIERR_ACQUIRED);
  device->Unacquire();
  ASSERT_EQ(SetDword(DIPROP_AXISMODE, DIPROPAXISMODE_ABS), DI_OK);
  ASSERT_EQ(device->Acquire(), DI_OK);

  NullInputMouseMove(10, -3);
  NullInputMouseWheel(120);
  NullInputButton(0, true);
  NullInputButton(2, true);
  DIMOUSESTATE state = Mouse();
  EXPECT_EQ(state.lX, 10);
  EXPECT_EQ(state.lY, -3);
  EXPECT_EQ(state.lZ, 120);
  EXPECT_EQ(state.rgbButtons[0], 0x80);
  EXPECT_EQ(state.rgbButtons[1], 0);
  EXPECT_EQ(state.rgbButtons[2], 0x80);
  EXPECT_EQ(state.rgbButtons[3], 0);

  // The x position goes back from 10 to 0, while y was not moved and must keep its -3.
  NullInputMouseMove(-10, 0);
  NullInputButton(0, false);
  NullInputButton(7, true);  // a button the mouse does not have
  state = Mouse();
  EXPECT_EQ(state.lX, 0);
  EXPECT_EQ(state.lY, -3);  // absolute: it stays
  EXPECT_EQ(state.rgbButtons[0], 0);
  // The size passed must match the data format that was set; four bytes less than DIMOUSESTATE is
  // refused.
  EXPECT_EQ(device->GetDeviceState(sizeof(state) - 4, &state), DIERR_INVALIDPARAM);

  // Relative mode reports what moved since the last look.
  device->Unacquire();
  ASSERT_EQ(SetDword(DIPROP_AXISMODE, DIPROPAXISMODE_REL), DI_OK);
  ASSERT_EQ(device->Acquire(), DI_OK);
  NullInputMouseMove(4, 0);
  // The first look returns the 4 and clears it, so a second look without a move gives 0. Each call
  // of Mouse therefore changes what the next one sees.
  EXPECT_EQ(Mouse().lX, 4);
  EXPECT_EQ(Mouse().lX, 0);
}

TEST_F(DirectInputTest, KeyboardsHearNoMouseAndMiceNoKeys) {
  Open(GUID_SysKeyboard, c_dfDIKeyboard, 16);
  NullInputMouseMove(5, 5);
  NullInputButton(0, true);
  std::vector<DIDEVICEOBJECTDATA> records;
  // The read succeeds with no records: an event of the other device is not an error.
  ASSERT_EQ(Read(records), DI_OK);
  EXPECT_TRUE(records.empty());
}

TEST_F(DirectInputTest, LosingTheFocusLosesTheDevice) {
  Open(GUID_SysKeyboard, c_dfDIKeyboard, 16);
  NullInputKey(DIK_A, true);
  NullInputSetFocus(false);
  NullInputKey(DIK_Y, true);

  std::vector<DIDEVICEOBJECTDATA> records;
  // The loss is reported once. That read also leaves the device unacquired, so the next one gives
  // DIERR_NOTACQUIRED, and a foreground device cannot be acquired again while the focus is
  // elsewhere.
  EXPECT_EQ(Read(records), DIERR_INPUTLOST);
  EXPECT_EQ(Read(records), DIERR_NOTACQUIRED);
  EXPECT_EQ(device->Acquire(), DIERR_OTHERAPPHASPRIO);

  NullInputSetFocus(true);
  ASSERT_EQ(device->Acquire(), DI_OK);
  NullInputKey(DIK_M, true);
  ASSERT_EQ(Read(records), DI_OK);
  ASSERT_EQ(records.size(), 1u);  // the keys of before and of the background are gone
  EXPECT_EQ(records[0].dwOfs, DWORD{DIK_M});
}

TEST_F(DirectInputTest, BackgroundDevicesKeepListening) {
  // Set up by hand, because Open asks for the foreground level; with the background level, Acquire
  // must succeed without the focus.
  ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &device, nullptr), DI_OK);
  ASSERT_EQ(device->SetCooperativeLevel(window.window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND),
            DI_OK);
  ASSERT_EQ(device->SetDataFormat(&c_dfDIKeyboard), DI_OK);
  ASSERT_EQ(SetDword(DIPROP_BUFFERSIZE, 4), DI_OK);
  NullInputSetFocus(false);
  ASSERT_EQ(device->Acquire(), DI_OK);
  NullInputKey(DIK_A, true);
  std::vector<DIDEVICEOBJECTDATA> records;
  ASSERT_EQ(Read(records), DI_OK);
  EXPECT_EQ(records.size(), 1u);
}

TEST_F(DirectInputTest, FaultPointsFailTheirStep) {
  IDirectInputDevice* opened = nullptr;
  Machine().inputFault = sMachine::kInputCreateDeviceFails;
  EXPECT_TRUE(FAILED(input->CreateDevice(GUID_SysKeyboard, &opened, nullptr)));
  EXPECT_EQ(opened, nullptr);

  // The steps of opening, in order; each fault point fails its own step only.
  const int32_t faults[] = {sMachine::kInputCooperativeLevelFails, sMachine::kInputCapabilitiesFail,
                            sMachine::kInputDataFormatFails, sMachine::kInputPropertyFails};
  // Each round opens a fresh device while faults are off, then sets one fault and runs the four
  // steps. With expected = 2 the data format fails, while the property set after it must still
  // succeed.
  for (int expected = 0; expected < 4; expected++) {
    Machine().inputFault = sMachine::kInputFine;
    ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &opened, nullptr), DI_OK);
    Machine().inputFault = faults[expected];
    DIDEVCAPS caps = {};
    caps.dwSize = sizeof(caps);
    DIPROPDWORD size = {};
    size.diph = {sizeof(size), sizeof(size.diph), 0, DIPH_DEVICE};
    // The elements of a braced list are evaluated from left to right, so the steps run in this
    // order, which must match the order of `faults`.
    const HRESULT results[] = {
        opened->SetCooperativeLevel(window.window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
        opened->GetCapabilities(&caps), opened->SetDataFormat(&c_dfDIKeyboard),
        opened->SetProperty(DIPROP_BUFFERSIZE, &size.diph)};
    for (int step = 0; step < 4; step++)
      EXPECT_EQ(FAILED(results[step]), step == expected) << "fault " << expected;
    // This device belongs to the round and not to the fixture, so it is released here.
    opened->Release();
  }
}

}  // namespace
