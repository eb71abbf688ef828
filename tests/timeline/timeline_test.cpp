// The timeline: eased cubic segments, steps, layers, drawing order, the cursor, and the limits.
#include "kv/timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/system/errors.h"
#include "tests/common/thread_end.h"

namespace {

// No display stands behind this address: the tests only hand it through the show and compare it,
// so an actor here must not call through it.
sDisplay* const kDisplay = reinterpret_cast<sDisplay*>(uintptr_t{0x1000});

// Writes its id into a shared log on every call.
class LogActor : public sActor {
 public:
  LogActor(std::vector<std::string>& log, const char* id, int32_t layerMask = 0)
      : log(log), id(id) {
    // A mask of 0 ties the actor to no layer, and the show then draws it at any time.
    layers = layerMask;
  }
  void Draw(sDisplay* display, float time) override {
    log.push_back(std::string("draw ") + id);
    lastDisplay = display;
    lastTime = time;
  }
  void Prepare(sDisplay* display) override {
    log.push_back(std::string("prepare ") + id);
    lastDisplay = display;
  }

  // Held by reference, so that several actors write one list and their relative order shows; the
  // list must outlive the calls they get.
  std::vector<std::string>& log;
  const char* id;
  sDisplay* lastDisplay = nullptr;
  float lastTime = -1.0f;
};

// Counts deletions in an int of the caller's, since the actor itself is gone by the time the test
// looks; that int must outlive the show.
class CountedActor : public sActor {
 public:
  explicit CountedActor(int& deleted) : deleted(deleted) {}
  ~CountedActor() override { deleted++; }
  void Draw(sDisplay*, float) override {}
  int& deleted;
};

// The target must be the float whose address the keys were given: Update writes through that
// address and the value is read back here. Each call also moves the track's cursor, so the order
// of calls within a test matters.
float ValueAt(sShow& show, float& target, float t) {
  show.Update(kDisplay, t);
  return target;
}

// The float starts at 42, a value no key holds, so a track that wrote nothing would fail at once.
TEST(Timeline, TwoKeysEaseInAndOut) {
  sShow show;
  float value = 42.0f;
  show.AddKey(&value, 0.0f, 1.0f);
  show.AddKey(&value, 2000.0f, 0.0f);
  show.Prepare(kDisplay);

  // Prepare turns keys into the segments between them, so the two keys leave a count of 1.
  ASSERT_EQ(show.trackCount, 1);
  EXPECT_EQ(show.tracks[0].count, 1);
  struct Case {
    float t, expected;
  };
  // value(s) = 1 - (3 s^2 - 2 s^3)
  const Case cases[] = {{-100.0f, 1.0f},     {0.0f, 1.0f},    {500.0f, 0.84375f}, {1000.0f, 0.5f},
                        {1500.0f, 0.15625f}, {2000.0f, 0.0f}, {99999.0f, 0.0f}};
  // At 500 ms s is 500 / 2000 = 0.25, so the value is 1 - (0.1875 - 0.03125) = 0.84375. Times
  // outside the keys hold the nearest end's value.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ValueAt(show, value, c.t), c.expected) << c.t;
}

TEST(Timeline, SegmentsUseNeighbourSlopes) {
  sShow show;
  float value = 0.0f;
  const float times[] = {0.0f, 100.0f, 300.0f, 400.0f};
  const float values[] = {0.0f, 10.0f, 40.0f, 20.0f};
  for (int i = 0; i < 4; i++) show.AddKey(&value, times[i], values[i]);
  show.Prepare(kDisplay);

  ASSERT_EQ(show.tracks[0].count, 3);
  // Segment 1 runs from key 1 to key 2, with slopes from keys 0/2 and 1/3.
  const double m0 = (40.0 - 0.0) / (300.0 - 0.0);
  // The slopes are in value per millisecond: m0 is 40 / 300 = 0.1333 and m1 is 10 / 300 = 0.0333.
  // They enter the coefficients as they are, not multiplied by the segment's 200 ms.
  const double m1 = (20.0 - 10.0) / (400.0 - 100.0);
  const sKey& k = *show.tracks[0].keys[1];
  EXPECT_FLOAT_EQ(k.t0, 100.0f);
  EXPECT_FLOAT_EQ(k.t1, 300.0f);
  EXPECT_FLOAT_EQ(k.c0, 10.0f);
  EXPECT_FLOAT_EQ(k.c1, float(m0));
  // With these numbers c2 is 89.7 and c3 is -59.8333, so c0 + c1 + c2 + c3 is 40, the value of key
  // 2: the curve meets the next segment without a jump.
  EXPECT_FLOAT_EQ(k.c2, float(3.0 * 30.0 - 2.0 * m0 - m1));
  EXPECT_FLOAT_EQ(k.c3, float(2.0 * -30.0 + m0 + m1));
  // The end segments have no outer neighbour: their outer slope is 0.
  EXPECT_FLOAT_EQ(show.tracks[0].keys[0]->c1, 0.0f);
  // The last segment: c1 + c2 + c3 reaches the last value; with m1 = 0, c3 = 2 (K - N) + m0.
  const sKey& last = *show.tracks[0].keys[2];
  EXPECT_FLOAT_EQ(last.c1 + last.c2 + last.c3, 20.0f - 40.0f);
  EXPECT_FLOAT_EQ(last.c3, 2.0f * (40.0f - 20.0f) + last.c1);

  // 150 ms lies a quarter of the way from 100 to 300, which gives about 14.7047.
  const double s = 0.25;
  const double expected = ((k.c3 * s + k.c2) * s + k.c1) * s + k.c0;
  EXPECT_NEAR(ValueAt(show, value, 150.0f), expected, 1e-4);
  EXPECT_FLOAT_EQ(ValueAt(show, value, 400.0f), 20.0f);
}

TEST(Timeline, EqualTimesMakeAStepWithinOneMillisecond) {
  sShow show;
  float value = 0.0f;
  show.AddKey(&value, 0.0f, 0.0f);
  show.AddKey(&value, 2000.0f, 0.0f);
  // The order of adding decides which way the step goes: 0 is the value up to 2000 ms and 1 the
  // value after it.
  show.AddKey(&value, 2000.0f, 1.0f);
  show.AddKey(&value, 4000.0f, 1.0f);
  show.Prepare(kDisplay);

  // Segment 1 has no length; it never gives a value, so nothing divides by zero.
  EXPECT_NEAR(ValueAt(show, value, 1999.5f), 0.0f, 1e-3);
  // The shared time itself still belongs to the segment before the step. Around it the checks
  // allow 1e-3, because the slopes at the two keys reach across the step, (1 - 0) / 2000 = 0.0005,
  // and bend the curve a little.
  EXPECT_FLOAT_EQ(ValueAt(show, value, 2000.0f), 0.0f);
  EXPECT_NEAR(ValueAt(show, value, 2000.5f), 1.0f, 1e-3);
  // The search must pass over segment 1 in both directions; resting there would mean a division by
  // its length of 0.
  EXPECT_NE(show.tracks[0].cursor, 1);
  EXPECT_NEAR(ValueAt(show, value, 1999.5f), 0.0f, 1e-3);  // and back across it
  EXPECT_NE(show.tracks[0].cursor, 1);

  // Three keys at one time: the middle one's neighbours share a time, so its slope is 0.
  sShow triple;
  float other = 0.0f;
  triple.AddKey(&other, 0.0f, 5.0f);
  triple.AddKey(&other, 0.0f, 7.0f);
  triple.AddKey(&other, 0.0f, 9.0f);
  triple.AddKey(&other, 1000.0f, 0.0f);
  triple.Prepare(kDisplay);
  // The plain slope would be (9 - 5) / (0 - 0), an infinity that would spoil the coefficients.
  EXPECT_FLOAT_EQ(triple.tracks[0].keys[1]->c1, 0.0f);
  EXPECT_FLOAT_EQ(ValueAt(triple, other, 0.0f), 5.0f);  // the first key's value
  EXPECT_TRUE(std::isfinite(ValueAt(triple, other, 0.5f)));
}

TEST(Timeline, OneKeyHoldsItsValue) {
  sShow show;
  float value = 0.0f;
  show.AddKey(&value, 500.0f, 3.5f);
  show.Prepare(kDisplay);
  // A lone key has no partner to make a segment with, yet its track keeps a count of 1 and gives
  // the same value before, at and after its time.
  EXPECT_EQ(show.tracks[0].count, 1);
  for (float t : {-1.0f, 0.0f, 499.0f, 500.0f, 10000.0f}) EXPECT_EQ(ValueAt(show, value, t), 3.5f);
}

// The address of the float picks the track, so keys for two floats may be added in turns.
TEST(Timeline, OneTrackPerFloat) {
  sShow show;
  float a = 0.0f, b = 0.0f;
  show.AddKey(&a, 0.0f, 0.0f);
  show.AddKey(&b, 0.0f, 5.0f);
  show.AddKey(&a, 1000.0f, 10.0f);
  show.AddKey(&b, 1000.0f, 6.0f);
  show.AddKey(&a, 2000.0f, 20.0f);

  // Looked at before Prepare, while the counts are still of keys and not of segments: 3 and 2.
  ASSERT_EQ(show.trackCount, 2);
  EXPECT_EQ(show.keyCount, 5);
  EXPECT_EQ(show.tracks[0].target, &a);
  EXPECT_EQ(show.tracks[0].count, 3);
  EXPECT_EQ(show.tracks[1].target, &b);
  EXPECT_EQ(show.tracks[1].count, 2);
  EXPECT_EQ(show.tracks[0].keys[2]->value, 20.0f);

  show.Prepare(kDisplay);
  // 2500 ms is past the end of both tracks, though they end at different times, so each holds its
  // own last value.
  show.Update(kDisplay, 2500.0f);
  EXPECT_EQ(a, 20.0f);
  EXPECT_EQ(b, 6.0f);
}

// The cursor only speeds up the search: any order of times gives the values of a fresh track.
TEST(Timeline, CursorWalksBackAfterARestart) {
  auto build = [](sShow& show, float& value) {
    // 31 keys make 30 segments. The values jump about (0, 4, 8, 1, 5 and so on), so reading a
    // wrong segment shows in the result.
    for (int i = 0; i <= 30; i++) show.AddKey(&value, i * 100.0f, float((i * 37) % 11));
    show.Prepare(kDisplay);
  };
  sShow show;
  float value = 0.0f;
  build(show, value);

  for (float t = 0.0f; t < 3200.0f; t += 16.7f) show.Update(kDisplay, t);
  // The loop runs past the last key at 3000 ms, and the cursor stays on the last segment instead
  // of leaving the array.
  EXPECT_EQ(show.tracks[0].cursor, 29);

  std::mt19937 random(7);
  std::uniform_real_distribution<float> anyTime(-50.0f, 3050.0f);
  for (int i = 0; i < 200; i++) {
    const float t = i == 0 ? 50.0f : anyTime(random);  // first the restart, then anywhere
    // A new show for each time has no history in its cursor. Both do the same arithmetic on the
    // same keys, so the values must be equal exactly.
    sShow fresh;
    float freshValue = 0.0f;
    build(fresh, freshValue);
    EXPECT_EQ(ValueAt(show, value, t), ValueAt(fresh, freshValue, t)) << t;
    // From segment 29 the search had to come all the way back to the one holding 50 ms.
    if (i == 0) { EXPECT_EQ(show.tracks[0].cursor, 0); }
  }
}

TEST(Timeline, LayersAreOnStrictlyInsideTheirRange) {
  sShow show;
  show.SetLayer(3, 1000.0f, 2000.0f);
  show.SetLayer(31, 0.0f, 100.0f);
  struct Case {
    float t;
    int32_t visible;
  };
  // Both ends of a range are outside it: layer 3 is off at 1000 and at 2000 but on at 1000.5.
  // Layer 31 uses the sign bit, so its mask is made unsigned first.
  const Case cases[] = {{0.0f, 0},         {50.0f, int32_t(1u << 31)}, {100.0f, 0},  {1000.0f, 0},
                        {1000.5f, 1 << 3}, {1999.0f, 1 << 3},          {2000.0f, 0}, {-5.0f, 0}};
  for (const Case& c : cases) {
    show.Update(kDisplay, c.t);
    EXPECT_EQ(show.visibleLayers, c.visible) << c.t;
  }
  // Layers never set stay off at any time, their range being 1 to 0.
  for (float t : {0.5f, 1.0f, 0.0f}) {
    show.Update(kDisplay, t);
    // Layer 31 is on at 0.5 and 1 ms, so the two layers that were set are masked out first.
    EXPECT_EQ(show.visibleLayers & ~(1 << 31) & ~(1 << 3), 0);
  }
}

TEST(Timeline, ActorsDrawInOrderWhenTheirLayersAreOn) {
  std::vector<std::string> log;
  sShow show;
  show.SetLayer(0, 100.0f, 200.0f);
  show.SetLayer(1, 150.0f, 300.0f);
  // The show takes ownership of the actors it is given; the pointers stay good for the checks only
  // while it lives.
  auto* always = new LogActor(log, "always");
  auto* first = new LogActor(log, "layer0", 1 << 0);
  auto* both = new LogActor(log, "layer0or1", (1 << 0) | (1 << 1));
  auto* never = new LogActor(log, "layer5", 1 << 5);
  show.AddActor(always);
  show.AddActor(first);
  show.AddActor(both);
  show.AddActor(never);

  show.Prepare(kDisplay);
  // Prepare reaches every actor in the order of adding, whatever its layers, even one whose layer
  // is never on.
  EXPECT_EQ(log, (std::vector<std::string>{"prepare always", "prepare layer0", "prepare layer0or1",
                                           "prepare layer5"}));
  EXPECT_EQ(never->lastDisplay, kDisplay);

  struct Case {
    float t;
    std::vector<std::string> drawn;
  };
  // One lit layer out of an actor's mask is enough: at 250 ms layer 0 has ended at 200, and
  // layer0or1 is drawn through layer 1 alone.
  const std::vector<Case> cases = {
      {50.0f, {"draw always"}},
      {120.0f, {"draw always", "draw layer0", "draw layer0or1"}},
      {250.0f, {"draw always", "draw layer0or1"}},
      {5000.0f, {"draw always"}},
  };
  for (const Case& c : cases) {
    log.clear();
    show.Update(kDisplay, c.t);
    EXPECT_EQ(log, c.drawn) << c.t;
  }
  EXPECT_EQ(always->lastTime, 5000.0f);
  EXPECT_EQ(always->lastDisplay, kDisplay);
}

TEST(Timeline, TracksAreWrittenBeforeActorsDraw) {
  class Reader : public sActor {
   public:
    // Keeps what x was at the moment of drawing; had the actors been drawn before the tracks were
    // written, seen would be 0.
    void Draw(sDisplay*, float) override { seen = x; }
    float x = 0.0f, seen = -1.0f;
  };
  sShow show;
  auto* reader = new Reader;
  show.AddActor(reader);
  show.AddKey(&reader->x, 0.0f, 10.0f);
  show.AddKey(&reader->x, 100.0f, 20.0f);
  show.Prepare(kDisplay);
  show.Reset();
  show.Update(kDisplay, 100.0f);
  EXPECT_EQ(reader->seen, 20.0f);
}

TEST(Timeline, TheShowDeletesItsActors) {
  int deleted = 0;
  {
    // The inner scope ends the show before the count is read.
    sShow show;
    for (int i = 0; i < 3; i++) show.AddActor(new CountedActor(deleted));
  }
  EXPECT_EQ(deleted, 3);
}

// ---- the limits ---------------------------------------------------------------------------

struct LimitCase {
  const char* what;
  // A plain function pointer: the lambdas below can capture nothing and reach only statics and
  // globals.
  void (*overrun)(sShow& show);
  // Compared as a whole, the place and the newline included, so it must follow any change in what
  // the assertion reports.
  const char* message;
};

// One float more than there may be tracks, as each address takes a track of its own.
float Floats[sShow::kMaxTracks + 1];

const LimitCase kLimits[] = {
    {"65th actor",
     [](sShow& show) {
       // Static because the show deletes its actors after this function has ended, and their
       // destructors still count here.
       static int deleted;
       static CountedActor extra(deleted);  // never stored, so never deleted by the show
       for (int i = 0; i < sShow::kMaxActors; i++) show.AddActor(new CountedActor(deleted));
       show.AddActor(&extra);
     },
     "Fatal:Assertion in line 41, file kv/timeline\n"},
    {"layer 32", [](sShow& show) { show.SetLayer(32, 0.0f, 1.0f); },
     "Fatal:Assertion in line 52, file kv/timeline\n"},
    {"layer -1", [](sShow& show) { show.SetLayer(-1, 0.0f, 1.0f); },
     "Fatal:Assertion in line 52, file kv/timeline\n"},
    {"65th track",
     [](sShow& show) {
       for (float& f : Floats) show.AddKey(&f, 0.0f, 0.0f);
     },
     "Fatal:Assertion in line 63, file kv/timeline\n"},
    {"33rd key of a track",
     [](sShow& show) {
       for (int i = 0; i <= sTrack::kMaxKeys; i++) show.AddKey(&Floats[0], float(i), 0.0f);
     },
     "Fatal:Assertion in line 64, file kv/timeline\n"},
    {"1025th key",
     [](sShow& show) {
       // 32 keys go to each float, so 1024 keys fill 32 tracks and the next one opens a 33rd.
       // Neither the track limit nor the keys of one track can fail before the total does.
       for (int i = 0; i <= sShow::kMaxKeys; i++)
         show.AddKey(&Floats[i / sTrack::kMaxKeys], float(i), 0.0f);
     },
     "Fatal:Assertion in line 65, file kv/timeline\n"},
};

TEST(Timeline, GoingPastALimitIsAnAssertion) {
  for (const LimitCase& limit : kLimits) {
    // The show is left as the failed call left it: the thread ended inside it.
    auto show = std::make_unique<sShow>();
    const sThreadEnd end = ThreadEndOf([&] { limit.overrun(*show); });
    EXPECT_EQ(end.exitCode, kFatalExitCode) << limit.what;
    EXPECT_EQ(end.pending, limit.message) << limit.what;
    // Nothing was written past the arrays: the counts stopped at the limit.
    EXPECT_LE(show->actorCount, sShow::kMaxActors);
    EXPECT_LE(show->trackCount, sShow::kMaxTracks);
    EXPECT_LE(show->keyCount, sShow::kMaxKeys);
  }
}

}  // namespace
