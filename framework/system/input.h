// Input: the keyboards and mice, read through DirectInput. InitInput opens DirectInput and
// registers an sKeyboard (kind 3) for every keyboard and an sPointer (kind 2) for every mouse;
// the drivers are destroyed with all the others, and ReleaseInput then lets DirectInput go.
#pragma once

#include "platform/dinput.h"

// The process-wide DirectInput interface, null outside InitInput ... ReleaseInput.
extern IDirectInput* DirectInput;

// Fatal "No Direct Input" when there is none.
void InitInput();
void ReleaseInput();

// ---- for the device drivers ----
// The assertion lines of the steps every driver takes to open its device.
struct sInputOpenLines {
  int create;
  int cooperation;
  int capabilities;
};

// Creates the device of instance, shared with other programs while the window is in front, and
// reads its capabilities into caps; a step that fails is an assertion on its line.
IDirectInputDevice* OpenInputDevice(const DIDEVICEINSTANCEA& instance, const sInputOpenLines& lines,
                                    DIDEVCAPS& caps);
// Sets a device-wide DWORD property; false when the device refuses it.
bool SetDeviceProperty(IDirectInputDevice* device, REFGUID property, DWORD value);
