// Bringing input up and down.
#include "framework/system/input.h"

#include "framework/system/errors.h"
#include "framework/system/graphics.h"
#include "framework/system/keyboard.h"
#include "framework/system/pointer.h"
#include "framework/system/shell.h"

IDirectInput* DirectInput;

namespace {

// Every device is listed; the ones the framework has no driver for are passed over.
BOOL OpenDriver(LPCDIDEVICEINSTANCEA instance, LPVOID) {
  DebugPrintf("Input Device <%s> <%s>\n", instance->tszInstanceName, instance->tszProductName);
  switch (GET_DIDEVICE_TYPE(instance->dwDevType)) {
    case DIDEVTYPE_MOUSE: new sPointer(*instance); break;
    case DIDEVTYPE_KEYBOARD: new sKeyboard(*instance); break;
  }
  return DIENUM_CONTINUE;
}

// The window was closed while the devices were being opened: the program is ending as the user
// asked, and a device for a window that is gone is no failure of ours. The thread ends as a
// fatal error would end it, but without a message.
[[noreturn]] void EndWithTheWindow(IDirectInputDevice* device) {
  device->Release();
  ReleaseGraphicsOnFailure();
  ExitThread(kFatalExitCode);
}

}  // namespace

void InitInput() {
  if (FAILED(DirectInputCreateA(InstanceHandle, DIRECTINPUT_VERSION, &DirectInput, nullptr)))
    Fatal("No Direct Input");
  DirectInput->EnumDevices(0, OpenDriver, nullptr, DIEDFL_ATTACHEDONLY);
}

void ReleaseInput() {
  if (!DirectInput) return;
  DirectInput->Release();
  DirectInput = nullptr;
}

IDirectInputDevice* OpenInputDevice(const DIDEVICEINSTANCEA& instance, const sInputOpenLines& lines,
                                    DIDEVCAPS& caps) {
  IDirectInputDevice* device = nullptr;
  if (FAILED(DirectInput->CreateDevice(instance.guidInstance, &device, nullptr)))
    AssertFailed(lines.create, "system");
  if (FAILED(device->SetCooperativeLevel(WindowHandle, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND))) {
    if (WindowHandle && !IsWindow(WindowHandle)) EndWithTheWindow(device);
    AssertFailed(lines.cooperation, "system");
  }
  caps = {};
  caps.dwSize = sizeof(caps);
  if (FAILED(device->GetCapabilities(&caps))) AssertFailed(lines.capabilities, "system");
  return device;
}

bool SetDeviceProperty(IDirectInputDevice* device, REFGUID property, DWORD value) {
  DIPROPDWORD word = {};
  word.diph.dwSize = sizeof(word);
  word.diph.dwHeaderSize = sizeof(word.diph);
  word.diph.dwHow = DIPH_DEVICE;
  word.dwData = value;
  return SUCCEEDED(device->SetProperty(property, &word.diph));
}
