// The null host's audio service: every voice consumes its queue at its own rate, measured on
// the host clock, into the sink that tests and tools set. A worker thread pumps every few
// milliseconds while voices are open.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/host/host.h"
#include "platform/host/host_audio_queue.h"
#include "platform/host/null/host_null.h"

namespace {

constexpr auto kPumpPeriod = std::chrono::milliseconds(2);

struct sVoice {
  HostVoice id;
  sHostAudioFormat format;
  int32_t frameBytes;
  sHostVoiceQueue queue;
  int64_t last = 0;   // host clock count up to which the voice has played
  int64_t carry = 0;  // the part of a frame that the clock has passed but not yet made whole
};

std::mutex Lock;
std::condition_variable Wake;
std::map<HostVoice, std::unique_ptr<sVoice>> Voices;
HostVoice NextVoice = 1;
NullAudioSink Sink;
void* SinkContext;

bool Playable(const sHostAudioFormat& f) {
  return f.rate > 0 && f.rate <= 384000 && (f.channels == 1 || f.channels == 2) &&
         (f.bits == 8 || f.bits == 16);
}

// Lets every voice play what the clock has passed since it last played. Holds Lock.
void PumpLocked() {
  const int64_t now = HostClockCount();
  const int64_t frequency = HostClockFrequency();
  for (auto& [id, voice] : Voices) {
    sVoice& v = *voice;
    const int64_t counts = now - v.last;
    if (counts <= 0) continue;
    v.last = now;
    if (v.queue.Pending() == 0) {
      v.carry = 0;  // idle: time passes unheard
      continue;
    }
    const __int128 total = static_cast<__int128>(counts) * v.format.rate + v.carry;
    const int64_t frames = static_cast<int64_t>(total / frequency);
    v.carry = static_cast<int64_t>(total % frequency);
    const int64_t due = frames * v.frameBytes;
    const int64_t taken = v.queue.Take(due, [&](const uint8_t* bytes, int32_t count) {
      if (Sink) Sink(v.id, v.format, bytes, count, SinkContext);
    });
    if (taken < due) v.carry = 0;  // ran dry
  }
}

// The pump runs from the first voice on and is ended with the process.
class sPump {
 public:
  void Start() {
    if (!thread.joinable()) thread = std::thread([this] { Run(); });
  }
  ~sPump() {
    {
      std::lock_guard guard(Lock);
      stop = true;
    }
    Wake.notify_all();
    if (thread.joinable()) thread.join();
  }

 private:
  void Run() {
    std::unique_lock guard(Lock);
    while (!stop) {
      Wake.wait(guard, [this] { return stop || !Voices.empty(); });
      if (stop) break;
      Wake.wait_for(guard, kPumpPeriod, [this] { return stop; });
      PumpLocked();
    }
  }

  std::thread thread;
  bool stop = false;
};
sPump Pump;

sVoice* Find(HostVoice id) {
  auto it = Voices.find(id);
  return it == Voices.end() ? nullptr : it->second.get();
}

}  // namespace

HostVoice HostAudioOpen(const sHostAudioFormat& format) {
  if (!Playable(format)) return 0;
  std::lock_guard guard(Lock);
  auto voice = std::make_unique<sVoice>();
  voice->id = NextVoice++;
  voice->format = format;
  voice->frameBytes = format.channels * format.bits / 8;
  voice->last = HostClockCount();
  HostVoice id = voice->id;
  Voices[id] = std::move(voice);
  Pump.Start();
  Wake.notify_all();
  return id;
}

void HostAudioQueue(HostVoice id, const void* bytes, int32_t count, HostChunkDone done,
                    void* context) {
  std::lock_guard guard(Lock);
  sVoice* v = Find(id);
  if (!v) return;
  if (v->queue.Pending() == 0) {
    // Playing starts now, not when the pump last looked.
    v->last = HostClockCount();
    v->carry = 0;
  }
  v->queue.Push(bytes, count, done, context);
}

int64_t HostAudioPlayed(HostVoice id) {
  std::lock_guard guard(Lock);
  sVoice* v = Find(id);
  return v ? v->queue.Played() : 0;
}

int64_t HostAudioPending(HostVoice id) {
  std::lock_guard guard(Lock);
  sVoice* v = Find(id);
  return v ? v->queue.Pending() : 0;
}

void HostAudioStop(HostVoice id) {
  std::lock_guard guard(Lock);
  if (sVoice* v = Find(id)) v->queue.Clear();
}

void HostAudioClose(HostVoice id) {
  std::lock_guard guard(Lock);
  Voices.erase(id);
}

void NullSetAudioSink(NullAudioSink sink, void* context) {
  std::lock_guard guard(Lock);
  Sink = sink;
  SinkContext = context;
}

void NullAudioPump() {
  std::lock_guard guard(Lock);
  PumpLocked();
}

int NullAudioVoiceCount() {
  std::lock_guard guard(Lock);
  return static_cast<int>(Voices.size());
}

void NullResetAudio() { NullSetAudioSink(nullptr, nullptr); }
