// The web host's audio service: a mixer thread pulls every voice's queue, converts it to float
// stereo at the page's output rate and writes it into a ring in shared memory, from which the
// page's audio worklet plays. The mixer keeps the ring a little ahead of the worklet. Until the
// page has sound (no click yet, or a browser without Web Audio), the mixer consumes the voices at
// their real pace into nothing, as the SDL host's dummy driver does.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/host_audio_queue.h"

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
  std::atomic<int32_t> rate{0};  // the output's frames per second; 0: no output
  float samples[kRingFrames * 2] = {};  // interleaved left, right
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

sWebAudioRing Ring;

struct sVoice {
  sHostAudioFormat format;
  int32_t frameBytes;
  sHostVoiceQueue queue;
  // Linear interpolation between the last two voice frames taken.
  double phase = 1;  // position past `last`, in voice frames
  float last[2] = {}, next[2] = {};
  std::vector<float> input;  // scratch: the voice frames of one block, as float stereo
};

std::mutex& Lock = *new std::mutex;  // guards the voice table and every voice
std::map<HostVoice, sVoice*>& Voices = *new std::map<HostVoice, sVoice*>;
HostVoice NextVoice = 1;

float SampleOf(const uint8_t* bytes, int32_t bits) {
  if (bits == 8) return (int32_t(bytes[0]) - 128) * (1.0f / 128);
  return int16_t(bytes[0] | bytes[1] << 8) * (1.0f / 32768);
}

// Adds `frames` output frames of the voice at `rate` into out (stereo); takes what that uses
// from the queue, with its done calls. A queue that runs dry plays silence.
void MixVoice(sVoice& voice, float* out, int32_t frames, int32_t rate) {
  const double step = double(voice.format.rate) / rate;
  // Frames of the voice this block moves past: one per whole step of the position.
  const auto wanted = int32_t(voice.phase + (frames - 1) * step);
  voice.input.assign(size_t(wanted) * 2, 0.0f);
  const int32_t channels = voice.format.channels, bytes = voice.format.bits / 8;
  int64_t at = 0;  // bytes taken so far; a frame may come in two pieces
  uint8_t partial[4];
  voice.queue.Take(int64_t(wanted) * voice.frameBytes, [&](const uint8_t* piece, int32_t count) {
    for (int32_t i = 0; i < count; i++, at++) {
      const int32_t inFrame = int32_t(at % voice.frameBytes);
      partial[inFrame] = piece[i];
      if (inFrame != voice.frameBytes - 1) continue;
      float* frame = &voice.input[size_t(at / voice.frameBytes) * 2];
      frame[0] = SampleOf(partial, voice.format.bits);
      frame[1] = channels == 2 ? SampleOf(partial + bytes, voice.format.bits) : frame[0];
    }
  });
  size_t taken = 0;
  for (int32_t i = 0; i < frames; i++) {
    for (; voice.phase >= 1; voice.phase -= 1) {
      voice.last[0] = voice.next[0];
      voice.last[1] = voice.next[1];
      const bool have = taken < size_t(wanted);
      voice.next[0] = have ? voice.input[taken * 2] : 0.0f;
      voice.next[1] = have ? voice.input[taken * 2 + 1] : 0.0f;
      taken += have;
    }
    const auto t = float(voice.phase);
    out[2 * i] += voice.last[0] + (voice.next[0] - voice.last[0]) * t;
    out[2 * i + 1] += voice.last[1] + (voice.next[1] - voice.last[1]) * t;
    voice.phase += step;
  }
}

void MixAll(float* out, int32_t frames, int32_t rate) {
  std::fill(out, out + 2 * frames, 0.0f);
  std::lock_guard guard(Lock);
  for (auto& [id, voice] : Voices) MixVoice(*voice, out, frames, rate);
}

void RunMixer() {
  std::vector<float> block(kBlockFrames * 2);
  auto silentSince = std::chrono::steady_clock::now();
  int64_t silentFrames = 0;
  for (;;) {
    const int32_t rate = Ring.rate.load();
    if (rate > 0) {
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
auto WithVoice(HostVoice id, Work&& work) -> decltype(work(*static_cast<sVoice*>(nullptr))) {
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
  auto* voice = new sVoice;
  voice->format = format;
  voice->frameBytes = format.channels * format.bits / 8;
  std::lock_guard guard(Lock);
  const HostVoice id = NextVoice++;
  Voices[id] = voice;
  return id;
}

void HostAudioQueue(HostVoice id, const void* bytes, int32_t count, HostChunkDone done,
                    void* context) {
  WithVoice(id, [&](sVoice& v) {
    v.queue.Push(bytes, count, done, context);
    return 0;
  });
}

int64_t HostAudioPlayed(HostVoice id) {
  return WithVoice(id, [](sVoice& v) { return v.queue.Played(); });
}

int64_t HostAudioPending(HostVoice id) {
  return WithVoice(id, [](sVoice& v) { return v.queue.Pending(); });
}

void HostAudioStop(HostVoice id) {
  WithVoice(id, [](sVoice& v) {
    v.queue.Clear();
    return 0;
  });
}

void HostAudioClose(HostVoice id) {
  sVoice* voice;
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
