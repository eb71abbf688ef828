// The waveOut stand-in and sWaveOutStream on the null host, whose sink hears what each voice
// plays at its own rate.
#include "audio/waveout_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/host/null/host_null.h"
#include "platform/machine.h"
#include "platform/mmsystem.h"
#include "tests/common/heard_audio.h"

namespace {

class WaveOutTest : public ::testing::Test {
 protected:
  void SetUp() override { heard.Listen(); }
  void TearDown() override {
    NullResetAudio();
    // HeaderFlagsFollowTheBufferThroughTheDevice leaves the virtual clock on, so real time has to
    // come back here: the draining tests wait for buffers without advancing any clock themselves.
    NullClockUseVirtual(false);
    ResetMachine();
    EXPECT_EQ(WaveOutOpenCount(), 0);
    EXPECT_EQ(NullAudioVoiceCount(), 0);
  }

  // Byte i is i * 7 + 1 modulo 256: 1, 8, 15, and after 253 at i = 36 comes 4. As 7 is odd, the
  // values repeat only every 256 bytes, so a 200- or 400-byte buffer that is dropped, doubled or
  // out of place changes the comparison.
  static std::vector<uint8_t> Ramp(int n) {
    std::vector<uint8_t> v(n);
    for (int i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i * 7 + 1);
    return v;
  }

  sHeardAudio heard;
};

// 8 kHz, mono, 8 bits: one byte per sample frame, 8 bytes per millisecond.
WAVEFORMATEX Format8k() {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = 8000;
  f.wBitsPerSample = 8;
  // Has to equal channels times bits over 8, here 1 * 8 / 8 = 1; the refusal test breaks this rule
  // alone by setting 2.
  f.nBlockAlign = 1;
  f.nAvgBytesPerSec = 8000;
  return f;
}

TEST_F(WaveOutTest, RefusesBadDevicesFlagsFormatsHandlesAndAMissingSoundCard) {
  HWAVEOUT device;
  WAVEFORMATEX f = Format8k();
  EXPECT_EQ(waveOutOpen(&device, 3, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, 0x30000), MMSYSERR_INVALFLAG);
  WAVEFORMATEX bad = f;
  bad.nBlockAlign = 2;
  EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &bad, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  bad = f;
  bad.wBitsPerSample = 24;
  EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &bad, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  Machine().waveOutOpenFails = true;
  EXPECT_NE(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // device starts out uninitialised, so the null must have been stored by a failing open.
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(waveOutReset(nullptr), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, HeaderFlagsFollowTheBufferThroughTheDevice) {
  // With the virtual clock no time passes until the test advances it, so the buffer stays queued
  // while the refusals below are checked.
  NullClockUseVirtual(true);
  HWAVEOUT device;
  WAVEFORMATEX f = Format8k();
  ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<uint8_t> pcm = Ramp(100);
  WAVEHDR h{};
  h.lpData = reinterpret_cast<LPSTR>(pcm.data());
  h.dwBufferLength = 100;
  EXPECT_EQ(waveOutWrite(device, &h, sizeof h), WAVERR_UNPREPARED);
  ASSERT_EQ(waveOutPrepareHeader(device, &h, sizeof h), MMSYSERR_NOERROR);
  EXPECT_EQ(h.dwFlags, WHDR_PREPARED);
  ASSERT_EQ(waveOutWrite(device, &h, sizeof h), MMSYSERR_NOERROR);
  EXPECT_EQ(h.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  EXPECT_EQ(waveOutWrite(device, &h, sizeof h), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(device, &h, sizeof h), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);

  NullClockAdvance(10000);  // 80 of the 100 bytes
  NullAudioPump();
  EXPECT_EQ(heard.Size(), 80u);
  EXPECT_EQ(std::atomic_ref(h.dwFlags).load() & WHDR_DONE, 0u);
  // 2.5 ms more are 20 bytes, which completes the 100; by the next check DONE is set and INQUEUE
  // is gone.
  NullClockAdvance(2500);
  NullAudioPump();
  EXPECT_EQ(std::atomic_ref(h.dwFlags).load(), WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(heard.Bytes(), pcm);

  // A second buffer stopped by a reset is marked done without playing.
  ASSERT_EQ(waveOutWrite(device, &h, sizeof h), MMSYSERR_NOERROR);
  EXPECT_EQ(h.dwFlags & WHDR_DONE, 0u);
  // The clock has not moved since the second write, so the reset takes back a buffer of which
  // nothing was heard; the total stays at 100 below.
  EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  EXPECT_EQ(h.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(waveOutUnprepareHeader(device, &h, sizeof h), MMSYSERR_NOERROR);
  EXPECT_EQ(h.dwFlags, WHDR_DONE);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(heard.Size(), 100u);
}

TEST_F(WaveOutTest, OpenSettingsAndRefusals) {
  sWaveOutStream out;
  EXPECT_EQ(out.Open(8000, 0, 0, 0, 4), -1);
  EXPECT_EQ(out.Open(8000, 0, 0, 400, 0), -1);
  Machine().waveOutOpenFails = true;
  EXPECT_EQ(out.Open(8000, 0, 0, 400, 4), -1);
  EXPECT_EQ(out.Flags(), 0u);
  Machine().waveOutOpenFails = false;

  ASSERT_EQ(out.Open(44100, 1, 1, 4608, 32), 0);
  EXPECT_EQ(out.Flags(), kStreamOpen | kStreamWritable);
  EXPECT_EQ(out.Control(kControlBlocking), 1);
  EXPECT_EQ(out.Control(kControlDrain), -1);
  // Setting with nullptr and 0 stores 0 and returns the value it replaces, 1 for blocking and -1
  // for drain.
  EXPECT_EQ(out.Control(kControlSetBlocking, nullptr, 0), 1);
  EXPECT_EQ(out.Control(kControlSetDrain, nullptr, 0), -1);
  EXPECT_EQ(out.Control(kControlDrain), 0);
  ASSERT_EQ(out.Open(8000, 0, 0, 400, 2), 0);  // closes the first device
  EXPECT_EQ(WaveOutOpenCount(), 1);
  EXPECT_EQ(out.Control(kControlBlocking), 1);  // settings start over
  EXPECT_EQ(out.Close(), 0);
}

TEST_F(WaveOutTest, NothingWrittenClosesAtOnce) {
  sWaveOutStream out;
  ASSERT_EQ(out.Open(8000, 0, 0, 8000, 4), 0);
  out.Control(kControlSetDrain, nullptr, 0);
  EXPECT_EQ(out.Close(), 0);
  EXPECT_EQ(out.Flags(), 0u);
  ASSERT_EQ(out.Open(8000, 0, 0, 8000, 4), 0);
  EXPECT_EQ(out.Close(), 0);  // draining finds nothing to wait for
  EXPECT_EQ(heard.Size(), 0u);
}

TEST_F(WaveOutTest, OneAndAHalfBuffersPlayOneAndDrainWaitsForIt) {
  sWaveOutStream out;
  ASSERT_EQ(out.Open(8000, 0, 0, 400, 4), 0);  // 50 ms buffers
  std::vector<uint8_t> pcm = Ramp(600);
  // Write accepts all 600 bytes, but only the first 400 fill a buffer and get played. The other
  // 200 stay in the half-full second buffer, which Close drops while still returning 0.
  EXPECT_EQ(out.Write(pcm.data(), 600), 600);
  EXPECT_EQ(out.Close(), 0);
  std::vector<uint8_t> played = heard.Bytes();
  EXPECT_EQ(played, std::vector<uint8_t>(pcm.begin(), pcm.begin() + 400));
}

TEST_F(WaveOutTest, DrainZeroStopsTheDeviceAtOnce) {
  sWaveOutStream out;
  ASSERT_EQ(out.Open(8000, 0, 0, 8000, 4), 0);  // 1 s buffers
  std::vector<uint8_t> pcm = Ramp(12000);
  EXPECT_EQ(out.Write(pcm.data(), 12000), 12000);
  out.Control(kControlSetDrain, nullptr, 0);
  EXPECT_EQ(out.Close(), 0);
  // The first 8000 bytes take a full second to play, so fewer heard means Close cut them off. The
  // bound needs Close to be reached within that second, as the clock here runs by itself.
  EXPECT_LT(heard.Size(), 8000u);
}

TEST_F(WaveOutTest, NonBlockingWriteTakesOnlyWhatFits) {
  sWaveOutStream out;
  ASSERT_EQ(out.Open(8000, 0, 0, 8000, 2), 0);  // 1 s buffers
  out.Control(kControlSetBlocking, nullptr, 0);
  std::vector<uint8_t> pcm = Ramp(20000);
  EXPECT_EQ(out.Write(pcm.data(), 12000), 12000);        // one queued, one half full
  // The ring holds 2 * 8000 = 16000 bytes and 12000 are taken, so 4000 fit; the short count tells
  // the caller how much to offer again.
  EXPECT_EQ(out.Write(pcm.data() + 12000, 8000), 4000);  // fills it; no third buffer is free
  EXPECT_EQ(out.Write(pcm.data() + 16000, 100), 0);
  // With the default drain, Close would wait for the two queued seconds to play.
  out.Control(kControlSetDrain, nullptr, 0);
  EXPECT_EQ(out.Close(), 0);
}

TEST_F(WaveOutTest, BlockingWriteWaitsForBuffersToPlay) {
  sWaveOutStream out;
  ASSERT_EQ(out.Open(8000, 0, 0, 200, 2), 0);  // 25 ms buffers
  std::vector<uint8_t> pcm = Ramp(1000);
  EXPECT_EQ(out.Write(pcm.data(), 1000), 1000);  // five buffers through a ring of two
  EXPECT_GE(heard.Size(), 600u);                 // three had to play to make room for the last two
  EXPECT_EQ(out.Close(), 0);
  // 1000 is a whole multiple of 200, so no half-full buffer is left behind and the ramp comes back
  // complete and in order.
  EXPECT_EQ(heard.Bytes(), pcm);
}

}  // namespace
