// Runs a program (an application routine under WinMain, as the demo's main() does) on the null
// host with a recorder attached: virtual clock, frames and sound into the recorder, the
// recorder's Escape into the keyboard.
#pragma once

#include "framework/system/shell.h"
#include "tools/capture/recorder.h"

// The recorder's requests, carried out on the null host.
class sNullRecorderHost : public sRecorderHost {
 public:
  void AdvanceClock(int64_t microseconds) override;
  void EndShow() override;
  void PumpAudio() override;
};

// WinMain's status.
int RunRecorded(ApplicationRoutine routine, sRecorder& recorder);
