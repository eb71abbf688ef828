// PlaySoundA from memory: a RIFF WAVE image read in place and played on one host voice.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/host/host.h"
#include "platform/mmsystem.h"

namespace {

struct sWaveImage {
  sHostAudioFormat format;
  const uint8_t* data;
  uint32_t bytes;  // whole sample frames only
};

uint32_t Read32(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Walks the chunks inside the RIFF size: a "fmt " of PCM that the host can play, and a "data".
// Nothing beyond the size the header gives is read, and a data chunk that claims more than the
// file holds is cut to it.
bool ParseWave(const uint8_t* image, sWaveImage& wave) {
  if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return false;
  uint64_t end = 8 + static_cast<uint64_t>(Read32(image + 4));
  bool haveFormat = false;
  uint16_t blockAlign = 0;
  for (uint64_t at = 12; at + 8 <= end;) {
    const uint8_t* chunk = image + at;
    uint64_t size = Read32(chunk + 4);
    uint64_t body = at + 8;
    uint64_t available = end - body < size ? end - body : size;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (available < 16 || Read16(chunk + 8) != WAVE_FORMAT_PCM) return false;
      wave.format.channels = Read16(chunk + 10);
      wave.format.rate = static_cast<int32_t>(Read32(chunk + 12));
      blockAlign = Read16(chunk + 20);
      wave.format.bits = Read16(chunk + 22);
      if (wave.format.channels < 1 || wave.format.channels > 2 || wave.format.rate <= 0 ||
          (wave.format.bits != 8 && wave.format.bits != 16) ||
          blockAlign != wave.format.channels * wave.format.bits / 8)
        return false;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;
      wave.data = image + body;
      wave.bytes = static_cast<uint32_t>(available - available % blockAlign);
      return true;
    }
    at = body + size + (size & 1);  // chunks are padded to an even size
  }
  return false;
}

// One started sound. The host's done call only touches this, never the state below, since the
// host holds its own lock while it makes that call.
struct sPlayback {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;

  void Finish() {
    std::lock_guard<std::mutex> hold(lock);
    done = true;
    ended.notify_all();
  }
  bool Done() {
    std::lock_guard<std::mutex> hold(lock);
    return done;
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(lock);
    ended.wait(hold, [this] { return done; });
  }
};

std::mutex stateLock;
HostVoice voice;
std::shared_ptr<sPlayback> playing;

void PlaybackDone(void* context) { static_cast<sPlayback*>(context)->Finish(); }

// Called with stateLock held. Once HostAudioStop returns no done call runs, so the playback
// can go.
void StopLocked() {
  if (voice) {
    HostAudioStop(voice);
    HostAudioClose(voice);
    voice = 0;
  }
  if (playing) playing->Finish();  // releases a synchronous caller
  playing.reset();
}

}  // namespace

BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags) {
  std::unique_lock<std::mutex> hold(stateLock);
  if ((flags & SND_NOSTOP) && playing && !playing->Done()) return FALSE;
  StopLocked();
  if (!sound) return TRUE;
  if (!(flags & SND_MEMORY)) return FALSE;  // no files, aliases or resources here

  sWaveImage wave = {};
  if (!ParseWave(reinterpret_cast<const uint8_t*>(sound), wave)) return FALSE;
  HostVoice opened = HostAudioOpen(wave.format);
  if (!opened) return FALSE;
  auto playback = std::make_shared<sPlayback>();
  // The host takes at most 2 GiB at once; no WAVE image is larger than 4 GiB.
  constexpr uint32_t kMostAtOnce = static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) & ~3u;
  const uint8_t* data = wave.data;
  for (uint32_t left = wave.bytes; left > 0;) {
    uint32_t piece = left < kMostAtOnce ? left : kMostAtOnce;
    left -= piece;
    HostAudioQueue(opened, data, static_cast<int32_t>(piece), left ? nullptr : PlaybackDone,
                   playback.get());
    data += piece;
  }
  if (wave.bytes == 0) playback->Finish();
  voice = opened;
  playing = playback;
  if (flags & SND_ASYNC) return TRUE;

  // Synchronous: wait without the state lock, so that another thread can stop the sound.
  hold.unlock();
  playback->Wait();
  return TRUE;
}
