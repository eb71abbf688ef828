#include "framework/system/graphics.h"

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

template <typename Interface>
void ReleaseInterface(Interface*& pointer) {
  if (pointer) pointer->Release();
  pointer = nullptr;
}

}  // namespace

void ReleaseGraphics() {
  ReleaseInterface(Viewport3D);
  ReleaseInterface(FrontMaterial);
  ReleaseInterface(BackMaterial);
  ReleaseInterface(Device3D);
  ReleaseInterface(Direct3D);
  ReleaseInterface(DirectDraw2);
  if (DirectDraw1) {
    DirectDraw1->SetCooperativeLevel(CooperativeWindow, DDSCL_NORMAL);
    DirectDraw1->Release();
    DirectDraw1 = nullptr;
  }
}
