// The system unit: the process shell and the services every other unit relies on.
//
//   system/shell.h     WinMain, the window, the worker threads, the end of the process
//   system/registry.h  sDriver and the driver table
//   system/errors.h    ErrorExit, Fatal, AssertFailed, DebugPrintf, DebugOut
//   system/format.h    FormatString, the bounded formatter
//   system/sound.h     AudioThread, the sound driver and CD audio
//   system/clock.h     GetMilliseconds, GetMicroseconds
//   system/input.h     InitInput, ReleaseInput: DirectInput and its drivers
//   system/keyboard.h  sKeyboard and the key event codes
//   system/pointer.h   sPointer, sPointerState
//   system/profiler.h  sProfiler: frame marks and the bar that shows them
//   system/graphics.h  StartGraphics, ReleaseGraphics: DirectDraw and Direct3D for the process
//   system/windriver.h sWinDriver, the display driver (seen as an sDisplay, display.h)
//
// Each service that joins adds its header here.
#pragma once

#include "framework/system/clock.h"
#include "framework/system/errors.h"
#include "framework/system/format.h"
#include "framework/system/graphics.h"
#include "framework/system/input.h"
#include "framework/system/keyboard.h"
#include "framework/system/pointer.h"
#include "framework/system/profiler.h"
#include "framework/system/registry.h"
#include "framework/system/shell.h"
#include "framework/system/sound.h"
#include "framework/system/windriver.h"
