// The pointing device driver.
#include "framework/system/pointer.h"

#include "framework/system/errors.h"
#include "framework/system/input.h"

namespace {

// The numbers the assertion messages carry, not lines of this file: they stay (AssertFailed).
constexpr sInputOpenLines kLinesOpen = {.create = 3240, .cooperation = 3243, .capabilities = 3247};
constexpr int kLineFormat = 3257;
constexpr int kLineAxisMode = 3276;

constexpr int kButtonsRead = 4;

}  // namespace

sPointer::sPointer(const DIDEVICEINSTANCEA& instance) {
  DIDEVCAPS caps;
  device = OpenInputDevice(instance, kLinesOpen, caps);
  buttonCount = static_cast<int32_t>(caps.dwButtons);
  axisCount = static_cast<int32_t>(caps.dwAxes);

  if (GET_DIDEVICE_TYPE(caps.dwDevType) == DIDEVTYPE_MOUSE) {
    kind = kMouse;
    if (FAILED(device->SetDataFormat(&c_dfDIMouse))) AssertFailed(kLineFormat, "system");
    priority = 10;
  }

  if (!SetDeviceProperty(device, DIPROP_AXISMODE, DIPROPAXISMODE_ABS))
    AssertFailed(kLineAxisMode, "system");

  DebugPrintf("  caps: type %d = %08x, buttons %d, axes %d\n", kind, caps.dwDevType, buttonCount,
              axisCount);
  device->Acquire();
  RegisterDriver(kDriverPointer, this);
}

sPointer::~sPointer() {
  device->Unacquire();
  device->Release();
}

void sPointer::GetState(sPointerState& state) {
  state.kind = kind;
  state.axes = axisCount;
  state.buttonCount = buttonCount;

  DIMOUSESTATE now;
  if (SUCCEEDED(device->GetDeviceState(sizeof(now), &now))) {
    last = now;
  } else {
    // Nothing read is trusted: no button counts as held, so no chord ends the show by chance.
    for (BYTE& button : last.rgbButtons) button = 0;
    device->Acquire();
  }

  state.x = last.lX;
  state.y = last.lY;
  state.z = last.lZ;
  state.buttons = 0;
  for (int i = 0; i < kButtonsRead; i++)
    if (last.rgbButtons[i] & 0x80) state.buttons |= 1 << i;
}
