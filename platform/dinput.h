// The slice of DirectInput 5 that the framework calls, declared from scratch: the DirectInput
// object that lists and opens devices, and the device interface with its data formats,
// properties, buffered events and immediate state.
//
// The devices are the ones the machine profile lists (machine.h, input section); the host feeds
// them keyboard scan codes, mouse motion, buttons and the window's focus (host.h, input
// section). A device opened with DISCL_FOREGROUND collects input only while acquired, can be
// acquired only while the application window has the focus, and is lost when it goes.
// Numeric values are our own unless the framework's behaviour names one.
#pragma once

#include "platform/win32.h"

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// ---- results ------------------------------------------------------------------------------
#define DI_OK S_OK
#define DI_NOEFFECT S_FALSE
#define DI_BUFFEROVERFLOW S_FALSE  // the data came, but some was lost before it
#define DI_PROPNOEFFECT S_FALSE
#define DIERR_GENERIC E_FAIL
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_OUTOFMEMORY E_OUTOFMEMORY
#define DIERR_NOINTERFACE E_NOINTERFACE
#define DIERR_OLDDIRECTINPUTVERSION ((HRESULT)0x8007047Eu)
#define DIERR_BETADIRECTINPUTVERSION ((HRESULT)0x80070481u)
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154u)
#define DIERR_NOTINITIALIZED ((HRESULT)0x80070015u)
#define DIERR_ACQUIRED ((HRESULT)0x800700AAu)
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000Cu)
#define DIERR_INPUTLOST ((HRESULT)0x8007001Eu)
#define DIERR_OTHERAPPHASPRIO ((HRESULT)0x80070005u)
#define DIERR_NOTBUFFERED ((HRESULT)0x80040207u)
#define DIERR_OBJECTNOTFOUND ((HRESULT)0x80070002u)
#define DIERR_UNSUPPORTED ((HRESULT)0x80004001u)
#define DIERR_NOAGGREGATION ((HRESULT)0x80040110u)

#define DIRECTINPUT_VERSION 0x0500

// The stand-in's own identifiers: interfaces, device objects, properties, system devices.
constexpr GUID InputGuid(BYTE n) {
  return {0x6f7a0200u + n, 0x5d21, 0x4c1e, {0x9a, 0x01, 'D', 'I', 'N', 'P', 0x00, n}};
}

// ---- devices ------------------------------------------------------------------------------
// The low byte of a device type is the kind; the next byte its subtype.
#define DIDEVTYPE_DEVICE 1
#define DIDEVTYPE_MOUSE 2
#define DIDEVTYPE_KEYBOARD 3
#define DIDEVTYPE_JOYSTICK 4
#define DIDEVTYPEMOUSE_TRADITIONAL 2
#define DIDEVTYPEKEYBOARD_PCENH 4
#define DIDEVTYPEJOYSTICK_TRADITIONAL 2
#define GET_DIDEVICE_TYPE(devType) ((BYTE)(devType))
#define GET_DIDEVICE_SUBTYPE(devType) ((BYTE)((devType) >> 8))

struct DIDEVICEINSTANCEA {
  DWORD dwSize;
  GUID guidInstance;  // this device; what CreateDevice takes
  GUID guidProduct;
  DWORD dwDevType;
  CHAR tszInstanceName[MAX_PATH];
  CHAR tszProductName[MAX_PATH];
};
using LPDIDEVICEINSTANCEA = DIDEVICEINSTANCEA*;
using LPCDIDEVICEINSTANCEA = const DIDEVICEINSTANCEA*;

#define DIENUM_STOP 0
#define DIENUM_CONTINUE 1
using LPDIENUMDEVICESCALLBACKA = BOOL (*)(LPCDIDEVICEINSTANCEA instance, LPVOID reference);

// EnumDevices flags.
#define DIEDFL_ALLDEVICES 0x00000000u
#define DIEDFL_ATTACHEDONLY 0x00000001u

// The system keyboard and mouse: CreateDevice takes these for the first of each.
inline constexpr GUID GUID_SysKeyboard = InputGuid(0x10);
inline constexpr GUID GUID_SysMouse = InputGuid(0x11);

// 44 bytes. GetCapabilities also accepts the first 24 bytes alone (the older size).
struct DIDEVCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
  DWORD dwFFSamplePeriod;
  DWORD dwFFMinTimeResolution;
  DWORD dwFirmwareRevision;
  DWORD dwHardwareRevision;
  DWORD dwFFDriverVersion;
};
using LPDIDEVCAPS = DIDEVCAPS*;
#define DIDC_ATTACHED 0x00000001u

// SetCooperativeLevel: one of EXCLUSIVE and NONEXCLUSIVE, one of FOREGROUND and BACKGROUND.
#define DISCL_EXCLUSIVE 0x00000001u
#define DISCL_NONEXCLUSIVE 0x00000002u
#define DISCL_FOREGROUND 0x00000004u
#define DISCL_BACKGROUND 0x00000008u

// ---- data formats -------------------------------------------------------------------------
// A data format says where in the application's state block each device object goes, and so
// also the offset that a buffered event of that object carries.
inline constexpr GUID GUID_XAxis = InputGuid(0x20);
inline constexpr GUID GUID_YAxis = InputGuid(0x21);
inline constexpr GUID GUID_ZAxis = InputGuid(0x22);
inline constexpr GUID GUID_Button = InputGuid(0x23);
inline constexpr GUID GUID_Key = InputGuid(0x24);

#define DIDFT_RELAXIS 0x00000001u
#define DIDFT_ABSAXIS 0x00000002u
#define DIDFT_AXIS 0x00000003u
#define DIDFT_PSHBUTTON 0x00000004u
#define DIDFT_TGLBUTTON 0x00000008u
#define DIDFT_BUTTON 0x0000000Cu
#define DIDFT_ANYINSTANCE 0x00FFFF00u
#define DIDFT_INSTANCEMASK DIDFT_ANYINSTANCE
#define DIDFT_MAKEINSTANCE(n) ((DWORD)(WORD)(n) << 8)
#define DIDFT_GETINSTANCE(type) ((WORD)((type) >> 8))
#define DIDFT_OPTIONAL 0x80000000u  // the device need not have this object

struct DIOBJECTDATAFORMAT {
  const GUID* pguid;  // null: any object of the type
  DWORD dwOfs;
  DWORD dwType;
  DWORD dwFlags;
};
using LPCDIOBJECTDATAFORMAT = const DIOBJECTDATAFORMAT*;

#define DIDF_ABSAXIS 0x00000001u
#define DIDF_RELAXIS 0x00000002u

struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwObjSize;
  DWORD dwFlags;
  DWORD dwDataSize;  // bytes of the state block; a multiple of 4
  DWORD dwNumObjs;
  LPCDIOBJECTDATAFORMAT rgodf;
};
using LPCDIDATAFORMAT = const DIDATAFORMAT*;

// 256 bytes, one per scan code; bit 7 set while the key is down.
extern const DIDATAFORMAT c_dfDIKeyboard;
// A DIMOUSESTATE.
extern const DIDATAFORMAT c_dfDIMouse;

struct DIMOUSESTATE {
  LONG lX;
  LONG lY;
  LONG lZ;
  BYTE rgbButtons[4];  // bit 7 set while the button is down
};

// Scan codes of the keyboard format: set 1, with the extended keys at 0x80 and up.
#define DIK_ESCAPE 0x01
#define DIK_1 0x02
#define DIK_0 0x0B
#define DIK_BACK 0x0E
#define DIK_TAB 0x0F
#define DIK_Q 0x10
#define DIK_RETURN 0x1C
#define DIK_LCONTROL 0x1D
#define DIK_A 0x1E
#define DIK_LSHIFT 0x2A
#define DIK_Y 0x2C
#define DIK_M 0x32
#define DIK_RSHIFT 0x36
#define DIK_MULTIPLY 0x37
#define DIK_LMENU 0x38
#define DIK_SPACE 0x39
#define DIK_CAPITAL 0x3A
#define DIK_F1 0x3B
#define DIK_NUMLOCK 0x45
#define DIK_SCROLL 0x46
#define DIK_NUMPAD5 0x4C
#define DIK_OEM_102 0x56
#define DIK_F11 0x57
#define DIK_F12 0x58
#define DIK_NUMPADENTER 0x9C
#define DIK_RCONTROL 0x9D
#define DIK_DIVIDE 0xB5
#define DIK_SYSRQ 0xB7
#define DIK_RMENU 0xB8
#define DIK_HOME 0xC7
#define DIK_UP 0xC8
#define DIK_PRIOR 0xC9
#define DIK_LEFT 0xCB
#define DIK_RIGHT 0xCD
#define DIK_END 0xCF
#define DIK_DOWN 0xD0
#define DIK_NEXT 0xD1
#define DIK_INSERT 0xD2
#define DIK_DELETE 0xD3
#define DIK_LWIN 0xDB
#define DIK_RWIN 0xDC
#define DIK_APPS 0xDD

// ---- properties ---------------------------------------------------------------------------
struct DIPROPHEADER {
  DWORD dwSize;        // of the whole property record
  DWORD dwHeaderSize;  // of this header
  DWORD dwObj;         // 0 with DIPH_DEVICE
  DWORD dwHow;
};
using LPDIPROPHEADER = DIPROPHEADER*;
using LPCDIPROPHEADER = const DIPROPHEADER*;

struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};

#define DIPH_DEVICE 0u
#define DIPH_BYOFFSET 1u

// DIPROPDWORD properties of the whole device.
// DIPROP_BUFFERSIZE: events kept for GetDeviceData; 0 (unbuffered) at first.
inline constexpr GUID DIPROP_BUFFERSIZE = InputGuid(0x30);
// DIPROP_AXISMODE: DIPROPAXISMODE_ABS or _REL.
inline constexpr GUID DIPROP_AXISMODE = InputGuid(0x31);
#define DIPROPAXISMODE_ABS 0u
#define DIPROPAXISMODE_REL 1u

// ---- buffered data ------------------------------------------------------------------------
// 16 bytes: the object's offset in the data format, its new state (bit 7 for a button; the
// position or the movement for an axis), when it happened and in what order.
struct DIDEVICEOBJECTDATA {
  DWORD dwOfs;
  DWORD dwData;
  DWORD dwTimeStamp;  // timeGetTime of the event
  DWORD dwSequence;   // increases over all devices
};
using LPDIDEVICEOBJECTDATA = DIDEVICEOBJECTDATA*;

#define DIGDD_PEEK 0x00000001u  // GetDeviceData leaves the events in the buffer

// ---- interfaces ---------------------------------------------------------------------------
inline constexpr GUID IID_IDirectInputA = InputGuid(0x01);
inline constexpr GUID IID_IDirectInputDeviceA = InputGuid(0x02);

struct IDirectInputDevice : IUnknown {
  virtual HRESULT GetCapabilities(LPDIDEVCAPS caps) = 0;
  virtual HRESULT GetProperty(REFGUID property, LPDIPROPHEADER header) = 0;
  virtual HRESULT SetProperty(REFGUID property, LPCDIPROPHEADER header) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  // The state block of the data format; size must be the format's dwDataSize.
  virtual HRESULT GetDeviceState(DWORD size, LPVOID state) = 0;
  // Takes up to *count events, oldest first, and stores how many came in *count. A null data
  // pointer drops them unseen; DIGDD_PEEK keeps them. DI_BUFFEROVERFLOW says events were lost
  // since the last read.
  virtual HRESULT GetDeviceData(DWORD objectSize, LPDIDEVICEOBJECTDATA data, LPDWORD count,
                                DWORD flags) = 0;
  virtual HRESULT SetDataFormat(LPCDIDATAFORMAT format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT GetDeviceInfo(LPDIDEVICEINSTANCEA instance) = 0;
};
using LPDIRECTINPUTDEVICE = IDirectInputDevice*;

struct IDirectInput : IUnknown {
  virtual HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE* device, IUnknown* outer) = 0;
  // devType 0 lists every kind, otherwise one DIDEVTYPE_* kind.
  virtual HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, LPVOID reference,
                              DWORD flags) = 0;
};
using LPDIRECTINPUT = IDirectInput*;

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, LPDIRECTINPUT* directInput,
                           IUnknown* outer);
