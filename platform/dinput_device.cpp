// A DirectInput device: a keyboard, a mouse, or another device of the machine profile. It
// collects what the host hears while it is acquired: the state of its keys, buttons and axes
// for GetDeviceState, and, once a buffer size is set, the changes as events for GetDeviceData.
// A device in foreground mode is lost when the application window loses the focus; it stays
// unacquired until the application acquires it again.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/com_object.h"
#include "platform/dinput_internal.h"
#include "platform/machine.h"

namespace {

constexpr int kKeys = 256;
constexpr int kMaxAxes = 3;  // x, y and the wheel
constexpr int kMaxButtons = 32;
constexpr DWORD kMaxBufferSize = 1024;
constexpr DWORD kOldCapsSize = 24;  // the capabilities record before force feedback
constexpr BYTE kDown = 0x80;

const GUID* const kAxisGuids[kMaxAxes] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis};

// Never destroyed: the host may still deliver input while the process ends.
class InputDevice;
// The pointers hold no reference: each device enters itself in its constructor and leaves in its
// destructor, both under InputLock.
std::vector<InputDevice*>& Devices() {
  static auto* devices = new std::vector<InputDevice*>;
  return *devices;
}

// Shared by all devices, so events read from a keyboard and a mouse can be merged in order. The
// first event gets 1.
std::atomic<DWORD> Sequence{0};

// Where the data format puts each object of the device; -1 where it does not.
struct sObjectOffsets {
  int32_t keys[kKeys];
  int32_t axes[kMaxAxes];
  int32_t buttons[kMaxButtons];
};

// A device needs SetDataFormat before Acquire, and both the format and the properties are fixed
// while it is acquired. Hear then updates the state and the ring, which GetDeviceState and
// GetDeviceData read; InputLock guards what they share.
class InputDevice final : public tComObject<IDirectInputDevice> {
 public:
  InputDevice(IDirectInput* owner, int index) : owner(owner), index(index) {
    // The reference keeps the DirectInput object alive as long as the device, and with it the
    // host's input.
    owner->AddRef();
    const sMachine::sInputDevice& profile = Machine().inputDevices[index];
    type = profile.type;
    // The profile's raw numbers go to GetCapabilities, while the clamped ones below bound the
    // loops and array indices. A profile with 40 buttons reports 40, but only the first 32 carry
    // input.
    capsAxes = profile.axes;
    capsButtons = profile.buttons;
    axes = std::clamp<int32_t>(profile.axes, 0, kMaxAxes);
    buttons = std::clamp<int32_t>(profile.buttons, 0, kMaxButtons);
    std::fill(std::begin(offsets.keys), std::end(offsets.keys), -1);
    std::fill(std::begin(offsets.axes), std::end(offsets.axes), -1);
    std::fill(std::begin(offsets.buttons), std::end(offsets.buttons), -1);
    // Done last, because Hear may be called as soon as the device is in the list and the lock is
    // free.
    std::lock_guard lock(InputLock());
    Devices().push_back(this);
  }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(riid == IID_IDirectInputDeviceA)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IDirectInputDevice*>(this);
    return S_OK;
  }

  HRESULT GetCapabilities(LPDIDEVCAPS caps) override {
    if (!caps) return DIERR_INVALIDPARAM;
    if (caps->dwSize != sizeof(DIDEVCAPS) && caps->dwSize != kOldCapsSize)
      return DIERR_INVALIDPARAM;
    if (Machine().inputFault == sMachine::kInputCapabilitiesFail) return DIERR_GENERIC;
    DIDEVCAPS full = {};
    full.dwSize = caps->dwSize;
    full.dwFlags = DIDC_ATTACHED;
    full.dwDevType = DeviceType();
    full.dwAxes = static_cast<DWORD>(capsAxes);
    full.dwButtons = static_cast<DWORD>(capsButtons);
    // Copies only as much as the caller has room for: the 24-byte record ends after dwPOVs. dwSize
    // goes back as it came.
    std::memcpy(caps, &full, caps->dwSize);
    return DI_OK;
  }

  HRESULT GetProperty(REFGUID property, LPDIPROPHEADER header) override {
    const HRESULT checked = CheckDeviceProperty(header);
    if (FAILED(checked)) return checked;
    std::lock_guard lock(InputLock());
    // The header is the first member of DIPROPDWORD, and CheckDeviceProperty has confirmed that
    // the record has that full size.
    DWORD& value = reinterpret_cast<DIPROPDWORD*>(header)->dwData;
    if (property == DIPROP_BUFFERSIZE)
      value = bufferSize;
    else if (property == DIPROP_AXISMODE)
      value = absolute ? DIPROPAXISMODE_ABS : DIPROPAXISMODE_REL;
    else
      return DIERR_UNSUPPORTED;
    return DI_OK;
  }

  HRESULT SetProperty(REFGUID property, LPCDIPROPHEADER header) override {
    const HRESULT checked = CheckDeviceProperty(header);
    if (FAILED(checked)) return checked;
    if (Machine().inputFault == sMachine::kInputPropertyFails) return DIERR_GENERIC;
    std::lock_guard lock(InputLock());
    if (acquired) return DIERR_ACQUIRED;
    const DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    if (property == DIPROP_BUFFERSIZE) {
      // A request for 2000 events gets 1024 and DI_PROPNOEFFECT, which is a success code. A size
      // of 0 turns buffering off.
      bufferSize = std::min(value, kMaxBufferSize);
      ring.assign(bufferSize, DIDEVICEOBJECTDATA{});
      // The new ring starts empty; events queued under the old size are dropped.
      first = queued = 0;
      return value > kMaxBufferSize ? DI_PROPNOEFFECT : DI_OK;
    }
    if (property == DIPROP_AXISMODE) {
      if (value != DIPROPAXISMODE_ABS && value != DIPROPAXISMODE_REL) return DIERR_INVALIDPARAM;
      absolute = value == DIPROPAXISMODE_ABS;
      return DI_OK;
    }
    return DIERR_UNSUPPORTED;
  }

  HRESULT Acquire() override {
    std::lock_guard lock(InputLock());
    if (!hasFormat) return DIERR_INVALIDPARAM;
    // Returns before the resets below, so a repeated Acquire does not forget held keys or queued
    // events.
    if (acquired) return DI_NOEFFECT;
    // A foreground device cannot be acquired without the focus; the application has to try again
    // once its window has it.
    if ((cooperation & DISCL_FOREGROUND) && !HostInputFocused()) return DIERR_OTHERAPPHASPRIO;
    acquired = true;
    lost = false;
    overflow = false;
    // Resetting the two counters is enough to drop events left from the previous acquisition.
    first = queued = 0;
    // Nothing is known to be held, and the absolute axes count from here.
    std::fill(std::begin(keyDown), std::end(keyDown), false);
    std::fill(std::begin(buttonDown), std::end(buttonDown), false);
    std::fill(std::begin(position), std::end(position), 0);
    std::fill(std::begin(motion), std::end(motion), 0);
    return DI_OK;
  }

  HRESULT Unacquire() override {
    std::lock_guard lock(InputLock());
    // An application that lets go by itself is not told of an earlier loss afterwards.
    lost = false;
    if (!acquired) return DI_NOEFFECT;
    acquired = false;
    return DI_OK;
  }

  HRESULT GetDeviceState(DWORD size, LPVOID state) override {
    std::lock_guard lock(InputLock());
    // Comes before the argument checks, so even a call with a wrong size uses up the single
    // DIERR_INPUTLOST report.
    const HRESULT readable = Readable();
    if (FAILED(readable)) return readable;
    if (!state || size != dataSize) return DIERR_INVALIDPARAM;
    auto* block = static_cast<BYTE*>(state);
    // Objects that are up, and bytes no object is mapped to, read as 0.
    std::memset(block, 0, size);
    for (int k = 0; k < kKeys; k++)
      if (offsets.keys[k] >= 0 && keyDown[k]) block[offsets.keys[k]] = kDown;
    for (int b = 0; b < buttons; b++)
      if (offsets.buttons[b] >= 0 && buttonDown[b]) block[offsets.buttons[b]] = kDown;
    for (int a = 0; a < axes; a++) {
      if (offsets.axes[a] < 0) continue;
      const LONG value = absolute ? position[a] : motion[a];
      // Copied bytewise because the caller's block is only known as bytes and need not be aligned
      // for a LONG.
      std::memcpy(block + offsets.axes[a], &value, sizeof(value));
    }
    // Relative axes report the movement since the last look.
    std::fill(std::begin(motion), std::end(motion), 0);
    return DI_OK;
  }

  HRESULT GetDeviceData(DWORD objectSize, LPDIDEVICEOBJECTDATA data, LPDWORD count,
                        DWORD flags) override {
    if (!count || objectSize != sizeof(DIDEVICEOBJECTDATA)) return DIERR_INVALIDPARAM;
    const DWORD wanted = *count;
    *count = 0;
    std::lock_guard lock(InputLock());
    const HRESULT readable = Readable();
    if (FAILED(readable)) return readable;
    if (bufferSize == 0) return DIERR_NOTBUFFERED;
    const DWORD taken = std::min(wanted, queued);
    // The index wraps at the end of the ring: with bufferSize 8, first 6 and taken 3 it reads
    // slots 6, 7 and 0. With a null data pointer nothing is copied, but the events still count as
    // taken.
    for (DWORD i = 0; i < taken && data; i++) data[i] = ring[(first + i) % bufferSize];
    const bool overflowed = overflow;
    // A peek leaves the overflow mark as well as the events, so the next real read reports the
    // loss again.
    if (!(flags & DIGDD_PEEK)) {
      first = (first + taken) % bufferSize;
      queued -= taken;
      overflow = false;
    }
    *count = taken;
    return overflowed ? DI_BUFFEROVERFLOW : DI_OK;
  }

  HRESULT SetDataFormat(LPCDIDATAFORMAT format) override {
    if (!format || format->dwSize != sizeof(DIDATAFORMAT) ||
        format->dwObjSize != sizeof(DIOBJECTDATAFORMAT) || format->dwDataSize % 4 != 0 ||
        (format->dwNumObjs && !format->rgodf))
      return DIERR_INVALIDPARAM;
    if (Machine().inputFault == sMachine::kInputDataFormatFails) return DIERR_GENERIC;
    std::lock_guard lock(InputLock());
    if (acquired) return DIERR_ACQUIRED;
    // Mapped into a local first, so a refused format leaves the previous one in force.
    sObjectOffsets mapped;
    if (!MapFormat(*format, mapped)) return DIERR_INVALIDPARAM;
    offsets = mapped;
    dataSize = format->dwDataSize;
    // The format sets the axis mode and overrides an earlier DIPROP_AXISMODE, so that property has
    // to be set after the format.
    absolute = (format->dwFlags & DIDF_ABSAXIS) != 0;
    hasFormat = true;
    return DI_OK;
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    const DWORD access = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
    const DWORD when = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
    // Exactly one flag of each pair must be set; both together or neither is refused.
    if (access != DISCL_EXCLUSIVE && access != DISCL_NONEXCLUSIVE) return DIERR_INVALIDPARAM;
    if (when != DISCL_FOREGROUND && when != DISCL_BACKGROUND) return DIERR_INVALIDPARAM;
    if (!IsWindow(window)) return DIERR_INVALIDPARAM;
    if (Machine().inputFault == sMachine::kInputCooperativeLevelFails) return DIERR_GENERIC;
    std::lock_guard lock(InputLock());
    // Accepted while the device is acquired; Hear looks at the mode when the focus goes, so a
    // change counts from the next blur.
    cooperation = flags;
    return DI_OK;
  }

  HRESULT GetDeviceInfo(LPDIDEVICEINSTANCEA instance) override {
    if (!instance || instance->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
    DescribeInputDevice(index, *instance);
    return DI_OK;
  }

  // Called with the input lock held.
  void Hear(const sHostInput& input, DWORD time) {
    if (!acquired) return;
    switch (input.kind) {
      case eHostInput::kKeyDown:
      case eHostInput::kKeyUp: {
        // The range test guards the array index below.
        if (type != DIDEVTYPE_KEYBOARD || input.code < 0 || input.code >= kKeys) return;
        const bool down = input.kind == eHostInput::kKeyDown;
        keyDown[input.code] = down;
        // The old state is not compared, so a repeated key-down is recorded again each time it
        // arrives.
        Record(offsets.keys[input.code], down ? kDown : 0, time);
        return;
      }
      case eHostInput::kMouseMove:
        // A diagonal move becomes two events with the same time stamp and rising sequence numbers;
        // a purely horizontal one records x alone.
        Move(0, input.x, time);
        Move(1, input.y, time);
        return;
      case eHostInput::kMouseWheel: Move(2, input.z, time); return;
      case eHostInput::kButtonDown:
      case eHostInput::kButtonUp: {
        if (type != DIDEVTYPE_MOUSE || input.code < 0 || input.code >= buttons) return;
        const bool down = input.kind == eHostInput::kButtonDown;
        buttonDown[input.code] = down;
        Record(offsets.buttons[input.code], down ? kDown : 0, time);
        return;
      }
      case eHostInput::kBlur:
        // Background devices keep collecting through a loss of focus.
        if (cooperation & DISCL_FOREGROUND) {
          acquired = false;
          lost = true;
        }
        return;
      // Getting the focus back acquires nothing; the application has to call Acquire.
      case eHostInput::kFocus: return;
    }
  }

 private:
  ~InputDevice() override {
    {
      // The inner scope frees the lock before the owner is released. That release may destroy the
      // DirectInput object, whose destructor calls HostInputStart, and this runs without the input
      // lock.
      std::lock_guard lock(InputLock());
      auto& devices = Devices();
      devices.erase(std::find(devices.begin(), devices.end(), this));
    }
    owner->Release();
  }

  DWORD DeviceType() const {
    DIDEVICEINSTANCEA instance;
    DescribeInputDevice(index, instance);
    return instance.dwDevType;
  }

  // Only whole-device properties of one DWORD exist here.
  static HRESULT CheckDeviceProperty(LPCDIPROPHEADER header) {
    if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
        header->dwSize != sizeof(DIPROPDWORD))
      return DIERR_INVALIDPARAM;
    if (header->dwHow != DIPH_DEVICE || header->dwObj != 0) return DIERR_OBJECTNOTFOUND;
    return DI_OK;
  }

  // A lost device says so once; after that it is simply not acquired.
  HRESULT Readable() {
    // The caller must hold the input lock, since this read also changes the state.
    if (lost) {
      lost = false;
      return DIERR_INPUTLOST;
    }
    return acquired ? DI_OK : DIERR_NOTACQUIRED;
  }

  // Gives each object of the format the first fitting object of the device not yet placed.
  bool MapFormat(const DIDATAFORMAT& format, sObjectOffsets& mapped) const {
    std::fill(std::begin(mapped.keys), std::end(mapped.keys), -1);
    std::fill(std::begin(mapped.axes), std::end(mapped.axes), -1);
    std::fill(std::begin(mapped.buttons), std::end(mapped.buttons), -1);
    for (DWORD i = 0; i < format.dwNumObjs; i++) {
      const DIOBJECTDATAFORMAT& object = format.rgodf[i];
      // The instance sits in bits 8 to 23: a type of 0x1E04 asks for button 0x1E. The cast to WORD
      // drops the optional flag, and 0xFFFF stands for any instance.
      const WORD instance = DIDFT_GETINSTANCE(object.dwType);
      const bool anyInstance = instance == DIDFT_GETINSTANCE(DIDFT_ANYINSTANCE);
      const bool optional = (object.dwType & DIDFT_OPTIONAL) != 0;
      // An entry that names both axis and button types counts as neither, finds no slot and is
      // treated like a missing object.
      const bool isAxis = (object.dwType & DIDFT_AXIS) && !(object.dwType & DIDFT_BUTTON);
      const bool isButton = (object.dwType & DIDFT_BUTTON) && !(object.dwType & DIDFT_AXIS);
      const auto fits = [&](int instanceNumber, const GUID& guid, int32_t place) {
        // A placed object is not given out twice, so two entries for any button get buttons 0 and
        // 1. A null pguid matches every object of the kind.
        if (place >= 0) return false;
        if (object.pguid && !(*object.pguid == guid)) return false;
        return anyInstance || instance == instanceNumber;
      };
      int32_t* slot = nullptr;
      DWORD width = 1;
      if (isAxis) {
        width = sizeof(LONG);
        for (int a = 0; a < axes && !slot; a++)
          if (fits(a, *kAxisGuids[a], mapped.axes[a])) slot = &mapped.axes[a];
      } else if (isButton && type == DIDEVTYPE_KEYBOARD) {
        // Scan codes serve as instance numbers here, so an entry naming an instance lands on
        // exactly that key.
        for (int k = 0; k < kKeys && !slot; k++)
          if (fits(k, GUID_Key, mapped.keys[k])) slot = &mapped.keys[k];
      } else if (isButton) {
        for (int b = 0; b < buttons && !slot; b++)
          if (fits(b, GUID_Button, mapped.buttons[b])) slot = &mapped.buttons[b];
      }
      // A missing object is passed over only if marked optional; otherwise the whole format fails.
      // A format with four required buttons is refused by a mouse with two.
      if (!slot) {
        if (optional) continue;
        return false;
      }
      if (object.dwOfs % width != 0 || object.dwOfs + width > format.dwDataSize) return false;
      *slot = static_cast<int32_t>(object.dwOfs);
    }
    return true;
  }

  void Move(int axis, int32_t delta, DWORD time) {
    // Only a mouse moves, and axes the profile lacks are ignored: with two axes the wheel does
    // nothing.
    if (type != DIDEVTYPE_MOUSE || axis >= axes || delta == 0) return;
    position[axis] += delta;
    motion[axis] += delta;
    // Movements of 5 and then -2 are recorded as 5 and 3 in absolute mode, and as 5 and -2 in
    // relative mode. Position and motion are updated even when the event itself is not kept.
    Record(offsets.axes[axis], static_cast<DWORD>(absolute ? position[axis] : delta), time);
  }

  // A full buffer gives up its oldest event, so that what is read last is what happened last.
  void Record(int32_t offset, DWORD data, DWORD time) {
    // Objects outside the data format produce no events. The size test also protects the
    // remainders below from a division by zero.
    if (offset < 0 || bufferSize == 0) return;
    // With bufferSize 4, first 3 and queued 4, dropping the oldest makes first 0 and queued 3, so
    // the new event goes to slot (0 + 3) % 4 = 3, the one just freed.
    if (queued == bufferSize) {
      overflow = true;
      first = (first + 1) % bufferSize;
      queued--;
    }
    ring[(first + queued) % bufferSize] = {static_cast<DWORD>(offset), data, time, ++Sequence};
    queued++;
  }

  IDirectInput* owner;
  int index;
  int32_t type = 0;
  int32_t capsAxes = 0, capsButtons = 0;  // as the device reports them
  int32_t axes = 0, buttons = 0;          // the ones that carry input here

  // Until SetCooperativeLevel is called the device works in the background, so it can be acquired
  // without the focus and survives a blur.
  DWORD cooperation = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
  bool hasFormat = false;
  DWORD dataSize = 0;
  sObjectOffsets offsets;
  bool absolute = false;

  bool acquired = false;
  bool lost = false;
  bool keyDown[kKeys] = {};
  bool buttonDown[kMaxButtons] = {};
  int32_t position[kMaxAxes] = {};  // sum of the movements since the device was acquired
  int32_t motion[kMaxAxes] = {};    // since the last GetDeviceState

  DWORD bufferSize = 0;
  std::vector<DIDEVICEOBJECTDATA> ring;
  // The unread events start at slot first and run on for queued slots, wrapping at bufferSize;
  // queued never exceeds bufferSize.
  DWORD first = 0, queued = 0;
  bool overflow = false;
};

}  // namespace

// One mutex serves all devices and, like the device list, is never destroyed. It is not recursive,
// so code that holds it must not call a method that takes it.
std::mutex& InputLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

IDirectInputDevice* NewInputDevice(IDirectInput* owner, int index) {
  return new InputDevice(owner, index);
}

void DeliverHostInput(const sHostInput& input) {
  // Read once, so every device that hears this input stamps it with the same time.
  const DWORD time = timeGetTime();
  std::lock_guard lock(InputLock());
  // The lock is held for the whole walk, so no device can enter or leave the list meanwhile.
  for (InputDevice* device : Devices()) device->Hear(input, time);
}
