// The pointing device driver: a mouse read through DirectInput with absolute axes, registered
// under driver kind 2 with priority 10 for every mouse InitInput finds.
#pragma once

#include <cstdint>

#include "framework/system/registry.h"
#include "platform/dinput.h"

// What GetState fills in.
struct sPointerState {
  int32_t x, y;     // the sums of all movements since the device was acquired
  int32_t z;        // the wheel, likewise
  int32_t w;        // a fourth axis; a mouse leaves it alone
  int32_t buttons;  // bit i while button i is held: 0 left, 1 right, 2 middle, 3 fourth
  int32_t axes;
  int32_t buttonCount;
  int32_t kind;  // 1: a mouse
};

class sPointer : public sDriver {
 public:
  static constexpr int32_t kMouse = 1;

  // Opens the device and registers the driver under kind 2.
  explicit sPointer(const DIDEVICEINSTANCEA& instance);
  ~sPointer() override;

  // When the device cannot be read (the window is in the background), the state is the last
  // one read with no button held, and the device is asked back for the next call.
  virtual void GetState(sPointerState& state);

  IDirectInputDevice* device = nullptr;
  int32_t kind = 0;
  int32_t buttonCount = 0;
  int32_t axisCount = 0;
  DIMOUSESTATE last = {};  // the last state read
};
