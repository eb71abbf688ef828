// The DirectInput object: lists the machine profile's devices and opens them. While any
// DirectInput object lives, the host's input goes to the devices.
#include <atomic>
#include <cstdio>

#include "platform/com_object.h"
#include "platform/dinput_internal.h"
#include "platform/machine.h"

namespace {

constexpr DWORD kOldestVersion = 0x0300;

// Counts the living DirectInput objects, so that only the first starts the host's input and only
// the last stops it.
std::atomic<int> LiveDirectInputs{0};

class DirectInput final : public tComObject<IDirectInput> {
 public:
  DirectInput() {
    // fetch_add returns the count before the addition, so 0 means this is the first object.
    if (LiveDirectInputs.fetch_add(1) == 0) HostInputStart(DeliverHostInput);
  }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(riid == IID_IDirectInputA)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IDirectInput*>(this);
    return S_OK;
  }

  HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE* device, IUnknown* outer) override {
    if (!device) return DIERR_INVALIDPARAM;
    *device = nullptr;
    if (outer) return DIERR_NOAGGREGATION;
    const int index = FindDevice(instance);
    if (index < 0) return DIERR_DEVICENOTREG;
    // Tested after the lookup, so an unknown GUID still answers DIERR_DEVICENOTREG under this
    // fault.
    if (Machine().inputFault == sMachine::kInputCreateDeviceFails) return DIERR_GENERIC;
    *device = NewInputDevice(this, index);
    return DI_OK;
  }

  HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, LPVOID reference,
                      DWORD flags) override {
    if (!callback) return DIERR_INVALIDPARAM;
    // Every device of the profile is attached, so DIEDFL_ATTACHEDONLY changes nothing. The
    // callback may open the device it is given.
    for (int i = 0; i < DeviceCount(); i++) {
      if (devType != 0 && Machine().inputDevices[i].type != static_cast<int32_t>(devType)) continue;
      DIDEVICEINSTANCEA instance;
      DescribeInputDevice(i, instance);
      // Stopping early is not an error; the caller still gets DI_OK.
      if (callback(&instance, reference) == DIENUM_STOP) break;
    }
    return DI_OK;
  }

 private:
  ~DirectInput() override {
    // fetch_sub returns the count before the subtraction, so 1 means the last object is going.
    if (LiveDirectInputs.fetch_sub(1) == 1) HostInputStart(nullptr);
  }

  // Holds the profile's count between 0 and the kMaxInputDevices limit, so the loops here can use
  // it as their bound.
  static int DeviceCount() {
    const int count = Machine().inputDeviceCount;
    return count < 0 ? 0 : count > sMachine::kMaxInputDevices ? sMachine::kMaxInputDevices : count;
  }

  // The system keyboard and mouse are the first of their kind.
  static int FindDevice(REFGUID instance) {
    int32_t systemType = 0;
    if (instance == GUID_SysKeyboard) systemType = DIDEVTYPE_KEYBOARD;
    if (instance == GUID_SysMouse) systemType = DIDEVTYPE_MOUSE;
    for (int i = 0; i < DeviceCount(); i++) {
      // A system GUID matches by kind, so the lowest index of that kind wins; any other GUID must
      // equal the one derived from the index. The answer is -1 when nothing matches.
      if (systemType ? Machine().inputDevices[i].type == systemType
                     : InputDeviceGuid(i) == instance)
        return i;
    }
    return -1;
  }
};

}  // namespace

// The identity rests on the position in the profile: index 2 is InputGuid(0x42). Reordering the
// profile gives the devices other GUIDs.
GUID InputDeviceGuid(int index) { return InputGuid(static_cast<BYTE>(0x40 + index)); }

void DescribeInputDevice(int index, DIDEVICEINSTANCEA& instance) {
  const sMachine::sInputDevice& device = Machine().inputDevices[index];
  instance = {};
  instance.dwSize = sizeof(instance);
  instance.guidInstance = InputDeviceGuid(index);
  // Derived from the kind, not the index, so two mice share the product GUID InputGuid(0x62) but
  // differ in guidInstance.
  instance.guidProduct = InputGuid(static_cast<BYTE>(0x60 + device.type));
  DWORD subtype = 0;
  if (device.type == DIDEVTYPE_MOUSE) subtype = DIDEVTYPEMOUSE_TRADITIONAL;
  if (device.type == DIDEVTYPE_KEYBOARD) subtype = DIDEVTYPEKEYBOARD_PCENH;
  if (device.type == DIDEVTYPE_JOYSTICK) subtype = DIDEVTYPEJOYSTICK_TRADITIONAL;
  // The shift binds tighter than the or, so the subtype lands in the second byte: a keyboard gives
  // 3 | 4 << 8 = 0x0403. Kinds without a subtype leave that byte 0.
  instance.dwDevType = static_cast<DWORD>(device.type) | subtype << 8;
  const char* name = device.name ? device.name : "";
  // A name too long for the field is cut and still ends in a zero byte.
  std::snprintf(instance.tszInstanceName, sizeof(instance.tszInstanceName), "%s", name);
  std::snprintf(instance.tszProductName, sizeof(instance.tszProductName), "%s", name);
}

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, LPDIRECTINPUT* directInput,
                           IUnknown* outer) {
  if (!directInput) return DIERR_INVALIDPARAM;
  *directInput = nullptr;
  if (outer) return DIERR_NOAGGREGATION;
  // Versions from 0x0300 to 0x0500 pass. A newer one is told that this DirectInput is too old, an
  // older one that it counts as a beta.
  if (version > DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
  if (version < kOldestVersion) return DIERR_BETADIRECTINPUTVERSION;
  if (Machine().directInputFails) return DIERR_GENERIC;
  *directInput = new DirectInput;
  return DI_OK;
}
