// Bringing input up and down.
#include "framework/system/input.h"

#include "framework/system/errors.h"
#include "framework/system/keyboard.h"
#include "framework/system/pointer.h"
#include "framework/system/shell.h"

IDirectInput* DirectInput;

namespace {

// Every device is listed; the ones the framework has no driver for are passed over.
BOOL OpenInputDevice(LPCDIDEVICEINSTANCEA instance, LPVOID) {
  DebugPrintf("Input Device <%s> <%s>\n", instance->tszInstanceName, instance->tszProductName);
  switch (GET_DIDEVICE_TYPE(instance->dwDevType)) {
    case DIDEVTYPE_MOUSE: new sPointer(*instance); break;
    case DIDEVTYPE_KEYBOARD: new sKeyboard(*instance); break;
  }
  return DIENUM_CONTINUE;
}

}  // namespace

void InitInput() {
  if (FAILED(DirectInputCreateA(InstanceHandle, DIRECTINPUT_VERSION, &DirectInput, nullptr)))
    Fatal("No Direct Input");
  DirectInput->EnumDevices(0, OpenInputDevice, nullptr, DIEDFL_ATTACHEDONLY);
}

void ReleaseInput() {
  if (!DirectInput) return;
  DirectInput->Release();
  DirectInput = nullptr;
}
