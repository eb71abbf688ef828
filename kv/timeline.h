// The show's timeline. A show is a list of actors drawn in order, 32 layers that are each on
// during a time range, and keyframe tracks that drive float fields of the actors. The script
// fills it once; Prepare turns the keys into cubic segments; Update runs once per frame with the
// show time in milliseconds. All storage is fixed: nothing is allocated while the show runs.
#pragma once

#include <cstdint>

class sDisplay;

// Base of every actor. `layers` bit i puts the actor in layer i; 0 draws it at all times.
class sActor {
 public:
  virtual void Draw(sDisplay* display, float time) = 0;
  virtual void Prepare(sDisplay* display) {}
  // Declared after Draw and Prepare so that they keep the first two slots. Actor kinds need no
  // work at their end, but the show deletes them through this base.
  virtual ~sActor() = default;

  int32_t layers = 0;
};

// One keyframe, and the cubic segment that starts at it (filled by sShow::Prepare). The segment
// runs from t0 to t1; its cubic is in the normalised time s from 0 to 1.
struct sKey {
  float time;
  float value;
  float t0, t1;
  float c0, c1, c2, c3;
};

// The keys that drive one float. After Prepare, `count` is the number of segments.
struct sTrack {
  static constexpr int kMaxKeys = 32;

  float* target;
  sKey* keys[kMaxKeys];
  int32_t count;
  int32_t cursor;  // the segment used last; the search for the next time starts here
};

class sShow {
 public:
  static constexpr int kMaxActors = 64;
  static constexpr int kMaxTracks = 64;
  static constexpr int kMaxKeys = 1024;
  static constexpr int kLayers = 32;

  sShow();
  ~sShow();
  sShow(const sShow&) = delete;
  sShow& operator=(const sShow&) = delete;

  // Layer `index` is on while start < time < end (both strict).
  void SetLayer(int32_t index, float start, float end);
  // The show takes ownership of the actor.
  void AddActor(sActor* actor);
  // Appends a key to the track of `target`, creating the track on the first key. Keys of one
  // track must come in the order of increasing time.
  void AddKey(float* target, float time, float value);
  void Reset();
  void Prepare(sDisplay* display);
  void Update(sDisplay* display, float time);

  sActor* actors[kMaxActors];
  int32_t actorCount;
  sTrack tracks[kMaxTracks];
  sKey keyPool[kMaxKeys];
  int32_t trackCount;
  int32_t keyCount;
  float layerRanges[kLayers][2];  // start, end in milliseconds
  int32_t visibleLayers;
};
