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
