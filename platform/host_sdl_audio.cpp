// The SDL host's audio service: one SDL audio device per voice, opened in the voice's own
// format (SDL converts to what the hardware takes), pulling from the voice's queue on SDL's
// audio thread and playing silence when the queue runs dry.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/host.h"
#include "platform/host_audio_queue.h"
#include "platform/host_sdl_internal.h"

namespace {

// About 20 ms at 44.1 kHz: short enough that a finished buffer is heard of soon.
constexpr Uint16 kDeviceFrames = 1024;

struct sVoice {
  SDL_AudioDeviceID device = 0;
  Uint8 silence = 0;
  sHostVoiceQueue queue;  // guarded by SDL's lock of the device
};

std::mutex Lock;  // guards the voice table
std::map<HostVoice, sVoice*> Voices;
HostVoice NextVoice = 1;
bool Silent;  // no sound device: SDL's dummy driver plays instead

// SDL's audio starts where SDL wants its subsystems started: on the window thread, or on the
// calling thread when no window thread pumps.
bool AudioStarted() {
  static std::once_flag once;
  static bool started;
  std::call_once(once, [] {
    auto start = [](void*) { started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; };
    if (!SdlRunOnWindowThread(start, nullptr)) start(nullptr);
  });
  return started;
}

void Fill(void* userdata, Uint8* stream, int length) {
  auto* voice = static_cast<sVoice*>(userdata);
  int64_t at = 0;
  voice->queue.Take(length, [&](const uint8_t* bytes, int32_t count) {
    std::memcpy(stream + at, bytes, count);
    at += count;
  });
  std::memset(stream + at, voice->silence, length - at);
}

// Runs work on the voice with SDL's device lock held, so that the audio thread is out of it.
template <typename Work>
auto WithVoice(HostVoice id, Work&& work) -> decltype(work(*static_cast<sVoice*>(nullptr))) {
  sVoice* voice;
  {
    std::lock_guard guard(Lock);
    auto it = Voices.find(id);
    if (it == Voices.end()) return {};
    voice = it->second;
  }
  SDL_LockAudioDevice(voice->device);
  auto result = work(*voice);
  SDL_UnlockAudioDevice(voice->device);
  return result;
}

}  // namespace

HostVoice HostAudioOpen(const sHostAudioFormat& format) {
  if (format.rate <= 0 || (format.channels != 1 && format.channels != 2) ||
      (format.bits != 8 && format.bits != 16))
    return 0;
  if (!AudioStarted()) return 0;
  auto* voice = new sVoice;
  SDL_AudioSpec want{}, have{};
  want.freq = format.rate;
  want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = kDeviceFrames;
  want.callback = Fill;
  want.userdata = voice;
  std::lock_guard guard(Lock);
  voice->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (voice->device == 0 && Voices.empty() && !Silent) {
    // A machine without a sound device still plays the show, silently and at the real pace.
    SDL_AudioQuit();
    if (SDL_AudioInit("dummy") == 0) {
      Silent = true;
      std::fprintf(stderr, "No sound device could be opened: the sound plays silently.\n");
      voice->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
  }
  if (voice->device == 0) {
    delete voice;
    return 0;
  }
  voice->silence = have.silence;
  HostVoice id = NextVoice++;
  Voices[id] = voice;
  SDL_PauseAudioDevice(voice->device, 0);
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
  SDL_CloseAudioDevice(voice->device);  // waits until the audio thread has left Fill
  delete voice;
}
