// The audio service thread and the CD commands it runs, against a virtual disc of 12 tracks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/system.h"
#include "platform/host/null/host_null.h"
#include "platform/machine.h"
#include "platform/mmsystem.h"

namespace {

using Clock = std::chrono::steady_clock;

// Track 3 is shorter than the minute a play lasts, so that a play shows whether it stops at
// the start of track 4 or runs a full minute.
const std::vector<int32_t> kTwelveTracks = {183000, 241500, 45250,  199000, 310000, 122750,
                                            276000, 205500, 188000, 260250, 171000, 402000};
constexpr DWORD kLeadIn = 2000;  // an audio CD's first track starts two seconds in

DWORD StartOfTrack(int track) {
  DWORD at = kLeadIn;
  for (int i = 1; i < track; i++) at += kTwelveTracks[i - 1];
  return at;
}

class CdAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    ResetMci();
    ResetShell();
    CdDevice = 0;
    CdTrackCount = 0;
    std::memset(CdTrackLengths, 0, sizeof CdTrackLengths);
  }
  void TearDown() override {
    if (AudioThreadHandle) {
      StopAudioThread();
      CloseHandle(AudioThreadHandle);
      AudioThreadHandle = nullptr;
    }
    ResetShell();
    ResetMci();
    ResetMachine();
    NullClockUseVirtual(false);
  }

  void InsertDisc(std::vector<int32_t> tracks = kTwelveTracks) {
    Machine().cdTrackLengths = tracks;
  }

  // The audio thread as the window thread starts it.
  void StartAudioThread() {
    AudioRunning = 1;
    AudioThreadHandle = CreateThread(nullptr, 65536, AudioThread, nullptr, 0, &AudioThreadId);
    ASSERT_NE(AudioThreadHandle, nullptr);
  }

  // Leaves a command and waits until the thread has taken it and run it.
  void Command(LONG command) {
    AudioCommand = command;
    ASSERT_TRUE(WaitFor([] { return AudioCommand == 0; })) << "command not taken";
    // Taken at the start of a round; the command runs before the round's sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  template <typename Condition>
  static bool WaitFor(Condition done, int milliseconds = 1000) {
    auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  static DWORD ExitCode(HANDLE thread) {
    WaitForSingleObject(thread, 5000);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    return code;
  }
};

TEST_F(CdAudio, OpenReadsTheTrackTableInMilliseconds) {
  InsertDisc();
  CdOpen();
  ASSERT_NE(CdDevice.load(), 0u);
  EXPECT_EQ(CdTrackCount, 12);
  for (int i = 0; i < 12; i++) EXPECT_EQ(CdTrackLengths[i], kTwelveTracks[i]) << "track " << i + 1;
  EXPECT_EQ(CdDriveState().openDevices, 1);
  CdClose();
  EXPECT_EQ(CdDevice.load(), 0u);
  EXPECT_EQ(CdDriveState().openDevices, 0);
}

TEST_F(CdAudio, OpenFailsWithoutDiscOrDrive) {
  CdOpen();  // the default machine: a drive with no disc in it
  EXPECT_EQ(CdDevice.load(), 0u);
  Machine().cdDrive = false;
  InsertDisc();
  CdOpen();
  EXPECT_EQ(CdDevice.load(), 0u);
  EXPECT_EQ(CdDriveState().openDevices, 0);
}

TEST_F(CdAudio, RefusedCommandAfterOpenClosesTheDevice) {
  for (uint32_t refused : {MCI_SET, MCI_STATUS}) {
    SCOPED_TRACE(refused);
    ResetMci();
    InsertDisc();
    Machine().cdFailingCommand = refused;
    CdOpen();
    EXPECT_EQ(CdDevice.load(), 0u);
    EXPECT_EQ(CdDriveState().openDevices, 0);
  }
}

TEST_F(CdAudio, MoreThan99TracksAreCutTo99) {
  InsertDisc(std::vector<int32_t>(120, 60000));
  CdOpen();
  ASSERT_NE(CdDevice.load(), 0u);
  EXPECT_EQ(CdTrackCount, 99);
  EXPECT_EQ(CdTrackLengths[0], 60000);
  EXPECT_EQ(CdTrackLengths[97], 60000);
}

TEST_F(CdAudio, PlayTrackPlaysItsFirstMinute) {
  InsertDisc();
  CdOpen();
  CdPlayTrack(3);
  sCdDriveState drive = CdDriveState();
  EXPECT_TRUE(drive.playing);
  EXPECT_EQ(drive.playFrom, StartOfTrack(3));
  // A full minute, past the end of the 45-second track 3: not up to the start of track 4.
  EXPECT_EQ(drive.playTo, StartOfTrack(3) + 60000);

  CdStop();
  EXPECT_FALSE(CdDriveState().playing);
  EXPECT_NE(CdDevice.load(), 0u);
}

TEST_F(CdAudio, PlayRunsOnTheHostClockAndEndsAMinuteIn) {
  NullClockUseVirtual(true);
  InsertDisc();
  CdOpen();
  CdPlayTrack(3);
  auto status = [](DWORD item) {
    MCI_STATUS_PARMS parms = {};
    parms.dwItem = item;
    EXPECT_EQ(
        mciSendCommandA(CdDevice, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<uintptr_t>(&parms)),
        0u);
    return static_cast<DWORD>(parms.dwReturn);
  };
  NullClockAdvance(30000000);
  EXPECT_EQ(status(MCI_STATUS_MODE), MCI_MODE_PLAY);
  EXPECT_EQ(status(MCI_STATUS_POSITION), MCI_MAKE_TMSF(3, 0, 30, 0));
  // 45.25 s of track 3, then 14.75 s into track 4.
  NullClockAdvance(31000000);
  EXPECT_EQ(status(MCI_STATUS_MODE), MCI_MODE_STOP);
  EXPECT_EQ(status(MCI_STATUS_POSITION), MCI_MAKE_TMSF(4, 0, 14, 56));
}

TEST_F(CdAudio, CommandsOnAClosedCdDoNothing) {
  InsertDisc();
  CdStop();
  CdClose();
  CdPlayTrack(0);  // no assertion while closed
  CdPlayTrack(3);
  EXPECT_EQ(CdDevice.load(), 0u);
  EXPECT_FALSE(CdDriveState().playing);
  EXPECT_EQ(CdDriveState().openDevices, 0);
}

TEST_F(CdAudio, ThreadRunsTheCommandsItTakes) {
  InsertDisc();
  StartAudioThread();
  Command(kAudioCdOpen);
  ASSERT_TRUE(WaitFor([] { return CdDevice != 0; }));
  EXPECT_EQ(CdTrackCount, 12);

  Command(kAudioCdPlayTrack + 3);
  ASSERT_TRUE(WaitFor([] { return CdDriveState().playing; }));
  EXPECT_EQ(CdDriveState().playFrom, StartOfTrack(3));

  Command(kAudioCdStop);
  ASSERT_TRUE(WaitFor([] { return !CdDriveState().playing; }));

  // Taken and ignored: the CD stays as it was and the thread runs on.
  Command(0x600);
  EXPECT_NE(CdDevice.load(), 0u);
  DWORD code = 0;
  GetExitCodeThread(AudioThreadHandle, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
}

TEST_F(CdAudio, EndCommandEndsTheThreadWithin200ms) {
  StartAudioThread();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // somewhere inside a sleep
  auto sent = Clock::now();
  AudioCommand = kAudioEnd;
  ASSERT_TRUE(WaitFor([] { return AudioRunning == 0; }, 1000));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  EXPECT_LE(took, 250);
  EXPECT_EQ(ExitCode(AudioThreadHandle), kAudioThreadExitCode);
}

TEST_F(CdAudio, CloseCommandClosesTheCd) {
  InsertDisc();
  StartAudioThread();
  Command(kAudioCdOpen);
  ASSERT_TRUE(WaitFor([] { return CdDevice != 0; }));
  Command(kAudioCdClose);
  ASSERT_TRUE(WaitFor([] { return CdDevice == 0; }));
  EXPECT_EQ(CdDriveState().openDevices, 0);
}

// An assertion ends the audio thread through Fatal without clearing AudioRunning; the window
// thread's exit wait must still end, and the message is left for it.
struct AssertionCase {
  const char* name;
  bool open;  // open the CD before the command
  LONG command;
  bool asserts;
  const char* message;
};

class CdAudioAssertions : public CdAudio, public ::testing::WithParamInterface<AssertionCase> {};

TEST_P(CdAudioAssertions, EndTheThreadAndLeaveTheMessage) {
  const AssertionCase& c = GetParam();
  InsertDisc();
  if (!c.open) Machine().cdTrackLengths.clear();
  if (c.command == kAudioCdOpen) Machine().cdReportedTrackCount = -1;
  StartAudioThread();
  if (c.open && c.command != kAudioCdOpen) {
    Command(kAudioCdOpen);
    ASSERT_TRUE(WaitFor([] { return CdDevice != 0; }));
  }
  AudioCommand = c.command;

  if (!c.asserts) {
    ASSERT_TRUE(WaitFor([] { return AudioCommand == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_STREQ(PendingMessage, "");
    auto started = Clock::now();
    StopAudioThread();
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(400));
    EXPECT_EQ(ExitCode(AudioThreadHandle), kAudioThreadExitCode);
    return;
  }
  EXPECT_EQ(ExitCode(AudioThreadHandle), kFatalExitCode);
  EXPECT_STREQ(PendingMessage, c.message);
  EXPECT_EQ(AudioRunning.load(), 1) << "Fatal ends the thread before its last act";
  auto started = Clock::now();
  StopAudioThread();
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(400));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CdAudioAssertions,
    ::testing::Values(AssertionCase{"TrackZeroWhileOpen", true, kAudioCdPlayTrack, true,
                                    "Fatal:Assertion in line 2912, file system\n"},
                      AssertionCase{"TrackBeyondTheDisc", true, kAudioCdPlayTrack + 13, true,
                                    "Fatal:Assertion in line 2912, file system\n"},
                      AssertionCase{"TrackZeroWhileClosed", false, kAudioCdPlayTrack, false, ""},
                      AssertionCase{"NegativeTrackCount", true, kAudioCdOpen, true,
                                    "Fatal:Assertion in line 2853, file system\n"}),
    [](const ::testing::TestParamInfo<AssertionCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(CdAudio, SoundDriverRegistersAndAsksForCloseAtItsEnd) {
  CdDevice = 7;
  auto* driver = new sSoundDriver;
  EXPECT_EQ(CdDevice.load(), 0u);
  EXPECT_EQ(GetDriver(kDriverSound, -1), driver);
  AudioCommand = 0;
  delete driver;
  EXPECT_EQ(AudioCommand.load(), kAudioCdClose);
  ClearDrivers();
}

// The window was closed mid-show: the window thread asked the audio thread to end before the
// main thread destroyed its drivers. The close must not take the end command's place, or the
// audio thread would run on and the window thread wait for it for ever.
TEST_F(CdAudio, SoundDriverLeavesAWaitingEndCommandInPlace) {
  InsertDisc();
  StartAudioThread();
  auto* driver = new sSoundDriver;
  Command(kAudioCdOpen);
  ASSERT_TRUE(WaitFor([] { return CdDevice != 0; }));
  AudioCommand = kAudioEnd;
  delete driver;
  ClearDrivers();
  EXPECT_TRUE(WaitFor([] { return AudioRunning == 0; }, 1000)) << "the end command was lost";
  EXPECT_EQ(ExitCode(AudioThreadHandle), kAudioThreadExitCode);
}

}  // namespace
