// sWaveOutStream over the waveOut calls: a ring of buffers, each handed to the device when full
// and taken back once its done flag is set.
#include "audio/waveout_stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/mmsystem.h"

namespace {

// The device is opened with CALLBACK_NULL and reports nothing, so these are the sleeps between two
// looks at the done flags. With 4608 frames of 16-bit stereo at 44100 Hz a buffer lasts about 104
// ms, so 20 ms finds a free one in good time.
constexpr DWORD kWriteWaitMs = 20;
constexpr DWORD kDrainWaitMs = 50;

// The device's audio thread sets the done flag while we look.
DWORD HeaderFlags(WAVEHDR& header) { return std::atomic_ref(header.dwFlags).load(); }

}  // namespace

// Has to happen here: once the base destructor runs, virtual calls no longer reach this class's
// DoClose.
sWaveOutStream::~sWaveOutStream() { CloseAll(); }

// Works on a half-made ring too, since delete[] ignores null; the nulls left behind make a second
// call harmless.
void sWaveOutStream::ReleaseRing() {
  delete[] headers;
  delete[] data;
  headers = nullptr;
  data = nullptr;
}

int sWaveOutStream::Open(int rate, int stereo, int sixteenBit, int frames, int count) {
  Close();
  const int channels = stereo ? 2 : 1;
  const int bits = sixteenBit ? 16 : 8;
  // Worked out in 64 bits so that a product too large for bufferBytes is refused below instead of
  // wrapping. 4608 frames of 16-bit stereo give 18432 bytes.
  const int64_t bytes = int64_t{frames} * channels * (bits / 8);
  // A ring without room could never take a byte, and Write would wait for ever.
  if (rate <= 0 || frames <= 0 || count <= 0 || bytes > INT32_MAX) return -1;
  bufferBytes = static_cast<int32_t>(bytes);
  bufferCount = count;

  headers = new (std::nothrow) WAVEHDR[count];
  data = new (std::nothrow) uint8_t[static_cast<size_t>(bytes) * count];
  if (!headers || !data) {
    ReleaseRing();
    return -1;
  }

  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = static_cast<WORD>(bits);
  format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  format.cbSize = 0;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
    device = nullptr;
    ReleaseRing();
    return -1;
  }

  // Zero flags mean neither prepared nor done, which DoWrite takes as free.
  for (int i = 0; i < count; i++) headers[i] = WAVEHDR{};
  current = 0;
  currentFill = 0;
  // Each successful Open resets both settings, so kControlSetBlocking and kControlSetDrain must be
  // sent after it.
  blocking = 1;
  drain = -1;
  InitOpen(kStreamWritable, 0, 0);
  return 0;
}

int sWaveOutStream::DoWrite(const void* buffer, int count) {
  const auto* source = static_cast<const uint8_t*>(buffer);
  int taken = 0;
  while (count > 0) {
    // No buffer is held between calls once the last one was filled exactly, so the search waits
    // until there are bytes to place.
    if (currentFill == 0) {
      int chosen = -1;
      for (;;) {
        // Unprepares finished buffers first: a cleared WHDR_PREPARED is what marks a buffer as
        // free in the next loop.
        for (int i = 0; i < bufferCount; i++)
          if (HeaderFlags(headers[i]) & WHDR_DONE)
            waveOutUnprepareHeader(device, &headers[i], sizeof(WAVEHDR));
        for (int i = 0; i < bufferCount && chosen < 0; i++)
          if (!(HeaderFlags(headers[i]) & WHDR_PREPARED)) chosen = i;
        if (chosen >= 0) break;
        // May be less than was asked for, even 0; the caller keeps the rest.
        if (!blocking) return taken;
        Sleep(kWriteWaitMs);
      }
      current = chosen;
    }
    uint8_t* slice = data + static_cast<size_t>(current) * bufferBytes;
    const int n = std::min(count, bufferBytes - currentFill);
    std::memcpy(slice + currentFill, source, n);
    source += n;
    taken += n;
    currentFill += n;
    count -= n;
    if (currentFill == bufferBytes) {
      WAVEHDR& header = headers[current];
      header.lpData = reinterpret_cast<LPSTR>(slice);
      header.dwBufferLength = static_cast<DWORD>(bufferBytes);
      // Drops the flags of the previous round, so that an old WHDR_DONE cannot pass for the end of
      // this one.
      header.dwFlags = 0;
      waveOutPrepareHeader(device, &header, sizeof(WAVEHDR));
      waveOutWrite(device, &header, sizeof(WAVEHDR));
      currentFill = 0;
    }
  }
  return taken;
}

int sWaveOutStream::DoClose() {
  ReleaseBuffers();
  auto playing = [this] {
    for (int i = 0; i < bufferCount; i++) {
      DWORD f = HeaderFlags(headers[i]);
      if ((f & WHDR_PREPARED) && !(f & WHDR_DONE)) return true;
    }
    return false;
  };
  while (drain < 0 && playing()) Sleep(kDrainWaitMs);
  // Reset hands back whatever is still queued. Only then can the headers be unprepared, and only
  // after that may their memory be freed.
  waveOutReset(device);
  for (int i = 0; i < bufferCount; i++)
    if (HeaderFlags(headers[i]) & WHDR_PREPARED)
      waveOutUnprepareHeader(device, &headers[i], sizeof(WAVEHDR));
  waveOutClose(device);
  device = nullptr;
  ReleaseRing();
  bufferCount = 0;
  currentFill = 0;
  return 0;
}

int sWaveOutStream::Control(uint32_t code, void* pointer, int value) {
  // With a child attached, these codes go to the base like the others.
  if (!Child()) {
    int old;
    switch (code) {
      case kControlSetBlocking:
        old = blocking;
        blocking = value;
        return old;
      case kControlBlocking: return blocking;
      case kControlSetDrain:
        old = drain;
        drain = value;
        return old;
      case kControlDrain: return drain;
    }
  }
  return sStream::Control(code, pointer, value);
}
