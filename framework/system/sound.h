// The audio service thread and the CD audio it runs.
//
// Other threads leave one command at a time in AudioCommand (shell.h); the audio thread takes it
// with one atomic exchange every 100 ms and runs it. The CD is driven through the MCI device
// "cdaudio": open the drive and read its track table, play the first minute of a track, stop,
// close. The sound driver stands for this service in the driver registry (kind 4); deleting it
// asks the thread to close the CD.
//
//   AudioCommand  0x100 CdOpen    0x200 CdClose    0x300 + track CdPlayTrack    0x400 CdStop
//                 0x500 end the thread (exit code 123, AudioRunning cleared as its last act)
//                 any other value is taken and ignored; a new command replaces one not yet taken
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/system/registry.h"
#include "platform/win32.h"

enum : int32_t {
  kAudioCdOpen = 0x100,
  kAudioCdClose = 0x200,
  kAudioCdPlayTrack = 0x300,  // plus the track number, 1 to 99
  kAudioCdStop = 0x400,
  kAudioEnd = 0x500,
};

constexpr DWORD kAudioThreadExitCode = 123;

DWORD WINAPI AudioThread(LPVOID parameter);

// CD state, touched only by the audio thread once the sound driver exists. CdDevice is set last
// by CdOpen: who sees it non-zero also sees the track table.
extern std::atomic<uint32_t> CdDevice;  // MCI device id of the open drive; 0 while closed
extern int32_t CdTrackCount;            // tracks on the disc, at most 99
extern int32_t CdTrackLengths[100];     // after CdOpen: entry i is the length of track i + 1 in ms

// Audio thread only. CdOpen leaves the CD closed when the drive cannot be opened or read;
// the others do nothing while it is closed.
void CdOpen();
void CdClose();
void CdStop();
// Plays the first minute of the track (1 to CdTrackCount) in the background.
void CdPlayTrack(int32_t track);

class sSoundDriver : public sDriver {
 public:
  sSoundDriver();  // closes the CD state and registers as kind 4
  // Leaves kAudioCdClose for the audio thread, unless the end command waits there: replacing it
  // would keep the thread, and the window thread waiting for it, alive for ever.
  ~sSoundDriver() override;
};
