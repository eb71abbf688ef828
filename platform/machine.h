// The virtual hardware the stand-in pretends to be: display modes, video memory, 3D devices,
// input devices, the CD drive and its disc, and fault points. The default is a plain modern PC;
// tests change what they need through Machine() and put it back with ResetMachine().
// Fault injection lives here and nowhere else.
//
// Each service has its own section; add fields to your own section only.
#pragma once

#include <cstdint>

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

  // ---- input: DirectInput ----

  // ---- sound: waveOut, PlaySoundA, MCI CD audio ----
};

sMachine& Machine();
void ResetMachine();
