// The show as data: its layers, its 25 actors in drawing order, their pictures and their keys.
// Times are show times in milliseconds, coordinates pixels of the 640 x 480 screen.
#include <cstdint>

#include "framework/bitmap.h"
#include "framework/helpers.h"
#include "kv/actors.h"
#include "kv/cubes.h"
#include "kv/palette.h"
#include "kv/show.h"
#include "kv/timeline.h"

namespace {

constexpr int32_t kOpening = 0;     // the white-out box
constexpr int32_t kFirstPage = 1;   // "back", lines, frames, logos
constexpr int32_t kSecondPage = 2;  // "bac2"
constexpr int32_t kClosing = 3;     // "good"
constexpr int32_t kCluster = 4;     // cubes and noise
constexpr int32_t kSprite = 6;      // "pim"

constexpr int32_t InLayer(int32_t layer) { return 1 << layer; }
constexpr int32_t kEveryFrame = 0;

constexpr sColor kWhite = {255, 255, 255, 0};

struct sKeyframe {
  float time, value;
};

template <int N>
void AddKeys(sShow& show, float* field, const sKeyframe (&keys)[N]) {
  for (const sKeyframe& key : keys) show.AddKey(field, key.time, key.value);
}

template <typename Actor>
Actor* Add(sShow& show) {
  Actor* actor = new Actor;
  show.AddActor(actor);
  return actor;
}

sPictureActor* AddPicture(sShow& show, const char* name) {
  sPictureActor* picture = Add<sPictureActor>(show);
  picture->Load(name);
  return picture;
}

sLogoActor* AddLogo(sShow& show, const char* name, float y, sKeyframe from, sKeyframe to) {
  sLogoActor* logo = Add<sLogoActor>(show);
  logo->Load(name);
  logo->y = y;
  AddKeys(show, &logo->x, {from, to});
  logo->layers = InLayer(kFirstPage);
  return logo;
}

sFaderActor* AddFader(sShow& show, float first, float last, sColor a, sColor b) {
  sFaderActor* fader = Add<sFaderActor>(show);
  fader->first = first;
  fader->last = last;
  fader->colorA = a;
  fader->colorB = b;
  fader->fadeColor = kWhite;
  fader->layers = kEveryFrame;
  return fader;
}

// A line of the first page; the field it grows by is left to its track.
sBoxActor* AddLine(sShow& show, float sBoxActor::*grows, sKeyframe from, sKeyframe to) {
  sBoxActor* line = Add<sBoxActor>(show);
  AddKeys(show, &(line->*grows), {from, to});
  line->layers = InLayer(kFirstPage);
  return line;
}

// Lines and frames draw themselves in from 3.5 s to 9 s.
constexpr sKeyframe kDrawInFrom = {3500, 0}, kDrawInTo = {9000, 1};

// The cluster's actors grow downward in their boxes over a second from 17.3 s.
template <typename Actor>
void AddGrowingIn(sShow& show, const sRect& box) {
  Actor* actor = Add<Actor>(show);
  actor->x0 = float(box.x0);
  actor->y0 = float(box.y0);
  actor->x1 = float(box.x1);
  AddKeys(show, &actor->y1, {{17300, float(box.y0)}, {18300, float(box.y1)}});
  actor->layers = InLayer(kCluster);
}

// A frame of the first page around the rectangle.
template <typename Frame>
void AddFrame(sShow& show, const sRect& r) {
  Frame* frame = Add<Frame>(show);
  frame->x0 = float(r.x0);
  frame->y0 = float(r.y0);
  frame->x1 = float(r.x1);
  frame->y1 = float(r.y1);
  AddKeys(show, &frame->progress, {kDrawInFrom, kDrawInTo});
  frame->layers = InLayer(kFirstPage);
}

}  // namespace

void BuildShow(sShow& show) {
  show.SetLayer(kOpening, 0, 2000);
  show.SetLayer(kFirstPage, 2000, 17300);
  show.SetLayer(kSecondPage, 17300, 24000);
  show.SetLayer(kClosing, 24000, 36000);
  show.SetLayer(kCluster, 16300, 24000);
  show.SetLayer(kSprite, 15800, 17300);

  // 1-3: the three backgrounds. "bac2" keeps its indices: they are the display's own.
  sPictureActor* back = AddPicture(show, "kv/k19_back.scl");
  back->Remap(kPictureRampLo, kPictureRampHi);
  back->layers = InLayer(kFirstPage);
  sPictureActor* back2 = AddPicture(show, "kv/k19_bac2.scl");
  back2->layers = InLayer(kSecondPage);
  sPictureActor* closing = AddPicture(show, "kv/good.scl");
  closing->Remap(kPictureRampLo, kPictureRampHi);
  closing->layers = InLayer(kClosing);

  // 4: the grey ramp 0-16 goes white over the first two seconds, comes back within one
  // millisecond at 2 s, and goes white again at the end of the second page.
  sFaderActor* greys = AddFader(show, kGreyRampLo, kGreyRampHi, {0, 0, 0, 0}, kWhite);
  AddKeys(show, &greys->factor,
          {{0, 1},
           {2000, 0},
           {2000, 0},
           {2000, 0},
           {2000, 0},
           {2001, 1},
           {2001, 1},
           {2001, 1},
           {2001, 1},
           {23000, 1},
           {24000, 0}});

  // 5: the opening box, black over the whole screen.
  sBoxActor* opening = Add<sBoxActor>(show);
  opening->x0 = 0;
  opening->y0 = 0;
  opening->x1 = 640;
  opening->y1 = 480;
  opening->layers = InLayer(kOpening);

  // 6: the picture ramp 32-47 stays white until 16.3 s, then brings the backgrounds in.
  sFaderActor* pictures = AddFader(show, kPictureRampLo, kPictureRampHi, {0, 0, 0, 0}, kWhite);
  AddKeys(show, &pictures->factor,
          {{16300, 0}, {17300, 1}, {23000, 1}, {24000, 0}, {24000, 0}, {25500, 1}});

  // 7-12: the logos slide in to their places, lower right corners given.
  AddLogo(show, "kv/k19_logo.scl", 438, {2800, 770}, {9000, 401});
  AddLogo(show, "kv/k19_date.scl", 425, {10300, 880}, {15800, 616.5f});
  AddLogo(show, "kv/k19_yeck.scl", 396.75f, {10300, 880}, {15800, 500});
  AddLogo(show, "kv/k19_tamb.scl", 396.75f, {10300, -240}, {15800, 241});
  AddLogo(show, "kv/k19_sule.scl", 46, {10300, 1200}, {15800, 631});
  AddLogo(show, "kv/k19_orva.scl", 53, {9400, 840}, {15800, 210});

  // 13: the sprite at the top right corner.
  sSpriteActor* sprite = Add<sSpriteActor>(show);
  sprite->Load("kv/k19_pim.scl");
  sprite->x = 639;
  sprite->y = 16;
  sprite->Remap(kPictureRampLo, kPictureRampHi);
  sprite->layers = InLayer(kSprite);

  // 14-17: the bottom line grows from the left, the top one from the right, the middle one
  // from the centre up and down.
  sBoxActor* bottom = AddLine(show, &sBoxActor::x1, {3500, 0}, {9000, 640});
  bottom->y0 = 463;
  bottom->y1 = 465;
  bottom->x0 = 0;
  sBoxActor* top = AddLine(show, &sBoxActor::x0, {3500, 640}, {9000, 0});
  top->y0 = 47;
  top->y1 = 49;
  top->x1 = 640;
  sBoxActor* up = AddLine(show, &sBoxActor::y0, {3500, 240}, {9000, 47});
  up->x0 = 319;
  up->x1 = 321;
  up->y1 = 240;
  sBoxActor* down = AddLine(show, &sBoxActor::y1, {3500, 240}, {9000, 465});
  down->x0 = 319;
  down->x1 = 321;
  down->y0 = 240;

  // 18-21: the frames of the two boxes grow, those above them trace themselves.
  const sRect boxes[2] = {kCubesBox, kNoiseBox};
  const sRect titles[2] = {{17, 65, 303, 102}, {337, 65, 623, 102}};
  for (const sRect& r : boxes) AddFrame<sGrowFrameActor>(show, r);
  for (const sRect& r : titles) AddFrame<sTraceFrameActor>(show, r);

  // 22: the environment's gradient, dark red to yellow, whitened at the end of the second page.
  sFaderActor* environment =
      AddFader(show, kEnvironmentLo, kEnvironmentHi, {20, 5, 7, 0}, {255, 222, 0, 0});
  AddKeys(show, &environment->factor, {{23000, 1}, {24000, 0}});

  // 23: the cubes grow downward in the left box.
  AddGrowingIn<sCubeActor>(show, kCubesBox);

  // 24: the noise's grey ramp.
  sFaderActor* noiseGreys = AddFader(show, kNoiseLo, kNoiseHi, {0, 0, 0, 0}, kWhite);
  AddKeys(show, &noiseGreys->factor, {{23000, 1}, {24000, 0}});

  // 25: the noise grows downward in the right box.
  AddGrowingIn<sNoiseActor>(show, kNoiseBox);
}
