// The MCI stand-in: one "cdaudio" device over the CD drive of the machine profile.
#include <strings.h>

#include <mutex>
#include <vector>

#include "platform/machine.h"
#include "platform/mmsystem.h"

namespace {

constexpr DWORD kLeadInMs = 2000;  // an audio CD's first track starts two seconds in
constexpr DWORD kFramesPerSecond = 75;

// The drive is not shared: one open at a time, and each open gets a fresh id so that a stale
// one is refused.
struct sCdDrive {
  MCIDEVICEID openId = 0;
  MCIDEVICEID nextId = 1;
  DWORD timeFormat = MCI_FORMAT_MSF;
  std::vector<DWORD> trackStarts;  // milliseconds from the start of the disc
  DWORD discEnd = 0;
  int32_t reportedTracks = 0;
  uint32_t failingCommand = 0;

  bool playing = false;
  DWORD playFrom = 0, playTo = 0;
  DWORD position = 0;     // while stopped
  DWORD playStarted = 0;  // timeGetTime: the drive keeps the host's time, virtual or real

  int32_t Tracks() const { return static_cast<int32_t>(trackStarts.size()); }
  DWORD TrackEnd(int32_t track) const {  // track from 1
    return track < Tracks() ? trackStarts[track] : discEnd;
  }

  // Where the head is now; a play that has reached its end stops there.
  DWORD Position() {
    if (!playing) return position;
    uint64_t at = playFrom + static_cast<uint64_t>(timeGetTime() - playStarted);
    if (at >= playTo) {
      playing = false;
      position = playTo;
      return position;
    }
    return static_cast<DWORD>(at);
  }

  void Stop() {
    position = Position();
    playing = false;
  }

  // The track holding a position on the disc, from 1.
  int32_t TrackAt(DWORD ms) const {
    int32_t track = 1;
    while (track < Tracks() && ms >= trackStarts[track]) track++;
    return track;
  }

  static DWORD ToMsf(DWORD ms) {
    DWORD frames = static_cast<DWORD>(static_cast<uint64_t>(ms) * kFramesPerSecond / 1000);
    return MCI_MAKE_MSF(frames / (60 * kFramesPerSecond), frames / kFramesPerSecond % 60,
                        frames % kFramesPerSecond);
  }
  static DWORD FromMsf(DWORD minutes, DWORD seconds, DWORD frames) {
    return minutes * 60000 + seconds * 1000 + frames * 1000 / kFramesPerSecond;
  }

  // A position on the disc in the current time format.
  DWORD Format(DWORD ms) const {
    switch (timeFormat) {
      case MCI_FORMAT_MILLISECONDS: return ms;
      case MCI_FORMAT_MSF: return ToMsf(ms);
      default: {
        int32_t track = TrackAt(ms);
        DWORD msf = ToMsf(ms - trackStarts[track - 1]);
        return static_cast<DWORD>(track) | msf << 8;
      }
    }
  }
  // A length, which has no track: TMSF gives minutes, seconds and frames like MSF.
  DWORD FormatLength(DWORD ms) const {
    return timeFormat == MCI_FORMAT_MILLISECONDS ? ms : ToMsf(ms);
  }

  // A position given in the current time format, as milliseconds on the disc; false for a
  // track the disc does not have.
  bool Parse(DWORD value, DWORD& ms) const {
    switch (timeFormat) {
      case MCI_FORMAT_MILLISECONDS: ms = value; return true;
      case MCI_FORMAT_MSF:
        ms = FromMsf(value & 0xFF, value >> 8 & 0xFF, value >> 16 & 0xFF);
        return true;
      default: {
        int32_t track = MCI_TMSF_TRACK(value);
        if (track < 1 || track > Tracks()) return false;
        ms = trackStarts[track - 1] +
             FromMsf(MCI_TMSF_MINUTE(value), MCI_TMSF_SECOND(value), MCI_TMSF_FRAME(value));
        return true;
      }
    }
  }
};

std::mutex lock;
sCdDrive drive;

template <typename Parameters>
Parameters* Block(uintptr_t parameters) {
  return reinterpret_cast<Parameters*>(parameters);
}

MCIERROR Open(uintptr_t flags, MCI_OPEN_PARMSA* open) {
  if (!open || !(flags & MCI_OPEN_TYPE) || !open->lpstrDeviceType) return MCIERR_MISSING_PARAMETER;
  const sMachine& machine = Machine();
  if (strcasecmp(open->lpstrDeviceType, "cdaudio") != 0 || !machine.cdDrive)
    return MCIERR_INVALID_DEVICE_NAME;
  if (drive.openId != 0) return MCIERR_DEVICE_OPEN;
  if (machine.cdFailingCommand == MCI_OPEN) return MCIERR_HARDWARE;
  if (machine.cdTrackLengths.empty()) return MCIERR_DEVICE_NOT_READY;

  // The disc is read once at open, as a drive reads its table of contents.
  MCIDEVICEID next = drive.nextId;
  drive = sCdDrive{};
  drive.nextId = next + 1;
  drive.openId = next;
  DWORD at = kLeadInMs;
  for (int32_t length : machine.cdTrackLengths) {
    drive.trackStarts.push_back(at);
    at += static_cast<DWORD>(length > 0 ? length : 0);
  }
  drive.discEnd = at;
  drive.position = kLeadInMs;
  drive.reportedTracks = machine.cdReportedTrackCount.value_or(drive.Tracks());
  drive.failingCommand = machine.cdFailingCommand;
  open->wDeviceID = drive.openId;
  return 0;
}

MCIERROR Status(uintptr_t flags, MCI_STATUS_PARMS* status) {
  if (!status || !(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
  bool ofTrack = flags & MCI_TRACK;
  int32_t track = static_cast<int32_t>(status->dwTrack);
  if (ofTrack && (track < 1 || track > drive.Tracks())) return MCIERR_OUTOFRANGE;
  switch (status->dwItem) {
    case MCI_STATUS_NUMBER_OF_TRACKS:
      status->dwReturn = static_cast<uint32_t>(drive.reportedTracks);
      return 0;
    case MCI_STATUS_LENGTH:
      status->dwReturn =
          ofTrack ? drive.FormatLength(drive.TrackEnd(track) - drive.trackStarts[track - 1])
                  : drive.FormatLength(drive.discEnd - kLeadInMs);
      return 0;
    case MCI_STATUS_POSITION:
      status->dwReturn = drive.Format(ofTrack ? drive.trackStarts[track - 1] : drive.Position());
      return 0;
    case MCI_STATUS_MODE:
      status->dwReturn = (drive.Position(), drive.playing) ? MCI_MODE_PLAY : MCI_MODE_STOP;
      return 0;
    case MCI_STATUS_TIME_FORMAT: status->dwReturn = drive.timeFormat; return 0;
    default: return MCIERR_UNSUPPORTED_FUNCTION;
  }
}

MCIERROR Play(uintptr_t flags, MCI_PLAY_PARMS* play) {
  DWORD from = drive.Position(), to = drive.discEnd;
  if ((flags & (MCI_FROM | MCI_TO)) && !play) return MCIERR_MISSING_PARAMETER;
  if (flags & MCI_FROM && !drive.Parse(play->dwFrom, from)) return MCIERR_OUTOFRANGE;
  if (flags & MCI_TO && !drive.Parse(play->dwTo, to)) return MCIERR_OUTOFRANGE;
  // A play may not start off the tracks; one that would run off the disc ends at its end.
  if (to > drive.discEnd) to = drive.discEnd;
  if (from < kLeadInMs || from >= drive.discEnd || from > to) return MCIERR_OUTOFRANGE;
  drive.playing = true;
  drive.playFrom = from;
  drive.playTo = to;
  drive.playStarted = timeGetTime();
  return 0;
}

}  // namespace

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, uintptr_t flags, uintptr_t parameters) {
  std::lock_guard<std::mutex> hold(lock);
  if (message == MCI_OPEN) return Open(flags, Block<MCI_OPEN_PARMSA>(parameters));
  if (device == 0 || device != drive.openId) return MCIERR_INVALID_DEVICE_ID;
  if (message == drive.failingCommand) return MCIERR_HARDWARE;
  switch (message) {
    case MCI_CLOSE:
      drive.Stop();
      drive.openId = 0;
      return 0;
    case MCI_STOP: drive.Stop(); return 0;
    case MCI_SET: {
      auto* set = Block<MCI_SET_PARMS>(parameters);
      if (!set || !(flags & MCI_SET_TIME_FORMAT)) return MCIERR_MISSING_PARAMETER;
      if (set->dwTimeFormat != MCI_FORMAT_MILLISECONDS && set->dwTimeFormat != MCI_FORMAT_MSF &&
          set->dwTimeFormat != MCI_FORMAT_TMSF)
        return MCIERR_BAD_TIME_FORMAT;
      drive.timeFormat = set->dwTimeFormat;
      return 0;
    }
    case MCI_STATUS: return Status(flags, Block<MCI_STATUS_PARMS>(parameters));
    case MCI_PLAY: return Play(flags, Block<MCI_PLAY_PARMS>(parameters));
    default: return MCIERR_UNRECOGNIZED_COMMAND;
  }
}

sCdDriveState CdDriveState() {
  std::lock_guard<std::mutex> hold(lock);
  bool playing = (drive.Position(), drive.playing);
  return {drive.openId != 0 ? 1 : 0, playing, drive.playFrom, drive.playTo};
}

void ResetMci() {
  std::lock_guard<std::mutex> hold(lock);
  drive = sCdDrive{};
}
