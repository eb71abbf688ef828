// The demo's pieces: the timeline that drives the show, the actors that draw it, the script
// that fills it and the music that plays under it.
#pragma once

#include <cstdint>

#include "framework/bitmap.h"
#include "framework/display.h"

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
constexpr int32_t kMusicDataBytes =
    kMusicPieceBytes * kMusicPieces;  // 5884416: 33.36 s of CD audio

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

// ---- palette state and shading ----------------------------------------------------------------
//
// The show draws into an 8-bit palette screen, and most of its effects are palette effects: the
// faders write ranges of ShowPalette and LevelTable, and the main loop hands ShowPalette to the
// display whenever PaletteDirty says a fader changed it. ShadeBox darkens what lies under a
// rectangle onto the grey ramp 0 (black) to 16 (white) by the brightness LevelTable gives each
// palette index.
//
// Palette plan: 0-16 the grey ramp of the shading and the logos, 32-47 a second grey ramp for
// the remapped pictures and the sprite, 64-191 the cubes' environment, 192-255 the noise.
inline constexpr int32_t kGreyRampLo = 0, kGreyRampHi = 16;
inline constexpr int32_t kPictureRampLo = 32, kPictureRampHi = 47;
inline constexpr int32_t kEnvironmentLo = 64, kEnvironmentHi = 191;
inline constexpr int32_t kNoiseLo = 192, kNoiseHi = 255;

extern sColor ShowPalette[256];  // r, g, b written by the faders; a never
extern bool PaletteDirty;
extern uint8_t LevelTable[256];  // brightness 0 to 16 of each palette index

// Darkens the pixels under the rectangle (1/16 of a pixel at its edges) and fills its inside
// with pixel value 0. An empty rectangle draws nothing.
void ShadeBox(sDisplay* display, float x0, float y0, float x1, float y1);

// Puts ShowPalette, PaletteDirty and LevelTable back as at program start; for tests.
void ResetShowPalette();

// ---- actor kinds ------------------------------------------------------------------------------
//
// Coordinates are screen pixels, x to the right and y downwards; the fields are what the script
// sets and what its tracks drive. Logos and sprites are placed by their lower right corner.
// An actor owns its bitmaps, except a picture's once the display has taken it as an image.

// Grey noise (palette 192 up) over a rectangle, with a brighter band that moves up.
class sNoiseActor : public sActor {
 public:
  void Draw(sDisplay* display, float time) override;

  float x0 = 100, y0 = 100, x1 = 200, y1 = 200;
  float phase = 0;               // where the band is, 0 to 100
  uint32_t noise = 0x9E3779B9u;  // generator state; every show starts the same noise
};

// ShadeBox over its rectangle.
class sBoxActor : public sActor {
 public:
  void Draw(sDisplay* display, float time) override;

  float x0 = 0, y0 = 0, x1 = 640, y1 = 480;
};

// Writes the palette entries first to last: the gradient colorA to colorB, mixed with fadeColor
// by factor (1 all gradient, 0 all fadeColor). Only a change of more than 0.02 since the last
// write is written.
class sFaderActor : public sActor {
 public:
  void Draw(sDisplay* display, float time) override;

  float applied = -1;  // the factor written last
  float factor = 1;
  float first = 0, last = 16;
  sColor colorA = {0, 0, 0, 0}, colorB = {255, 255, 255, 0}, fadeColor = {0, 0, 0, 0};
};

// A full picture registered with the display as an image and blitted at (0, 0).
class sPictureActor : public sActor {
 public:
  sPictureActor() = default;
  ~sPictureActor() override;
  sPictureActor(const sPictureActor&) = delete;
  sPictureActor& operator=(const sPictureActor&) = delete;

  void Draw(sDisplay* display, float time) override;
  void Prepare(sDisplay* display) override;
  void Load(const char* name);
  // Moves the picture into the palette entries lo to hi by the red of its own palette.
  void Remap(int32_t lo, int32_t hi);

  sBitmap* bitmap = nullptr;
  sImage image = {};  // use 0 until Prepare hands the bitmap to the display
};

// A picture drawn at a quarter of its size as grey levels 0 to 16, with four phase bitmaps, each
// shifted right by another quarter pixel, so that it moves smoothly in x.
class sLogoActor : public sActor {
 public:
  sLogoActor() = default;
  ~sLogoActor() override;
  sLogoActor(const sLogoActor&) = delete;
  sLogoActor& operator=(const sLogoActor&) = delete;

  void Draw(sDisplay* display, float time) override;
  void Load(const char* name);

  sBitmap* bitmap = nullptr;
  sBitmap* phases[4] = {};
  float x = 320, y = 240;
  float clipX0 = 0, clipY0 = 0, clipX1 = 640, clipY1 = 480;
};

// A small picture drawn by the processor at its place.
class sSpriteActor : public sActor {
 public:
  sSpriteActor() = default;
  ~sSpriteActor() override;
  sSpriteActor(const sSpriteActor&) = delete;
  sSpriteActor& operator=(const sSpriteActor&) = delete;

  void Draw(sDisplay* display, float time) override;
  void Load(const char* name);
  void Remap(int32_t lo, int32_t hi);

  sBitmap* bitmap = nullptr;
  float x = 320, y = 240;
};

// A 2-pixel frame that grows from a 2 x 2 square at the centre of the rectangle (progress 0) to
// the rectangle widened by 2 pixels on every side (progress 1).
class sGrowFrameActor : public sActor {
 public:
  void Draw(sDisplay* display, float time) override;

  float x0 = 100, y0 = 100, x1 = 300, y1 = 300;
  float progress = 1;
};

// A 2-pixel frame inside the rectangle that draws itself clockwise from the top left corner,
// each side taking the share of the progress that its length has of the perimeter.
class sTraceFrameActor : public sActor {
 public:
  void Draw(sDisplay* display, float time) override;

  float x0 = 100, y0 = 100, x1 = 300, y1 = 300;
  float progress = 1;
};

// ---- cube cluster -----------------------------------------------------------------------------
//
// 31 environment-mapped cubes turning in a rectangle of the 8-bit screen, all in software:
// transformed and projected here, back faces culled, faces bucket-sorted by depth and filled far
// to near by an affine fixed-point mapper that reads EnvTexture (palette 64 to 191).

// 256 x 256 kIndex8, loaded by the first cube actor; shared by all of them. A picture of
// another size stops the thread with Fatal "Environment picture must be 256 x 256".
extern sBitmap EnvTexture;

struct sCubePlacement {
  float x, y, z, scale;
};

struct sCubeVertex {
  float x, y, z;        // view position
  float sx, sy, depth;  // screen position in the viewport
  float nx, ny, nz;     // normal
};

struct sCubePolygon {
  int32_t a, b, c;                 // vertex records
  float nx, ny, nz;                // rotated face normal
  sCubePolygon* next;              // in its depth bucket
  int32_t ua, va, ub, vb, uc, vc;  // texture coordinates in texels
};

class sCubeActor : public sActor {
 public:
  static constexpr int32_t kPlacements = 31;
  static constexpr int32_t kCubeCorners = 8;
  static constexpr int32_t kCubeTriangles = 12;  // two per face
  static constexpr int32_t kVertices = kPlacements * kCubeCorners;
  static constexpr int32_t kPolygons = kPlacements * kCubeTriangles;
  static constexpr int32_t kBuckets = 4096;

  sCubeActor();
  ~sCubeActor() override;
  sCubeActor(const sCubeActor&) = delete;
  sCubeActor& operator=(const sCubeActor&) = delete;

  void Draw(sDisplay* display, float time) override;

  sCubePlacement* instances = nullptr;
  sCubeVertex* vertices = nullptr;
  sCubePolygon* polygons = nullptr;
  sCubePolygon** buckets = nullptr;
  float x0 = 100, y0 = 100, x1 = 200, y1 = 200;  // the viewport on the screen

  // What the last Draw made: vertex records and the polygons that face the viewer.
  int32_t vertexCount = 0;
  int32_t polygonCount = 0;
};

// Frees EnvTexture, so that the next cube actor loads it again; for tests.
void ResetEnvTexture();

// ---- the script and the main loop -------------------------------------------------------------

// The show itself: six layers, 25 actors, their pictures (from the pack file) and their keys.
void BuildShow(sShow& show);

// The two boxes of the first page, framed from 3.5 s on and filled from 17.3 s on: the cube
// cluster grows down the left one, the noise down the right one.
inline constexpr sRect kCubesBox = {17, 113, 303, 366};
inline constexpr sRect kNoiseBox = {337, 113, 623, 366};

// The application: the mode, the show, the music, then frames until Escape, space or both
// mouse buttons; 'm' shows the profiler bars, 'r' starts the show and the music again.
void RunShow();
