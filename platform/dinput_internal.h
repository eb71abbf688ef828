// Between the DirectInput stand-in's files: the DirectInput object opens devices, the devices
// take what the host hears.
#pragma once

#include <mutex>

#include "platform/dinput.h"
#include "platform/host/host.h"

// Guards every device's state: the host delivers input on its own thread.
std::mutex& InputLock();

// The instance GUID of the machine profile's device number `index`.
GUID InputDeviceGuid(int index);
// Fills a device instance record for the profile's device number `index`.
void DescribeInputDevice(int index, DIDEVICEINSTANCEA& instance);

// A new device for the profile's device number `index`, holding a reference to its owner.
IDirectInputDevice* NewInputDevice(IDirectInput* owner, int index);

// Hands one input from the host to every device that collects it.
void DeliverHostInput(const sHostInput& input);
