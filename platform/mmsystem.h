// The slice of WinMM the framework and the audio library call: waveOut output, PlaySoundA from
// memory, and the Media Control Interface for the CD drive. timeGetTime lives in win32.h.
// Numbers are the stand-in's own unless the callers' behaviour names one.
//
// One section per service; each area edits its own section only.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// ---- waveOut ----------------------------------------------------------------------------------

// ---- MCI: the CD audio device -----------------------------------------------------------------
//
// One device type is served, "cdaudio", from the CD drive and disc of the machine profile
// (machine.h). With no disc in the drive the open fails. A disc is a table of track lengths laid
// end to end after the two-second lead-in of a real audio CD; it has no sound of its own, so a
// play only moves the drive's position. Commands complete at once: MCI_WAIT and MCI_NOTIFY are
// accepted and change nothing.

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;

// Commands.
#define MCI_OPEN 0x0803u
#define MCI_CLOSE 0x0804u
#define MCI_PLAY 0x0806u
#define MCI_STOP 0x0808u
#define MCI_SET 0x080Du
#define MCI_STATUS 0x0814u

// Flags common to every command.
#define MCI_NOTIFY 0x00000001u
#define MCI_WAIT 0x00000002u
// MCI_PLAY
#define MCI_FROM 0x00000004u
#define MCI_TO 0x00000008u
// MCI_STATUS: dwTrack is valid
#define MCI_TRACK 0x00000010u
// MCI_OPEN
#define MCI_OPEN_TYPE 0x00002000u
// MCI_STATUS: dwItem is valid
#define MCI_STATUS_ITEM 0x00000100u
// MCI_SET
#define MCI_SET_TIME_FORMAT 0x00000400u

// MCI_STATUS items.
#define MCI_STATUS_LENGTH 0x00000001u
#define MCI_STATUS_POSITION 0x00000002u
#define MCI_STATUS_NUMBER_OF_TRACKS 0x00000003u
#define MCI_STATUS_MODE 0x00000004u
#define MCI_STATUS_TIME_FORMAT 0x00000006u

// MCI_STATUS_MODE results.
#define MCI_MODE_STOP 0x020Du
#define MCI_MODE_PLAY 0x020Eu

// Time formats. TMSF packs track, minutes, seconds and frames (75 to a second) into the four
// bytes from low to high; MSF packs minutes, seconds and frames from the start of the disc.
#define MCI_FORMAT_MILLISECONDS 0u
#define MCI_FORMAT_MSF 2u
#define MCI_FORMAT_TMSF 10u

#define MCI_MAKE_TMSF(t, m, s, f) \
  ((DWORD)(((BYTE)(t)) | ((DWORD)(BYTE)(m) << 8) | ((DWORD)(BYTE)(s) << 16) | ((DWORD)(BYTE)(f) << 24)))
#define MCI_TMSF_TRACK(tmsf) ((BYTE)(tmsf))
#define MCI_TMSF_MINUTE(tmsf) ((BYTE)((tmsf) >> 8))
#define MCI_TMSF_SECOND(tmsf) ((BYTE)((tmsf) >> 16))
#define MCI_TMSF_FRAME(tmsf) ((BYTE)((tmsf) >> 24))
#define MCI_MAKE_MSF(m, s, f) ((DWORD)(((BYTE)(m)) | ((DWORD)(BYTE)(s) << 8) | ((DWORD)(BYTE)(f) << 16)))

// Results: 0 is success.
#define MCIERR_BASE 256u
#define MCIERR_INVALID_DEVICE_ID (MCIERR_BASE + 1)
#define MCIERR_UNRECOGNIZED_COMMAND (MCIERR_BASE + 5)
#define MCIERR_HARDWARE (MCIERR_BASE + 6)
#define MCIERR_INVALID_DEVICE_NAME (MCIERR_BASE + 7)
#define MCIERR_OUTOFRANGE (MCIERR_BASE + 26)
#define MCIERR_MISSING_PARAMETER (MCIERR_BASE + 61)
#define MCIERR_DEVICE_OPEN (MCIERR_BASE + 9)
#define MCIERR_DEVICE_NOT_READY (MCIERR_BASE + 20)
#define MCIERR_BAD_TIME_FORMAT (MCIERR_BASE + 37)
#define MCIERR_UNSUPPORTED_FUNCTION (MCIERR_BASE + 18)

// Every parameter block begins with the window that MCI_NOTIFY would notify.
struct MCI_GENERIC_PARMS {
  uintptr_t dwCallback;
};

struct MCI_OPEN_PARMSA {
  uintptr_t dwCallback;
  MCIDEVICEID wDeviceID;  // out: the id of the opened device
  LPCSTR lpstrDeviceType;
  LPCSTR lpstrElementName;
  LPCSTR lpstrAlias;
};

struct MCI_SET_PARMS {
  uintptr_t dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
};

struct MCI_STATUS_PARMS {
  uintptr_t dwCallback;
  uintptr_t dwReturn;  // out
  DWORD dwItem;
  DWORD dwTrack;
};

struct MCI_PLAY_PARMS {
  uintptr_t dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};

// `parameters` is the address of the command's parameter block (or 0 where it takes none).
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, uintptr_t flags, uintptr_t parameters);

// Stand-in only, for tests: what the drive is doing, and a reset that closes every device.
struct sCdDriveState {
  int32_t openDevices;
  bool playing;
  DWORD playFrom, playTo;  // milliseconds from the start of the disc
};
sCdDriveState CdDriveState();
void ResetMci();

// ---- PlaySoundA -------------------------------------------------------------------------------
