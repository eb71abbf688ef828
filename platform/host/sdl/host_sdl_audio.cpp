// The SDL host's audio service: one SDL audio device for the whole run, opened with the first
// voice in that voice's format and never closed, so that opening and closing sounds never
// reopens the device (SDL's disk driver, for one, starts its file afresh on every open). Every
// voice is mixed into it on SDL's audio thread, converted when its format is not the device's;
// a voice whose queue runs dry adds nothing, and with no voice the device plays silence.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/host_audio_queue.h"
#include "platform/host/sdl/host_sdl.h"
#include "platform/host/sdl/host_sdl_internal.h"

namespace {

// About 20 ms at 44.1 kHz: short enough that a finished buffer is heard of soon.
constexpr Uint16 kDeviceFrames = 1024;

// Turns a voice's samples into the device's format and rate as they are mixed: channels are
// copied or averaged, the rate follows by linear interpolation. It takes from the queue exactly
// the frames each period uses, so a chunk is reported played when it is, as without it.
struct sConverter {
  double step = 1;   // source frames per device frame
  double phase = 0;  // where between last and next the output stands
  float last[2] = {}, next[2] = {};
  std::vector<uint8_t> taken;  // bytes taken from the queue and not yet whole frames

  // Back to silence, so that what plays next does not start from an old sample.
  void Rest() {
    phase = 0;
    std::fill(std::begin(last), std::end(last), 0.0f);
    std::fill(std::begin(next), std::end(next), 0.0f);
  }
};

struct sVoice {
  sHostAudioFormat format{};
  int32_t frameBytes = 0;
  sHostVoiceQueue queue;
  bool converted = false;  // the format is not the device's
  sConverter converter;
};

std::mutex OpenLock;  // guards opening the device and NextVoice
std::atomic<SDL_AudioDeviceID> Device{0};
SDL_AudioSpec DeviceSpec;  // written once, before Device is set
HostVoice NextVoice = 1;
// Guarded by SDL's lock of the device, which SDL holds around Fill. Never destroyed: the
// device plays on while the process ends.
std::map<HostVoice, sVoice*>& Voices = *new std::map<HostVoice, sVoice*>;
std::vector<Uint8>& Converted = *new std::vector<Uint8>;  // Fill's scratch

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

SDL_AudioFormat SdlFormat(const sHostAudioFormat& format) {
  return format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
}

int DeviceFrameBytes() { return DeviceSpec.channels * (SDL_AUDIO_BITSIZE(DeviceSpec.format) / 8); }

void Mix(Uint8* stream, const uint8_t* bytes, int32_t count) {
  SDL_MixAudioFormat(stream, bytes, DeviceSpec.format, static_cast<Uint32>(count),
                     SDL_MIX_MAXVOLUME);
}

// One sample of the voice, as a 16-bit value.
float Sample(const sVoice& voice, const uint8_t* frame, int channel) {
  if (voice.format.bits == 8) return (frame[channel] - 128) * 256.0f;
  const uint8_t* s = frame + 2 * channel;
  return static_cast<int16_t>(s[0] | s[1] << 8);
}

void MixConverted(sVoice& voice, Uint8* stream, int length) {
  sConverter& c = voice.converter;
  const int outFrames = length / DeviceFrameBytes();
  const int64_t need = static_cast<int64_t>(std::floor(c.phase + outFrames * c.step));
  const int64_t missing = need * voice.frameBytes - static_cast<int64_t>(c.taken.size());
  if (missing > 0)
    voice.queue.Take(missing, [&](const uint8_t* bytes, int32_t count) {
      c.taken.insert(c.taken.end(), bytes, bytes + count);
    });
  const size_t frames = c.taken.size() / voice.frameBytes;
  size_t used = 0;

  if (Converted.size() < static_cast<size_t>(length)) Converted.resize(length);
  const int channels = voice.format.channels, outChannels = DeviceSpec.channels;
  int made = 0;
  for (bool dry = false; made < outFrames && !dry; made++) {
    float at[2];
    for (int ch = 0; ch < channels; ch++)
      at[ch] = c.last[ch] + (c.next[ch] - c.last[ch]) * static_cast<float>(c.phase);
    if (channels == 2 && outChannels == 1) at[0] = 0.5f * (at[0] + at[1]);
    if (channels == 1) at[1] = at[0];
    for (int o = 0; o < outChannels; o++) {
      const int v = static_cast<int>(std::lround(std::clamp(at[o], -32768.0f, 32767.0f)));
      const int i = made * outChannels + o;
      if (DeviceSpec.format == AUDIO_U8) {
        Converted[i] = static_cast<Uint8>((v >> 8) + 128);
      } else {
        Converted[2 * i] = static_cast<Uint8>(v);
        Converted[2 * i + 1] = static_cast<Uint8>(v >> 8);
      }
    }
    for (c.phase += c.step; c.phase >= 1; c.phase -= 1) {
      std::copy(std::begin(c.next), std::end(c.next), std::begin(c.last));
      if (used == frames) {  // a sound that goes on later starts from silence
        dry = true;
        c.Rest();
        break;
      }
      const uint8_t* frame = c.taken.data() + used++ * voice.frameBytes;
      for (int ch = 0; ch < channels; ch++) c.next[ch] = Sample(voice, frame, ch);
    }
  }
  c.taken.erase(c.taken.begin(), c.taken.begin() + static_cast<ptrdiff_t>(used * voice.frameBytes));
  Mix(stream, Converted.data(), made * DeviceFrameBytes());
}

// Mixes up to length bytes of the voice into stream, in the device's format.
void MixVoice(sVoice& voice, Uint8* stream, int length) {
  if (voice.converted) return MixConverted(voice, stream, length);
  int at = 0;
  voice.queue.Take(length, [&](const uint8_t* bytes, int32_t count) {
    Mix(stream + at, bytes, count);
    at += count;
  });
}

void Fill(void*, Uint8* stream, int length) {
  std::memset(stream, DeviceSpec.silence, static_cast<size_t>(length));
  for (auto& [id, voice] : Voices) MixVoice(*voice, stream, length);
}

// Opens the device in the first voice's format. Called with OpenLock held.
bool OpenDevice(const sHostAudioFormat& format) {
  SDL_AudioSpec want{};
  want.freq = format.rate;
  want.format = SdlFormat(format);
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = kDeviceFrames;
  want.callback = Fill;
  SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &want, &DeviceSpec, 0);
  if (opened == 0) {
    // A machine without a sound device still plays the show, silently and at the real pace.
    SDL_AudioQuit();
    if (SDL_AudioInit("dummy") != 0) return false;
    std::fprintf(stderr, "No sound device could be opened: the sound plays silently.\n");
    opened = SDL_OpenAudioDevice(nullptr, 0, &want, &DeviceSpec, 0);
    if (opened == 0) return false;
  }
  Device = opened;
  SDL_PauseAudioDevice(opened, 0);
  return true;
}

// Runs work on the voice with SDL's device lock held, so that the audio thread is out of it.
template <typename Work>
auto WithVoice(HostVoice id, Work&& work) -> decltype(work(*static_cast<sVoice*>(nullptr))) {
  const SDL_AudioDeviceID device = Device;
  if (!device) return {};
  SDL_LockAudioDevice(device);
  auto it = Voices.find(id);
  decltype(work(*it->second)) result{};
  if (it != Voices.end()) result = work(*it->second);
  SDL_UnlockAudioDevice(device);
  return result;
}

}  // namespace

HostVoice HostAudioOpen(const sHostAudioFormat& format) {
  if (format.rate <= 0 || (format.channels != 1 && format.channels != 2) ||
      (format.bits != 8 && format.bits != 16))
    return 0;
  if (!AudioStarted()) return 0;
  std::lock_guard guard(OpenLock);
  if (!Device && !OpenDevice(format)) return 0;
  auto* voice = new sVoice;
  voice->format = format;
  voice->frameBytes = format.channels * format.bits / 8;
  voice->converted = format.rate != DeviceSpec.freq || format.channels != DeviceSpec.channels ||
                     SdlFormat(format) != DeviceSpec.format;
  voice->converter.step = static_cast<double>(format.rate) / DeviceSpec.freq;
  const HostVoice id = NextVoice++;
  SDL_LockAudioDevice(Device);
  Voices[id] = voice;
  SDL_UnlockAudioDevice(Device);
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
    v.converter.Rest();
    v.converter.taken.clear();
    return 0;
  });
}

void HostAudioClose(HostVoice id) {
  const SDL_AudioDeviceID device = Device;
  if (!device) return;
  sVoice* voice = nullptr;
  SDL_LockAudioDevice(device);
  auto it = Voices.find(id);
  if (it != Voices.end()) {
    voice = it->second;
    Voices.erase(it);
  }
  SDL_UnlockAudioDevice(device);
  delete voice;
}

void SdlResetAudio() {
  std::lock_guard guard(OpenLock);
  const SDL_AudioDeviceID device = Device.exchange(0);
  if (!device) return;
  SDL_CloseAudioDevice(device);  // waits until the audio thread has left Fill
  for (auto& [id, voice] : Voices) delete voice;
  Voices.clear();
}
