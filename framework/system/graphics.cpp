#include "framework/system/graphics.h"

#include <mutex>

#include "framework/helpers.h"
#include "framework/system/errors.h"
#include "framework/system/shell.h"
#include "framework/system/windriver.h"

LPDIRECTDRAW DirectDraw1;
LPDIRECTDRAW2 DirectDraw2;
LPDIRECT3D2 Direct3D;
LPDIRECT3DDEVICE2 Device3D;
LPDIRECT3DVIEWPORT2 Viewport3D;
LPDIRECT3DMATERIAL2 FrontMaterial;
D3DMATERIALHANDLE FrontMaterialHandle;
LPDIRECT3DMATERIAL2 BackMaterial;
D3DMATERIALHANDLE BackMaterialHandle;
char* ChosenDeviceName;
D3DDEVICEDESC ChosenDeviceDesc;

namespace {

// The window that was given exclusive access; the display goes back to it in normal mode.
HWND CooperativeWindow;

bool DeviceTaken;
char ChosenName[256];  // the copy ChosenDeviceName points to

// Guards the release and the start-up hand-over. Recursive: a release can fail into Fatal, which
// releases again. Never destroyed, since threads may still fail while the process ends.
std::recursive_mutex& GraphicsLock = *new std::recursive_mutex;
DWORD StartUpThread;  // the thread between BeginGraphicsStartUp and EndGraphicsStartUp, or 0
bool OtherThreadFailed;

}  // namespace

void BeginGraphicsStartUp() {
  std::lock_guard guard(GraphicsLock);
  StartUpThread = GetCurrentThreadId();
  OtherThreadFailed = false;
}

bool EndGraphicsStartUp() {
  std::lock_guard guard(GraphicsLock);
  StartUpThread = 0;
  if (OtherThreadFailed) ReleaseGraphics();
  return !OtherThreadFailed;
}

void ReleaseGraphicsOnFailure() {
  std::lock_guard guard(GraphicsLock);
  if (StartUpThread == GetCurrentThreadId()) StartUpThread = 0;  // it starts nothing any more
  if (StartUpThread == 0) {
    ReleaseGraphics();
    return;
  }
  OtherThreadFailed = true;
}

void ReleaseGraphics() {
  std::lock_guard guard(GraphicsLock);
  // A lock of the back buffer ends while its surface is still good: after DirectDraw has given
  // the screen back it could not, and a fatal message would give way to that failure.
  if (sWinDriver* display = ActiveDisplay) display->UnlockBack();
  ReleaseAndClear(Viewport3D);
  ReleaseAndClear(FrontMaterial);
  ReleaseAndClear(BackMaterial);
  ReleaseAndClear(Device3D);
  ReleaseAndClear(Direct3D);
  ReleaseAndClear(DirectDraw2);
  if (DirectDraw1) {
    DirectDraw1->SetCooperativeLevel(CooperativeWindow, DDSCL_NORMAL);
    DirectDraw1->Release();
    DirectDraw1 = nullptr;
  }
}

void StartGraphics() {
  DirectDraw1 = nullptr;
  DirectDraw2 = nullptr;
  Direct3D = nullptr;
  Device3D = nullptr;
  Viewport3D = nullptr;
  FrontMaterial = BackMaterial = nullptr;
  FrontMaterialHandle = BackMaterialHandle = 0;
  ChosenDeviceName = nullptr;
  ChosenDeviceDesc = {};

  CoInitialize(nullptr);
  if (FAILED(DirectDrawCreate(nullptr, &DirectDraw1, nullptr)))
    ErrorExit("No Direct Draw V5.0 or later installed!");
  CooperativeWindow = WindowHandle;
  if (FAILED(DirectDraw1->SetCooperativeLevel(WindowHandle, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)))
    ErrorExit("Could not get exclusive Direct Draw access");
  if (FAILED(DirectDraw1->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&DirectDraw2))))
    ErrorExit("No Direct Draw V5.0 or later installed!");
  if (FAILED(DirectDraw2->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&Direct3D))))
    ErrorExit("No Direct 3D found");

  DeviceTaken = false;
  Direct3D->EnumDevices(EnumDeviceCallback, nullptr);
  DebugPrintf("d3d selected <%s>\n", ChosenDeviceName);
  DebugPrintf("Info:\n");
  DebugPrintf("Window %p\ndd1 %p\ndd2 %p\nd3d %p\n", static_cast<void*>(WindowHandle),
              static_cast<void*>(DirectDraw1), static_cast<void*>(DirectDraw2),
              static_cast<void*>(Direct3D));
}

// A ramp (mono) device is taken only while nothing better has been seen.
HRESULT EnumDeviceCallback(GUID* guid, LPSTR description, LPSTR name, LPD3DDEVICEDESC hardware,
                           LPD3DDEVICEDESC software, LPVOID context) {
  const bool isHardware = hardware->dcmColorModel != 0;
  const D3DDEVICEDESC& relevant = isHardware ? *hardware : *software;
  DebugPrintf("d3d device <%s> <%s>\n", description, name);
  if (!isHardware && DeviceTaken && relevant.dcmColorModel == D3DCOLOR_MONO) return D3DENUMRET_OK;
  DeviceTaken = true;
  ChosenDeviceDesc = *hardware;
  CopyText(ChosenName, name, sizeof ChosenName - 1);
  ChosenDeviceName = ChosenName;
  return isHardware ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}
