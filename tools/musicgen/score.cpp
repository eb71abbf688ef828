#include "tools/musicgen/score.h"

#include <cmath>
#include <vector>

#include "tools/musicgen/instruments.h"

namespace musicgen {

namespace {

// ---- the grid ----

constexpr float kHit = 2.0f;     // the first page appears
constexpr float kCubes = 17.3f;  // the cubes grow
constexpr float kBar = (kCubes - kHit) / 8.0f;
constexpr float kBeat = kBar / 4.0f;
constexpr float kStep = kBeat / 4.0f;  // a sixteenth
constexpr float kLinesStart = 3.5f;
constexpr float kLinesEnd = 9.0f;
constexpr float kBuild = 16.3f;
constexpr float kFadeToWhite = kHit + 11.0f * kBar;  // 23.04
constexpr float kClosing = kHit + 11.5f * kBar;      // 23.99

float At(float bar, float step = 0.0f) { return kHit + bar * kBar + step * kStep; }

// A straight line from (t0, v0) to (t1, v1), held flat outside.
float Ramp(float t, float t0, float v0, float t1, float v1) {
  return Lerp(v0, v1, Clamp01((t - t0) / (t1 - t0)));
}

// A small, repeatable unevenness of the velocity, as a player's hands would give.
float Human(int step, float amount) {
  uint32_t h = static_cast<uint32_t>(step) * 2654435761u;
  h ^= h >> 15;
  return 1.0f - amount * static_cast<float>(h % 1000) / 1000.0f;
}

// ---- harmony ----

struct sChord {
  std::vector<int> pad;  // voicing of the pad
  std::vector<int> arp;  // four tones for the arpeggio, low to high
  int bass;
};

const sChord kDm = {{57, 62, 65, 69}, {62, 65, 69, 74}, 38};
const sChord kBb = {{58, 62, 65, 70}, {62, 65, 70, 74}, 34};
const sChord kF = {{57, 60, 65, 69}, {60, 65, 69, 72}, 41};
const sChord kC = {{55, 60, 64, 67}, {60, 64, 67, 72}, 36};
const sChord kA = {{57, 61, 64, 69}, {61, 64, 69, 73}, 33};

// Bars 0 to 11 (the last one only to the closing).
const sChord* const kProgression[12] = {&kDm, &kBb, &kF,  &kC,  &kDm, &kBb,
                                        &kF,  &kC,  &kDm, &kBb, &kF,  &kC};

// ---- the parts ----

struct sBand {
  sTrack& kick;
  sTrack& snare;
  sTrack& hats;
  sTrack& cymbals;
  sTrack& fx;
  sTrack& bass;
  sTrack& sub;
  sTrack& pad;
  sTrack& arp;
  sTrack& tune;
  sTrack& lead;
  sTrack& bells;
};

void Intro(sBand& b) {
  // A low D out of nothing, opening as the screen whitens.
  Pad(b.pad, 0.05f, kHit - 0.05f, {50, 57, 62, 69}, 0.8f, 1.6f, 0.35f,
      [](float t) { return Ramp(t, 0.0f, 250.0f, kHit, 2600.0f); });
  Riser(b.fx, 0.3f, kHit, 0.55f);
  ReverseCrash(b.cymbals, kHit, 1.7f, 0.7f);
}

void Hit(sBand& b) {
  Impact(b.fx, kHit, 1.0f);
  Kick(b.kick, kHit, 1.0f);
  Crash(b.cymbals, kHit, 1.0f);
  // The stab rings through the first bar and dims.
  Pad(b.pad, kHit, kBar * 0.9f, {50, 57, 62, 65, 69, 74}, 1.1f, 0.004f, 1.2f,
      [](float t) { return 700.0f + 5500.0f * std::exp(-(t - kHit) / 0.5f); });
  Bass(b.bass, kHit, kBar * 0.9f, 38, 0.9f);
}

// Bars 1 to 10: the chords under everything, darker while the lines grow.
void Chords(sBand& b) {
  for (int bar = 1; bar <= 10; bar++) {
    const sChord& chord = *kProgression[bar];
    float start = At(static_cast<float>(bar));
    float length = kBar - 0.03f;
    if (bar == 7) {
      // The build: the C gives way to A, the dominant, for the last half bar, and it opens up.
      Pad(b.pad, start, kBar * 0.5f - 0.03f, chord.pad, 0.75f, 0.05f, 0.15f,
          [](float t) { return Ramp(t, At(7), 1800.0f, kCubes, 6000.0f); });
      Pad(b.pad, At(7, 8), kBar * 0.5f, kA.pad, 0.85f, 0.05f, 0.1f,
          [](float t) { return Ramp(t, At(7), 1800.0f, kCubes, 7000.0f); });
      continue;
    }
    // Under the logos the chords step back and darken, leaving the tune's register to it.
    float velocity = bar >= 8 ? 1.0f : (bar >= 4 ? 0.5f : 0.7f);
    Pad(b.pad, start, length, chord.pad, velocity, bar >= 8 ? 0.01f : 0.12f, 0.3f, [bar](float t) {
      if (bar >= 8) return 6000.0f;
      if (bar >= 4) return 2200.0f;
      return Ramp(t, kLinesStart, 1800.0f, kLinesEnd, 4200.0f);
    });
  }
}

// Sixteenths through the chord tones, opening with the lines and running to the drop's end.
void Arpeggio(sBand& b) {
  static const int kPattern[16] = {0, 1, 2, 1, 3, 2, 1, 2, 0, 1, 2, 3, 2, 1, 3, 2};
  int first = static_cast<int>(std::ceil((kLinesStart - kHit) / kStep));
  int last = static_cast<int>((kFadeToWhite - kHit) / kStep);
  for (int step = first; step < last; step++) {
    float time = kHit + step * kStep;
    int bar = step / 16;
    // Quiet for the last beat before the drop.
    if (time >= At(7, 12) && time < kCubes) continue;
    const sChord& chord = bar == 7 && step % 16 >= 8 ? kA : *kProgression[bar];
    // Under the logos it drops an octave under the tune and dims; in the drop it climbs back.
    bool underTune = bar >= 4 && bar < 8;
    int note = chord.arp[kPattern[step % 16]] + (bar >= 8 && step % 4 == 3 ? 12 : 0) -
               (underTune ? 12 : 0);
    float brightness = time < kLinesEnd ? Ramp(time, kLinesStart, 0.3f, kLinesEnd, 0.85f)
                                        : (bar >= 8 ? 0.9f : 0.35f);
    float velocity = Ramp(time, kLinesStart, 0.35f, kLinesEnd, 0.75f) * Human(step, 0.15f) *
                     (step % 4 == 0 ? 1.0f : 0.8f) * (underTune ? 0.7f : 1.0f);
    Pluck(b.arp, time, kStep * 0.8f, note, velocity, brightness, step % 2 ? 0.35f : -0.35f);
  }
  // The lines close: a bell answers.
  Bell(b.bells, kLinesEnd, 3.0f, 81, 0.5f, 0.25f);
  Bell(b.bells, kLinesEnd + 0.002f, 3.0f, 74, 0.35f, -0.25f);
}

void Drums(sBand& b) {
  for (int bar = 1; bar <= 10; bar++) {
    for (int step = 0; step < 16; step++) {
      float time = At(static_cast<float>(bar), static_cast<float>(step));
      int n = bar * 16 + step;
      bool groove = bar >= 4;
      bool build = bar == 7;
      bool drop = bar >= 8;
      // Kick: half time in bar 2, four to the bar from bar 3; the build drops it at beat 3.
      bool kick = step % 4 == 0 && (bar >= 3 || (bar == 2 && step % 8 == 0));
      if (build && step >= 8) kick = false;
      float punch = drop ? 1.0f : (groove ? 0.85f : 0.8f);
      if (kick) Kick(b.kick, time, punch * Human(n, 0.05f), drop ? 1.0f : 0.0f);
      // Snare on beats 2 and 4 of the groove.
      if (groove && !build && (step == 4 || step == 12))
        Snare(b.snare, time, (drop ? 1.0f : 0.75f) * Human(n, 0.08f));
      // Hats: sixteenths that fade in over bar 1, with an open hat on the offbeat from the bar
      // before the groove. Under the logos only the eighths play, softly, so the tune carries;
      // the build thins them out to nothing, and the drop has them all.
      bool offbeat = step % 4 == 2;
      if (build && step >= 8) continue;
      float light = drop ? 2.0f : (groove ? 0.7f : 1.4f);
      if (groove && !drop && step % 2) continue;
      if (offbeat && bar >= 3 && !build) {
        HiHat(b.hats, time, (groove ? 0.5f : 0.38f) * light * Human(n, 0.1f), 0.16f, 0.2f);
      } else {
        float v = (offbeat ? 0.45f : 0.28f) * (groove ? 1.0f : 1.3f) * light * Human(n, 0.3f);
        if (bar == 1) v *= Ramp(time, At(1), offbeat ? 0.6f : 0.4f, At(2), 1.0f);
        HiHat(b.hats, time, v, 0.05f, -0.2f);
      }
    }
  }
  // The build: eighths, then sixteenths, getting louder into the drop.
  for (int step = 0; step < 15; step++) {
    if (step < 8 && step % 2) continue;
    float time = At(7, static_cast<float>(step));
    Snare(b.snare, time, Ramp(time, At(7), 0.25f, kCubes, 0.95f));
  }
  // The riser and the roll stop short of the drop: a breath, and then it lands.
  Riser(b.fx, kBuild, kCubes - kStep * 0.5f, 0.9f);
  ReverseCrash(b.cymbals, kCubes, 1.0f, 0.6f);
  // A crash starts each phrase; a fill ends the drop.
  Crash(b.cymbals, At(4), 0.75f);
  for (int step = 12; step < 16; step++)
    Snare(b.snare, At(10, static_cast<float>(step)), 0.5f + 0.1f * (step - 12));
}

void Bassline(sBand& b) {
  struct sNote {
    int step, length, interval;
  };
  // The offbeat pulse while the lines grow, then the full line of the groove.
  static const sNote kPulse[] = {{2, 2, 0}, {6, 2, 0}, {10, 2, 0}, {14, 2, 0}};
  static const sNote kGroove[] = {{0, 3, 0},  {3, 1, 0},  {6, 2, 12}, {8, 2, 0},
                                  {11, 1, 0}, {12, 2, 0}, {14, 2, 7}};
  for (int bar = 1; bar <= 10; bar++) {
    const sChord& chord = *kProgression[bar];
    if (bar < 4) {
      for (const sNote& n : kPulse)
        Bass(b.bass, At(static_cast<float>(bar), static_cast<float>(n.step)),
             n.length * kStep * 0.85f, chord.bass + n.interval, 0.75f);
      continue;
    }
    for (const sNote& n : kGroove) {
      // Silence in the last half of the build, so the drop lands.
      if (bar == 7 && n.step >= 8) continue;
      Bass(b.bass, At(static_cast<float>(bar), static_cast<float>(n.step)),
           n.length * kStep * 0.85f, chord.bass + n.interval, bar >= 8 ? 0.95f : 0.7f);
    }
  }
}

// Under the drop and the swell after it, a sine an octave under the bass's root.
void Sub(sBand& b) {
  std::vector<float> kicks;
  for (int beat = 0; beat < 12; beat++) kicks.push_back(At(8.0f + beat / 4.0f));
  kicks.push_back(kFadeToWhite);
  for (int bar = 8; bar <= 10; bar++)
    SubBass(b.sub, At(static_cast<float>(bar)), kBar - 0.04f, kProgression[bar]->bass - 12, 0.9f,
            kicks);
  SubBass(b.sub, kFadeToWhite, kClosing - kFadeToWhite - 0.03f, 24, 0.8f, kicks);
}

void Drop(sBand& b) {
  Impact(b.fx, kCubes, 1.0f);
  Crash(b.cymbals, kCubes, 1.0f);
  struct sNote {
    int bar, step, length, note;
  };
  static const sNote kMelody[] = {
      {8, 0, 3, 74},   {8, 3, 3, 77},   {8, 6, 2, 81},  {8, 8, 4, 79},  {8, 12, 2, 77},
      {8, 14, 2, 76},  {9, 0, 3, 74},   {9, 3, 3, 77},  {9, 6, 4, 82},  {9, 10, 2, 81},
      {9, 12, 4, 77},  {10, 0, 3, 81},  {10, 3, 3, 79}, {10, 6, 2, 77}, {10, 8, 4, 76},
      {10, 12, 2, 72}, {10, 14, 2, 76}, {11, 0, 8, 79},
  };
  for (const sNote& n : kMelody)
    Lead(b.lead, At(static_cast<float>(n.bar), static_cast<float>(n.step)),
         n.length * kStep * 0.92f, n.note, 0.8f);
}

// The tune of the first page: it enters with the lines, states itself calmly while they grow,
// takes up the groove's rhythm under the logos and climbs through the dominant into the drop,
// where the lead takes over on the tonic.
void Tune(sBand& b) {
  struct sNote {
    int bar, step, length, note;
  };
  static const sNote kMelody[] = {
      {0, 13, 3, 69},                                                  // the pickup, with the lines
      {1, 0, 6, 74},  {1, 6, 2, 72},  {1, 8, 4, 70},  {1, 12, 4, 69},  // over B flat
      {2, 0, 6, 72},  {2, 6, 2, 69},  {2, 8, 4, 77},  {2, 12, 4, 76},  // over F
      {3, 0, 6, 79},  {3, 6, 2, 76},  {3, 8, 2, 72},  {3, 14, 2, 76},  // over C; the bell answers
      {4, 0, 3, 81},  {4, 3, 3, 77},  {4, 6, 2, 74},  {4, 8, 3, 76},
      {4, 11, 3, 77}, {4, 14, 2, 79}, {5, 0, 3, 77},  {5, 3, 3, 74},
      {5, 6, 4, 70},  {5, 10, 2, 72}, {5, 12, 4, 74}, {6, 0, 3, 72},
      {6, 3, 3, 77},  {6, 6, 2, 81},  {6, 8, 4, 79},  {6, 12, 2, 77},
      {6, 14, 2, 76}, {7, 0, 3, 79},  {7, 3, 3, 76},  {7, 6, 2, 72},  // the C of the build
      {7, 8, 2, 73},  {7, 10, 2, 76}, {7, 12, 4, 81},                 // up through A to the drop
  };
  for (const sNote& n : kMelody) {
    float time = At(static_cast<float>(n.bar), static_cast<float>(n.step));
    // It opens with the lines, as the arpeggio does, and stands out once the groove is in.
    float velocity =
        n.bar < 4 ? Ramp(time, kLinesStart, 0.7f, kLinesEnd, 0.8f) : (n.bar == 7 ? 0.88f : 0.82f);
    float brightness = n.bar < 4 ? Ramp(time, kLinesStart, 0.6f, kLinesEnd, 0.9f) : 0.9f;
    velocity *= Human(n.bar * 16 + n.step, 0.08f);
    PulseLead(b.tune, time, n.length * kStep * 0.92f, n.note, velocity, brightness);
  }
}

void FadeToWhite(sBand& b) {
  Kick(b.kick, kFadeToWhite, 0.9f, 1.0f);
  Crash(b.cymbals, kFadeToWhite, 0.8f);
  Bass(b.bass, kFadeToWhite, kClosing - kFadeToWhite - 0.02f, 36, 0.8f);
  Pad(b.pad, kFadeToWhite, kClosing - kFadeToWhite, {55, 60, 64, 67, 72, 76}, 1.1f, 0.02f, 0.25f,
      [](float t) { return Ramp(t, kFadeToWhite, 1500.0f, kClosing, 9000.0f); });
  Riser(b.fx, kFadeToWhite, kClosing, 1.0f);
  ReverseCrash(b.cymbals, kClosing, 0.96f, 0.7f);
}

void Closing(sBand& b) {
  // The closing picture lands on one deep hit, louder than the swell it ends.
  Impact(b.fx, kClosing, 0.7f);
  Kick(b.kick, kClosing, 0.85f);
  Crash(b.cymbals, kClosing, 0.45f);
  struct sSection {
    float bars;
    std::vector<int> pad;
    int bass;
  };
  static const sSection kSections[] = {
      {1.0f, {58, 62, 65, 69, 72}, 34},      // B flat major seventh, ninth on top
      {1.0f, {57, 60, 65, 69, 72}, 33},      // F over A
      {1.0f, {55, 58, 62, 65, 70}, 31},      // G minor seventh
      {2.0f, {50, 57, 62, 66, 69, 76}, 38},  // D major with the ninth: the light at the end
  };
  // Played up a little: kept narrow and drier, the closing would otherwise sound further off
  // than the music before it.
  constexpr float kCloser = 1.25f;
  float start = kClosing;
  for (const sSection& s : kSections) {
    float length = s.bars * kBar;
    bool last = &s == &kSections[3];
    // Narrow: detuned voices far apart would cancel when folded to mono.
    Pad(
        b.pad, start, last ? kPieceSeconds - start : length - 0.05f, s.pad, 0.7f * kCloser, 0.35f,
        last ? 0.5f : 0.6f,
        [](float t) { return Ramp(t, kClosing, 2600.0f, kFadeOutEnd, 1100.0f); }, 0.3f);
    Bass(b.bass, start, length - 0.1f, s.bass, 0.45f * kCloser);
    start += length;
  }
  struct sNote {
    float beat;  // from the closing
    int note;
    float velocity;
  };
  static const sNote kBells[] = {
      {0, 77, 0.7f},  {1, 81, 0.55f},  {2, 84, 0.6f},   {3, 86, 0.5f},   // over B flat
      {4, 84, 0.6f},  {5, 81, 0.5f},   {6, 77, 0.5f},                    // over F
      {8, 82, 0.6f},  {9, 86, 0.5f},   {10, 89, 0.45f},                  // over G minor
      {12, 90, 0.6f}, {13, 86, 0.45f}, {14, 81, 0.45f}, {16, 78, 0.4f},  // D major
  };
  for (const sNote& n : kBells)
    Bell(b.bells, kClosing + n.beat * kBeat, 2.8f, n.note, n.velocity * kCloser,
         n.beat == 0 ? 0.0f : (static_cast<int>(n.beat) % 2 ? 0.2f : -0.2f));
}

}  // namespace

sMasterSettings ComposePiece(sMix& mix) {
  // Levels in dB, then the reverb and delay sends. The kick and the bass carry the groove but
  // leave room above them for the hats, the snare, the arpeggio and the tunes.
  sBand band{
      mix.AddTrack("kick", -2.0f, 0.05f, 0.0f), mix.AddTrack("snare", 1.0f, 0.25f, 0.05f),
      mix.AddTrack("hats", 8.0f, 0.1f, 0.1f),   mix.AddTrack("cymbals", -10.0f, 0.2f, 0.0f),
      mix.AddTrack("fx", -6.0f, 0.35f, 0.0f),   mix.AddTrack("bass", -5.5f, 0.0f, 0.0f),
      mix.AddTrack("sub", -26.0f, 0.0f, 0.0f),  mix.AddTrack("pad", -5.0f, 0.45f, 0.1f),
      mix.AddTrack("arp", -5.0f, 0.25f, 0.35f), mix.AddTrack("tune", -6.0f, 0.2f, 0.25f),
      mix.AddTrack("lead", -4.0f, 0.3f, 0.3f),  mix.AddTrack("bells", -6.0f, 0.45f, 0.45f),
  };
  Intro(band);
  Hit(band);
  Chords(band);
  Arpeggio(band);
  Drums(band);
  Bassline(band);
  Sub(band);
  Tune(band);
  Drop(band);
  FadeToWhite(band);
  Closing(band);
  // The encoder's low-pass takes about 0.3 LU of the hats' top off the loudness: aim that much
  // higher, so that the decoded music lands on -14 LUFS.
  // The closing keeps its room under the direct sound and its sides narrow, so that folded to
  // mono it does not thin out.
  return sMasterSettings{
      kBeat * 0.75f,
      kFadeOutStart,
      kFadeOutEnd,
      -13.7f,
      -2.5f,
      [](float t) { return Ramp(t, kClosing - 0.5f, 1.0f, kClosing + 0.5f, 0.65f); },
      [](float t) { return Ramp(t, kClosing - 0.5f, 1.0f, kClosing + 0.5f, 0.65f); }};
}

}  // namespace musicgen
