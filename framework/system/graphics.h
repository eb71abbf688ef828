// DirectDraw and Direct3D for the whole process: StartGraphics opens them once before any
// driver exists, ReleaseGraphics lets them go at the end (and from the fatal routines).
// The display driver (windriver.h) and its 3D objects use these interfaces.
#pragma once

#include "platform/d3d.h"

extern LPDIRECTDRAW DirectDraw1;
extern LPDIRECTDRAW2 DirectDraw2;
extern LPDIRECT3D2 Direct3D;
extern LPDIRECT3DDEVICE2 Device3D;      // made by sWinDriver::SetDisplayMode
extern LPDIRECT3DVIEWPORT2 Viewport3D;  // made by sWinDriver::SetDisplayMode
extern LPDIRECT3DMATERIAL2 FrontMaterial;
extern D3DMATERIALHANDLE FrontMaterialHandle;
extern LPDIRECT3DMATERIAL2 BackMaterial;
extern D3DMATERIALHANDLE BackMaterialHandle;

// The 3D device taken at start-up: its name (null until one is taken) and its hardware
// description, whose Z-buffer depths decide the depth of a Z-buffer.
extern char* ChosenDeviceName;
extern D3DDEVICEDESC ChosenDeviceDesc;

// Exclusive full-screen DirectDraw for the application window, IDirectDraw2, IDirect3D2 and the
// choice of a 3D device. Every failure ends the process through ErrorExit.
void StartGraphics();

// Ends the display's lock of its back buffer, releases the 3D objects, Direct3D and both
// DirectDraw interfaces that exist, gives the display back (DDSCL_NORMAL) and clears all of
// them. Safe to call more than once.
void ReleaseGraphics();

// A thread that fails (ErrorExit, Fatal) gives the display back through ReleaseGraphicsOnFailure.
// While the main thread brings graphics and the drivers up, between BeginGraphicsStartUp and
// EndGraphicsStartUp, no other thread may touch them: a failure elsewhere then leaves the
// release to the main thread, which does it at the end of its start-up. EndGraphicsStartUp
// returns false when some other thread has failed since start-up began; the process is ending
// and no show should start.
void BeginGraphicsStartUp();
bool EndGraphicsStartUp();
void ReleaseGraphicsOnFailure();

// Releases an interface if there is one and clears the pointer.
template <typename Interface>
void ReleaseAndClear(Interface*& pointer) {
  if (pointer) pointer->Release();
  pointer = nullptr;
}

// IDirect3D2::EnumDevices callback of StartGraphics: the first hardware device, else the last
// software device that is not a ramp device, else the first device reported.
HRESULT EnumDeviceCallback(GUID* guid, LPSTR description, LPSTR name, LPD3DDEVICEDESC hardware,
                           LPD3DDEVICEDESC software, LPVOID context);
