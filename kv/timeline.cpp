// The show's timeline: actors in drawing order, layers switched on by time, and keyframe
// tracks evaluated as eased cubic segments.
#include "kv/timeline.h"

#include "framework/system/errors.h"

namespace {

// The script stays within the fixed limits; a script that does not is stopped here instead of
// writing past the arrays. The numbers are what the messages carry, not lines of this file:
// they stay (AssertFailed).
constexpr const char* kTimelineFile = "kv/timeline";
constexpr int32_t kLineActorsFull = 41;
constexpr int32_t kLineLayerIndex = 52;
constexpr int32_t kLineTracksFull = 63;
constexpr int32_t kLineTrackKeysFull = 64;
constexpr int32_t kLineKeyPoolFull = 65;

const sKey& LastKey(const sTrack& track) {
  // A track of one key keeps that key as its single degenerate segment.
  const sKey* last = track.keys[track.count];
  return last ? *last : *track.keys[0];
}

float Evaluate(sTrack& track, float t) {
  sKey* const* keys = track.keys;
  const int32_t segments = track.count;
  if (t <= keys[0]->t0) return keys[0]->value;
  if (t >= keys[segments - 1]->t1) return LastKey(track).value;

  // Both walks stop inside the track: the last segment ends after t, the first starts before it.
  int32_t c = track.cursor;
  while (keys[c]->t1 < t) c++;
  while (keys[c]->t0 > t) c--;
  track.cursor = c;

  const sKey& k = *keys[c];
  const float s = (t - k.t0) / (k.t1 - k.t0);
  return ((k.c3 * s + k.c2) * s + k.c1) * s + k.c0;
}

// The slopes are per millisecond but are used as derivatives in the segment's own time, which
// makes them tiny against the value change: every segment eases in and out.
float Slope(const sKey& before, const sKey& after) {
  if (after.time == before.time) return 0.0f;
  return (after.value - before.value) / (after.time - before.time);
}

void PrepareTrack(sTrack& track) {
  if (track.count < 2) {
    sKey& only = *track.keys[0];
    only.t0 = only.t1 = 0.0f;
    only.c0 = only.value;
    only.c1 = only.c2 = only.c3 = 0.0f;
    track.count = 1;
    return;
  }
  const int32_t segments = track.count - 1;
  for (int32_t j = 0; j < segments; j++) {
    sKey& k = *track.keys[j];
    const sKey& n = *track.keys[j + 1];
    const float m0 = j >= 1 ? Slope(*track.keys[j - 1], n) : 0.0f;
    const float m1 = j + 1 < segments ? Slope(k, *track.keys[j + 2]) : 0.0f;
    k.t0 = k.time;
    k.t1 = n.time;
    k.c0 = k.value;
    k.c1 = m0;
    k.c2 = 3.0f * (n.value - k.value) - 2.0f * m0 - m1;
    k.c3 = 2.0f * (k.value - n.value) + m0 + m1;
  }
  track.count = segments;
}

}  // namespace

sShow::sShow()
    : actors{}, actorCount(0), tracks{}, keyPool{}, trackCount(0), keyCount(0), visibleLayers(0) {
  // start 1, end 0: a range that contains no time
  for (auto& range : layerRanges) {
    range[0] = 1.0f;
    range[1] = 0.0f;
  }
}

sShow::~sShow() {
  for (int32_t i = 0; i < actorCount; i++) delete actors[i];
}

void sShow::SetLayer(int32_t index, float start, float end) {
  if (index < 0 || index >= kLayers) AssertFailed(kLineLayerIndex, kTimelineFile);
  layerRanges[index][0] = start;
  layerRanges[index][1] = end;
}

void sShow::AddActor(sActor* actor) {
  if (actorCount >= kMaxActors) AssertFailed(kLineActorsFull, kTimelineFile);
  actors[actorCount++] = actor;
}

void sShow::AddKey(float* target, float time, float value) {
  sTrack* track = nullptr;
  for (int32_t i = 0; i < trackCount && !track; i++)
    if (tracks[i].target == target) track = &tracks[i];
  if (!track) {
    if (trackCount >= kMaxTracks) AssertFailed(kLineTracksFull, kTimelineFile);
    track = &tracks[trackCount++];
    *track = sTrack{};
    track->target = target;
  }
  if (track->count >= sTrack::kMaxKeys) AssertFailed(kLineTrackKeysFull, kTimelineFile);
  if (keyCount >= kMaxKeys) AssertFailed(kLineKeyPoolFull, kTimelineFile);

  sKey& key = keyPool[keyCount++];
  key = sKey{};
  key.time = time;
  key.value = value;
  track->keys[track->count++] = &key;
}

// Nothing to put back: the tracks work every frame's values out of the time alone, and their
// cursors walk back as readily as forward.
void sShow::Reset() {}

void sShow::Prepare(sDisplay* display) {
  for (int32_t i = 0; i < trackCount; i++) PrepareTrack(tracks[i]);
  for (int32_t i = 0; i < actorCount; i++) actors[i]->Prepare(display);
}

void sShow::Update(sDisplay* display, float time) {
  for (int32_t i = 0; i < trackCount; i++) *tracks[i].target = Evaluate(tracks[i], time);

  visibleLayers = 0;
  for (int32_t i = 0; i < kLayers; i++) {
    const bool on = layerRanges[i][0] < time && time < layerRanges[i][1];
    if (on) visibleLayers |= static_cast<int32_t>(1u << i);
  }

  for (int32_t i = 0; i < actorCount; i++) {
    sActor* actor = actors[i];
    if (actor->layers == 0 || (actor->layers & visibleLayers)) actor->Draw(display, time);
  }
}
