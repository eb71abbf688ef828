// The virtual hardware the stand-in pretends to be: display modes, video memory, 3D devices,
// input devices, the CD drive and its disc, and fault points. The default is a plain modern PC;
// tests change what they need through Machine() and put it back with ResetMachine().
// Fault injection lives here and nowhere else.
//
// One section per service.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pixel_formats.h"

struct sMachine {
  // ---- core: window, threads, files, clock ----
  int32_t screenWidth = 1920;  // the desktop as GetSystemMetrics reports it
  int32_t screenHeight = 1080;
  int32_t captionHeight = 23;
  bool registerClassFails = false;
  int32_t threadsBeforeFailure = -1;  // CreateThread succeeds this many times more; -1: always
  bool hasPerformanceCounter = true;  // false: QueryPerformanceCounter/Frequency fail
  bool readFileFails = false;
  bool setFilePointerFails = false;

  // ---- display: DirectDraw and Direct3D ----
  // Pixel formats come from platform/pixel_formats.h.
  struct sScreenMode {
    int32_t width, height;
    sPixelFormat format;
  };
  // A 3D device as Direct3D enumerates it. A hardware device describes itself in its hardware
  // description (colour model RGB); a software one only in its software description.
  struct sDevice3D {
    enum eType { kHal, kRgb, kRamp, kMmx };
    eType type;
    const char* description;
    const char* name;
    bool hardware;
    uint32_t zBufferDepths;  // DDBD_* flags: Z-buffer depths of its hardware description
    uint32_t renderDepths;   // DDBD_* flags: pixel sizes of the surfaces it can draw into
    std::vector<sPixelFormat> textureFormats;
    bool createFails = false;  // fault point: CreateDevice of this device fails
  };
  // Bit depths as DDBD_* flags.
  static constexpr uint32_t kDepth8 = 0x01, kDepth16 = 0x02, kDepth24 = 0x04, kDepth32 = 0x08;

  // The modes EnumDisplayModes lists, in this order; SetDisplayMode takes only these.
  std::vector<sScreenMode> screenModes = {
      {320, 240, kFormatIndex8},  {320, 240, kFormat565},    {320, 240, kFormatX888},
      {640, 480, kFormatIndex8},  {640, 480, kFormat565},    {640, 480, kFormatX888},
      {800, 600, kFormatIndex8},  {800, 600, kFormat565},    {800, 600, kFormatX888},
      {1024, 768, kFormatIndex8}, {1024, 768, kFormat565},   {1024, 768, kFormatX888},
      {1280, 1024, kFormat565},   {1280, 1024, kFormatX888},
  };
  uint32_t videoMemory = 64u << 20;  // bytes for surfaces in video memory
  int32_t pitchAlignment = 16;       // every surface row is a multiple of this many bytes
  // 3D devices in the order EnumDevices reports them.
  std::vector<sDevice3D> devices3D = {
      {sDevice3D::kRamp,
       "Microsoft Direct3D Mono(Ramp) Software Emulation",
       "Ramp Emulation",
       false,
       0,
       kDepth8 | kDepth16,
       {kFormatIndex8}},
      {sDevice3D::kRgb,
       "Microsoft Direct3D RGB Software Emulation",
       "RGB Emulation",
       false,
       0,
       kDepth8 | kDepth16 | kDepth24 | kDepth32,
       {kFormat565, kFormat1555, kFormat4444, kFormat8888}},
      {sDevice3D::kHal,
       "Direct3D HAL",
       "Direct3D HAL",
       true,
       kDepth16 | kDepth24 | kDepth32,
       kDepth16 | kDepth32,
       {kFormat565, kFormat1555, kFormat4444, kFormat8888}},
  };

  // Fault points of the display.
  bool directDrawCreateFails = false;
  bool exclusiveModeRefused = false;
  bool noDirectDraw2 = false;
  bool noDirect3D = false;
  bool availableVidMemFails = false;
  int32_t surfacesBeforeFailure = -1;  // CreateSurface succeeds this many times more; -1: always
  uint32_t refusedSurfaceCaps = 0;     // CreateSurface fails when its caps hold all these bits
  int32_t locksLost = 0;               // the next this many Lock calls find the surface lost
  int32_t unlocksLost = 0;             // the next this many Unlock calls report the surface lost
  bool restoreFails = false;
  int32_t palettesBeforeFailure = -1;  // CreatePalette succeeds this many times more
  bool createViewportFails = false;
  bool addViewportFails = false;
  bool setViewportFails = false;
  bool setCurrentViewportFails = false;
  int32_t materialsBeforeFailure = -1;  // CreateMaterial succeeds this many times more

  // ---- input: DirectInput ----
  // The attached input devices, in the order DirectInput lists them. Tests change the list:
  // none at all, two mice, a joystick that the framework ignores.
  struct sInputDevice {
    int32_t type = 0;  // DirectInput's device kind: 2 mouse, 3 keyboard, 4 joystick
    int32_t axes = 0;
    int32_t buttons = 0;
    const char* name = "";
  };
  static constexpr int kMaxInputDevices = 8;
  sInputDevice inputDevices[kMaxInputDevices] = {
      {3, 0, 105, "Keyboard"},
      {2, 3, 4, "Wheel Mouse"},
  };
  int32_t inputDeviceCount = 2;
  bool directInputFails = false;  // DirectInputCreateA finds no DirectInput
  // The step at which opening any device fails.
  enum eInputFault : int32_t {
    kInputFine,
    kInputCreateDeviceFails,
    kInputCooperativeLevelFails,
    kInputCapabilitiesFail,
    kInputDataFormatFails,
    kInputPropertyFails,
  };
  int32_t inputFault = kInputFine;

  // ---- sound: waveOut, PlaySoundA, MCI CD audio ----
  // waveOutOpen fails (as with no sound card or a card that is in use).
  bool waveOutOpenFails = false;
  // The CD drive and its disc: the length of each track in milliseconds, empty when the drive is
  // empty (the default). Opening "cdaudio" fails without a drive or without a disc.
  bool cdDrive = true;
  std::vector<int32_t> cdTrackLengths;
  // A damaged table of contents: the number of tracks the drive reports instead of the disc's.
  std::optional<int32_t> cdReportedTrackCount;
  // An MCI command (MCI_SET, MCI_STATUS, ...) that the CD device refuses; 0: none.
  uint32_t cdFailingCommand = 0;
};

sMachine& Machine();
void ResetMachine();
