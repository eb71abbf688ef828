/*
 * Runs a show routine through WinMain on the null host's virtual clock and passes the frames and
 * sound it delivers to a recorder; small host calls move that clock, pump audio and press Escape
 * to end the show.
 */
#include "tools/capture/capture_run.h"

#include <cstdio>

#include "platform/dinput.h"
#include "platform/host/null/host_null.h"

void sNullRecorderHost::AdvanceClock(int64_t microseconds) { NullClockAdvance(microseconds); }
void sNullRecorderHost::EndShow() { NullInputKey(DIK_ESCAPE, true); }
void sNullRecorderHost::PumpAudio() { NullAudioPump(); }

int RunRecorded(ApplicationRoutine routine, sRecorder& recorder) {
  NullClockUseVirtual(true);
  NullSetFrameSink(
      [](const sNullFrame& frame, void* r) { static_cast<sRecorder*>(r)->Frame(frame); },
      &recorder);
  NullSetAudioSink(
      [](HostVoice voice, const sHostAudioFormat& format, const uint8_t* bytes, int32_t count,
         void* r) { static_cast<sRecorder*>(r)->Audio(voice, format, bytes, count); },
      &recorder);
  static char commandLine[] = "";
  Application = routine;
  const int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
  // The sinks hold a bare pointer to the caller's recorder, so they are removed before returning.
  NullSetFrameSink(nullptr, nullptr);
  NullSetAudioSink(nullptr, nullptr);
  return status;
}
