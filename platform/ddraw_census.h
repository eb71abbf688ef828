// What the DirectDraw and Direct3D stand-in tells tests beyond the interfaces themselves: the
// objects alive right now, the video memory they hold, and which kind of 3D device an
// interface stands for.
#pragma once

#include <cstdint>

#include "platform/d3d.h"
#include "platform/machine.h"

struct sDirectDrawCensus {
  int32_t directDraws;
  int32_t surfaces;  // all of them; the next five count kinds of surface
  int32_t primaries;
  int32_t backBuffers;
  int32_t zBuffers;
  int32_t offscreen;
  int32_t textures;
  int32_t palettes;
  int32_t devices;
  int32_t viewports;
  int32_t materials;
  uint32_t videoMemoryUsed;  // bytes
};

sDirectDrawCensus DirectDrawCensus();

// The kind of the machine's 3D device behind a device interface.
sMachine::sDevice3D::eType DeviceType(IDirect3DDevice2* device);
// Between BeginScene and EndScene.
bool DeviceInScene(IDirect3DDevice2* device);
// The material handle of D3DLIGHTSTATE_MATERIAL.
DWORD DeviceMaterial(IDirect3DDevice2* device);
