// The waveOut stand-in: one output device over a host audio voice. Written buffers are queued to
// the voice in order; as each has played, the host's audio thread marks its header done.
#include <atomic>
#include <deque>
#include <mutex>
#include <set>

#include "platform/host/host.h"
#include "platform/machine.h"
#include "platform/mmsystem.h"

// Plays PCM sound through a host voice behind the waveOut calls. A handle is the address of a
// WaveOutObject, and the calls that take one look it up in Devices before using it. A header is
// prepared, written, marked done by BufferPlayed or waveOutReset, then written again or
// unprepared; its dwFlags carry that state between the caller and the audio thread. The device's
// lock is not held across calls into the host, because the host's thread takes it while holding
// its own.
struct WaveOutObject {
  HostVoice voice = 0;
  std::mutex lock;              // guards queued
  std::deque<WAVEHDR*> queued;  // written and not yet done, oldest first
};

namespace {

std::mutex DevicesLock;
std::set<WaveOutObject*> Devices;

// The pointer is only compared with the set, not followed, so a handle that was already closed can
// be tested without reading freed memory.
bool Known(HWAVEOUT device) {
  std::lock_guard guard(DevicesLock);
  return device && Devices.count(device) != 0;
}

// The flags are read by the header's owner while the audio thread changes them.
DWORD Flags(WAVEHDR* header) { return std::atomic_ref(header->dwFlags).load(); }

void ChangeFlags(WAVEHDR* header, DWORD set, DWORD clear) {
  std::atomic_ref flags(header->dwFlags);
  DWORD old = flags.load();
  // A failed exchange reloads old, so a bit changed meanwhile by the other thread is kept and the
  // new value is worked out again.
  while (!flags.compare_exchange_weak(old, (old | set) & ~clear)) {}
}

bool BadHeader(WAVEHDR* header, UINT size) { return !header || size < sizeof(WAVEHDR); }

// The host's audio thread: the oldest queued buffer has played.
void BufferPlayed(void* context) {
  auto* device = static_cast<WaveOutObject*>(context);
  std::lock_guard guard(device->lock);
  // waveOutReset may have emptied the queue already.
  if (device->queued.empty()) return;
  WAVEHDR* header = device->queued.front();
  device->queued.pop_front();
  // This comes last because the owner may reuse the header as soon as it reads WHDR_DONE.
  ChangeFlags(header, WHDR_DONE, WHDR_INQUEUE);
}

bool PcmFormat(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.nChannels != 1 && f.nChannels != 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (f.nSamplesPerSec == 0 || f.nSamplesPerSec > 384000) return false;
  // For 16-bit stereo this is 2 * 16 / 8 = 4 bytes, and at 44100 samples a second the next check
  // wants 176400.
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  return f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

}  // namespace

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format,
                     uintptr_t callback, uintptr_t instance, DWORD flags) {
  if (!device || !format) return MMSYSERR_INVALPARAM;
  *device = nullptr;
  if (flags != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
  if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  if (!PcmFormat(*format)) return WAVERR_BADFORMAT;
  if (Machine().waveOutOpenFails) return MMSYSERR_ALLOCATED;
  HostVoice voice = HostAudioOpen(sHostAudioFormat{static_cast<int32_t>(format->nSamplesPerSec),
                                                   format->nChannels, format->wBitsPerSample});
  if (!voice) return MMSYSERR_NODRIVER;
  // The object is made only once the voice exists, so a failed open has nothing to free.
  auto* opened = new WaveOutObject;
  opened->voice = voice;
  {
    std::lock_guard guard(DevicesLock);
    Devices.insert(opened);
  }
  *device = opened;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize) {
  if (!Known(device)) return MMSYSERR_INVALHANDLE;
  if (BadHeader(header, headerSize)) return MMSYSERR_INVALPARAM;
  if (!header->lpData && header->dwBufferLength) return MMSYSERR_INVALPARAM;
  // waveOutWrite passes the length to the host as a signed 32-bit number.
  if (header->dwBufferLength > INT32_MAX) return MMSYSERR_INVALPARAM;
  ChangeFlags(header, WHDR_PREPARED, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize) {
  if (!Known(device)) return MMSYSERR_INVALHANDLE;
  if (BadHeader(header, headerSize)) return MMSYSERR_INVALPARAM;
  if (Flags(header) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  ChangeFlags(header, 0, WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT headerSize) {
  if (!Known(device)) return MMSYSERR_INVALHANDLE;
  if (BadHeader(header, headerSize)) return MMSYSERR_INVALPARAM;
  const DWORD flags = Flags(header);
  if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  // The flags change before the host gets the buffer; otherwise BufferPlayed could set WHDR_DONE
  // first and this would wipe it out.
  ChangeFlags(header, WHDR_INQUEUE, WHDR_DONE);
  {
    std::lock_guard guard(device->lock);
    // Queued here before the host hears of it, so that BufferPlayed finds this header when its
    // turn comes.
    device->queued.push_back(header);
  }
  // Outside the device's lock: the host calls BufferPlayed with its own lock held.
  HostAudioQueue(device->voice, header->lpData, static_cast<int32_t>(header->dwBufferLength),
                 BufferPlayed, device);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT device) {
  if (!Known(device)) return MMSYSERR_INVALHANDLE;
  // Stopped before the lock is taken: BufferPlayed waits for that lock with the host's own held,
  // so the opposite order could deadlock.
  HostAudioStop(device->voice);
  std::lock_guard guard(device->lock);
  for (WAVEHDR* header : device->queued) ChangeFlags(header, WHDR_DONE, WHDR_INQUEUE);
  device->queued.clear();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
  if (!Known(device)) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard guard(device->lock);
    // A device with unplayed buffers stays open; waveOutReset empties the queue first.
    if (!device->queued.empty()) return WAVERR_STILLPLAYING;
  }
  {
    std::lock_guard guard(DevicesLock);
    Devices.erase(device);
  }
  // The voice goes before the object, which its callbacks use as their context.
  HostAudioClose(device->voice);
  delete device;
  return MMSYSERR_NOERROR;
}

int WaveOutOpenCount() {
  std::lock_guard guard(DevicesLock);
  return static_cast<int>(Devices.size());
}
