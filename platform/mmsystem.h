// The slice of WinMM the framework and the audio library call: waveOut output, PlaySoundA from
// memory, and the Media Control Interface for the CD drive. timeGetTime lives in win32.h.
// Numbers are the stand-in's own unless the callers' behaviour names one.
//
// One section per service: waveOut, MCI, PlaySoundA.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// ---- waveOut ----------------------------------------------------------------------------------
//
// One output device, reached as device 0 or through the wave mapper. It plays 8-bit unsigned or
// 16-bit signed little-endian PCM, one or two channels, through the host's audio (host.h). A
// written buffer plays after those written before it; as its last byte has played the device
// sets its WHDR_DONE flag (from the host's audio thread: read the flags with an atomic load).
// Notification is by polling only: the callback kind must be CALLBACK_NULL.

struct WaveOutObject;
using HWAVEOUT = WaveOutObject*;
using MMRESULT = UINT;

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_ERROR 1u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_ALLOCATED 4u
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_NODRIVER 6u
#define MMSYSERR_NOMEM 7u
#define MMSYSERR_INVALFLAG 10u
#define MMSYSERR_INVALPARAM 11u
#define WAVERR_BADFORMAT 32u
#define WAVERR_STILLPLAYING 33u
#define WAVERR_UNPREPARED 34u

#define WAVE_MAPPER ((UINT)-1)
#define CALLBACK_NULL 0x00000000u
#define WAVE_FORMAT_PCM 1u

struct WAVEFORMATEX {
  WORD wFormatTag;  // WAVE_FORMAT_PCM
  WORD nChannels;   // 1 or 2
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;  // nSamplesPerSec x nBlockAlign
  WORD nBlockAlign;       // nChannels x wBitsPerSample / 8
  WORD wBitsPerSample;    // 8 or 16
  WORD cbSize;            // extra bytes: 0
};

// Header flags.
#define WHDR_DONE 0x00000001u      // set by the device when the buffer has played
#define WHDR_PREPARED 0x00000002u  // set by waveOutPrepareHeader, cleared by waveOutUnprepareHeader
#define WHDR_BEGINLOOP 0x00000004u
#define WHDR_ENDLOOP 0x00000008u
#define WHDR_INQUEUE 0x00000010u  // written and not yet done

struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  uintptr_t dwUser;
  DWORD dwFlags;
  DWORD dwLoops;  // loops are not played: every buffer plays once
  WAVEHDR* lpNext;
  uintptr_t reserved;
};
using LPWAVEHDR = WAVEHDR*;

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format,
                     uintptr_t callback, uintptr_t instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize);
// Refused with WAVERR_STILLPLAYING while the buffer is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT headerSize);
// Stops at once; every queued buffer is marked done.
MMRESULT waveOutReset(HWAVEOUT device);
// Refused with WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveOutClose(HWAVEOUT device);
// Stand-in only, for tests: devices open now.
int WaveOutOpenCount();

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

#define MCI_MAKE_TMSF(t, m, s, f)                                             \
  ((DWORD)(((BYTE)(t)) | ((DWORD)(BYTE)(m) << 8) | ((DWORD)(BYTE)(s) << 16) | \
           ((DWORD)(BYTE)(f) << 24)))
#define MCI_TMSF_TRACK(tmsf) ((BYTE)(tmsf))
#define MCI_TMSF_MINUTE(tmsf) ((BYTE)((tmsf) >> 8))
#define MCI_TMSF_SECOND(tmsf) ((BYTE)((tmsf) >> 16))
#define MCI_TMSF_FRAME(tmsf) ((BYTE)((tmsf) >> 24))
#define MCI_MAKE_MSF(m, s, f) \
  ((DWORD)(((BYTE)(m)) | ((DWORD)(BYTE)(s) << 8) | ((DWORD)(BYTE)(f) << 16)))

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
//
// Plays a RIFF WAVE image (uncompressed PCM, 8 or 16 bits, one or two channels, any rate) through
// the host's audio. Only images in memory are served: SND_MEMORY is required for a sound. Each
// call first stops the sound that plays; a null sound only stops it. The image must stay
// unchanged while it plays: the sizes in its header bound what is read.

#define SND_SYNC 0x0000u       // return when the sound has played
#define SND_ASYNC 0x0001u      // return at once
#define SND_NODEFAULT 0x0002u  // no default sound when this one cannot play (there is none anyway)
#define SND_MEMORY 0x0004u     // the sound is the address of a RIFF WAVE image
#define SND_NOSTOP 0x0010u     // fail instead of stopping a sound that plays

// TRUE when the sound was started (or, for a null sound, stopped); FALSE for an image that is
// not PCM WAVE, a format the host cannot play, no audio output, or SND_NOSTOP while busy.
BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);
