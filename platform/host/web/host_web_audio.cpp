// The web host's audio service: a mixer thread pulls every voice's queue, converts it to float
// stereo at the page's output rate and writes it into a ring in shared memory, from which the
// page's audio worklet plays. The mixer keeps the ring a little ahead of the worklet. Until the
// page has sound (no click yet, or a browser without Web Audio), the mixer consumes the voices at
// their real pace into nothing, as the SDL host's dummy driver does.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/web/host_web_frames.h"
#include "platform/host/web/host_web_internal.h"

namespace {

constexpr int32_t kRingFrames = 8192;  // a power of two: 186 ms at 44.1 kHz
// How far the mixer stays ahead of the worklet: enough for a busy page, short enough that the
// show's sound and its pictures stay together (the SDL host is about as far ahead).
constexpr int32_t kLeadFrames = 2048;
constexpr int32_t kBlockFrames = 256;
constexpr auto kMixerPeriod = std::chrono::milliseconds(5);
constexpr int32_t kSilentRate = 44100;  // the pace without sound output

// Shared with the page's audio worklet, which reads it as 32-bit words in this order.
struct sWebAudioRing {
  std::atomic<uint32_t> readFrames{0};   // advanced by the worklet
  std::atomic<uint32_t> writeFrames{0};  // advanced by the mixer
  int32_t capacity = kRingFrames;
  std::atomic<int32_t> rate{0};         // the output's frames per second; 0: no output
  float samples[kRingFrames * 2] = {};  // interleaved left, right
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

sWebAudioRing Ring;

std::mutex& Lock = *new std::mutex;  // guards the voice table and every voice
std::map<HostVoice, sWebVoice*>& Voices = *new std::map<HostVoice, sWebVoice*>;
HostVoice NextVoice = 1;

void MixAll(float* out, int32_t frames, int32_t rate) {
  std::fill(out, out + 2 * frames, 0.0f);
  std::lock_guard guard(Lock);
  for (auto& [id, voice] : Voices) voice->MixInto(out, frames, rate);
}

void RunMixer() {
  std::vector<float> block(kBlockFrames * 2);
  auto silentSince = std::chrono::steady_clock::now();
  int64_t silentFrames = 0;
  for (;;) {
    const int32_t rate = Ring.rate.load();
    if (WebWaitingForStart()) {
      // Nothing plays before the show begins: its music waits for it.
      silentFrames = -1;
    } else if (rate > 0) {
      silentFrames = -1;
      for (;;) {
        const uint32_t write = Ring.writeFrames.load(std::memory_order_relaxed);
        const uint32_t lead = write - Ring.readFrames.load();
        if (lead + kBlockFrames > uint32_t(kLeadFrames)) break;
        MixAll(block.data(), kBlockFrames, rate);
        for (int32_t i = 0; i < kBlockFrames; i++) {
          float* slot = &Ring.samples[((write + i) & (kRingFrames - 1)) * 2];
          slot[0] = std::clamp(block[2 * i], -1.0f, 1.0f);
          slot[1] = std::clamp(block[2 * i + 1], -1.0f, 1.0f);
        }
        Ring.writeFrames.store(write + kBlockFrames);
      }
    } else {
      const auto now = std::chrono::steady_clock::now();
      if (silentFrames < 0) {  // the output just went away
        silentSince = now;
        silentFrames = 0;
      }
      const int64_t due =
          std::chrono::duration_cast<std::chrono::microseconds>(now - silentSince).count() *
          kSilentRate / 1000000;
      for (; silentFrames + kBlockFrames <= due; silentFrames += kBlockFrames)
        MixAll(block.data(), kBlockFrames, kSilentRate);
    }
    std::this_thread::sleep_for(kMixerPeriod);
  }
}

void StartMixer() {
  static std::once_flag once;
  std::call_once(once, [] { std::thread(RunMixer).detach(); });
}

template <typename Work>
auto WithVoice(HostVoice id, Work&& work) -> decltype(work(*static_cast<sWebVoice*>(nullptr))) {
  std::lock_guard guard(Lock);
  auto it = Voices.find(id);
  if (it == Voices.end()) return {};
  return work(*it->second);
}

}  // namespace

HostVoice HostAudioOpen(const sHostAudioFormat& format) {
  if (format.rate <= 0 || (format.channels != 1 && format.channels != 2) ||
      (format.bits != 8 && format.bits != 16))
    return 0;
  StartMixer();
  WebNoteSoundStart();
  auto* voice = new sWebVoice(format);
  std::lock_guard guard(Lock);
  const HostVoice id = NextVoice++;
  Voices[id] = voice;
  return id;
}

void HostAudioQueue(HostVoice id, const void* bytes, int32_t count, HostChunkDone done,
                    void* context) {
  WithVoice(id, [&](sWebVoice& v) {
    v.queue.Push(bytes, count, done, context);
    return 0;
  });
}

int64_t HostAudioPlayed(HostVoice id) {
  return WithVoice(id, [](sWebVoice& v) { return v.queue.Played(); });
}

int64_t HostAudioPending(HostVoice id) {
  return WithVoice(id, [](sWebVoice& v) { return v.queue.Pending(); });
}

void HostAudioStop(HostVoice id) {
  WithVoice(id, [](sWebVoice& v) {
    v.queue.Clear();
    return 0;
  });
}

void HostAudioClose(HostVoice id) {
  sWebVoice* voice;
  {
    std::lock_guard guard(Lock);
    auto it = Voices.find(id);
    if (it == Voices.end()) return;
    voice = it->second;
    Voices.erase(it);
  }
  delete voice;
}

// ---- called by the page, on its thread ----

extern "C" {

EMSCRIPTEN_KEEPALIVE sWebAudioRing* WebHostAudioRing() { return &Ring; }

// The page plays the ring at `rate` frames per second from now on; 0: it has no sound output.
EMSCRIPTEN_KEEPALIVE void WebHostAudioOutput(int rate) { Ring.rate.store(rate > 0 ? rate : 0); }

}  // extern "C"
