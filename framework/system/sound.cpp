#include "framework/system/sound.h"

#include "framework/system/errors.h"
#include "framework/system/shell.h"
#include "platform/mmsystem.h"

std::atomic<uint32_t> CdDevice;
int32_t CdTrackCount;
int32_t CdTrackLengths[100];

namespace {

constexpr DWORD kCommandInterval = 100;  // ms between two looks at AudioCommand
constexpr int32_t kMaxTracks = 99;
constexpr int kNegativeTrackCountLine = 2853;
constexpr int kTrackOutOfRangeLine = 2912;
constexpr const char* kSourceFile = "system";

MCIERROR Send(MCIDEVICEID device, UINT command, uintptr_t flags, void* parameters) {
  return mciSendCommandA(device, command, flags, reinterpret_cast<uintptr_t>(parameters));
}

MCIERROR SetTimeFormat(MCIDEVICEID device, DWORD format) {
  MCI_SET_PARMS set = {};
  set.dwTimeFormat = format;
  return Send(device, MCI_SET, MCI_SET_TIME_FORMAT, &set);
}

// Reads one status item; false when the drive refuses it.
bool Status(MCIDEVICEID device, DWORD item, uintptr_t flags, DWORD track, int32_t& value) {
  MCI_STATUS_PARMS status = {};
  status.dwItem = item;
  status.dwTrack = track;
  if (Send(device, MCI_STATUS, MCI_STATUS_ITEM | flags, &status) != 0) return false;
  // The drive answers in 32 bits, as it did on the machines this was written for.
  value = static_cast<int32_t>(static_cast<uint32_t>(status.dwReturn));
  return true;
}

// Reads the track table of the opened drive, in milliseconds. False if the drive refused a
// command on the way.
bool ReadTrackTable(MCIDEVICEID device) {
  if (SetTimeFormat(device, MCI_FORMAT_MILLISECONDS) != 0) return false;

  int32_t count;
  if (!Status(device, MCI_STATUS_NUMBER_OF_TRACKS, 0, 0, count)) return false;
  if (count > kMaxTracks) count = kMaxTracks;
  if (count < 0) AssertFailed(kNegativeTrackCountLine, kSourceFile);
  CdTrackCount = count;

  for (int32_t track = 1; track <= count; track++)
    if (!Status(device, MCI_STATUS_POSITION, MCI_TRACK, track, CdTrackLengths[track - 1]))
      return false;

  // Track starts and the end of the disc become lengths by difference.
  int32_t discLength;
  if (!Status(device, MCI_STATUS_LENGTH, 0, 0, discLength)) return false;
  CdTrackLengths[count] = CdTrackLengths[0] + discLength;
  for (int32_t i = 0; i < count; i++) CdTrackLengths[i] = CdTrackLengths[i + 1] - CdTrackLengths[i];
  return true;
}

}  // namespace

DWORD WINAPI AudioThread(LPVOID) {
  bool ending = false;
  while (!ending) {
    LONG command = InterlockedExchange(&AudioCommand, 0);
    switch (command & 0xFF00) {
      case kAudioCdOpen: CdOpen(); break;
      case kAudioCdClose: CdClose(); break;
      case kAudioCdPlayTrack: CdPlayTrack(command & 0xFF); break;
      case kAudioCdStop: CdStop(); break;
      case kAudioEnd: ending = true; break;
      default: break;
    }
    Sleep(kCommandInterval);
  }
  // An assertion on this thread ends it through Fatal before it gets here; the window thread's
  // exit wait (StopAudioThread) then sees the thread gone and stops waiting for the flag.
  AudioRunning = 0;
  return kAudioThreadExitCode;
}

void CdOpen() {
  CdDevice = 0;
  MCI_OPEN_PARMSA open = {};
  open.lpstrDeviceType = "cdaudio";
  if (Send(0, MCI_OPEN, MCI_OPEN_TYPE, &open) != 0) return;
  if (!ReadTrackTable(open.wDeviceID)) {
    Send(open.wDeviceID, MCI_CLOSE, 0, nullptr);
    return;
  }
  CdDevice = open.wDeviceID;
}

void CdStop() {
  if (CdDevice != 0) Send(CdDevice, MCI_STOP, 0, nullptr);
}

void CdClose() {
  if (CdDevice == 0) return;
  CdStop();
  Send(CdDevice, MCI_CLOSE, 0, nullptr);
  CdDevice = 0;
}

void CdPlayTrack(int32_t track) {
  if (CdDevice == 0) return;
  if (track < 1 || track > CdTrackCount) AssertFailed(kTrackOutOfRangeLine, kSourceFile);
  if (SetTimeFormat(CdDevice, MCI_FORMAT_TMSF) != 0) return;
  // One minute into the same track, not to the start of the next one.
  MCI_PLAY_PARMS play = {};
  play.dwFrom = MCI_MAKE_TMSF(track, 0, 0, 0);
  play.dwTo = MCI_MAKE_TMSF(track, 1, 0, 0);
  Send(CdDevice, MCI_PLAY, MCI_FROM | MCI_TO, &play);
}

sSoundDriver::sSoundDriver() {
  // Alone in its kind, so the value decides nothing; it matches the other single drivers.
  priority = 10;
  CdDevice = 0;
  RegisterDriver(kDriverSound, this);
}

sSoundDriver::~sSoundDriver() {
  LONG pending = AudioCommand;
  while (pending != kAudioEnd && !AudioCommand.compare_exchange_weak(pending, kAudioCdClose)) {}
}
