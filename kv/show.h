// The demo's pieces: the timeline that drives the show, the actors that draw it, the script
// that fills it and the music that plays under it.
#pragma once

#include <cstdint>

class sDisplay;

// ---- timeline -------------------------------------------------------------------------------
//
// A show is a list of actors drawn in order, 32 layers that are each on during a time range, and
// keyframe tracks that drive float fields of the actors. The script fills it once; Prepare turns
// the keys into cubic segments; Update runs once per frame with the show time in milliseconds.
// All storage is fixed: nothing is allocated while the show runs.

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

// ---- music ----------------------------------------------------------------------------------
//
// The music is decoded once, before the show's clock starts, into one fixed WAVE image in
// memory, and the system plays that image on its own: while the show runs no audio work is done.
// A file that decodes to less leaves silence up to the fixed length; a longer one is cut.

constexpr int32_t kMusicHeaderBytes = 44;
constexpr int32_t kMusicPieceBytes = 4608;  // one read of the decoder
constexpr int32_t kMusicPieces = 1277;
constexpr int32_t kMusicDataBytes = kMusicPieceBytes * kMusicPieces;  // 5884416: 33.36 s of CD audio

// All zero until DecodeMusic has finished; never written again after that.
extern uint8_t MusicImage[kMusicHeaderBytes + kMusicDataBytes];
// 1 from StartMusic's start of the image until the next StopMusic.
extern int32_t MusicPlaying;

// Decodes the MPEG audio file into MusicImage. On failure it prints one of "Could not open input
// file", "Could not open audio mpeg" or "Could not create output stream" and leaves the image
// empty, which plays as nothing.
void DecodeMusic(const char* name);
// Called on every frame: starts the image once after a start or a StopMusic. Returns 0.
int32_t StartMusic();
// Stops the image; the next StartMusic plays it from its beginning.
void StopMusic();
// Puts the music back as at program start: image zero, streams closed, nothing playing. For tests.
void ResetMusic();
