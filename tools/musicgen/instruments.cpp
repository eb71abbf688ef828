/*
 * Synthesises each drum hit and pitched note straight into a track, frame by frame. Every public
 * function sets up the oscillators, filters and noise it needs, then passes Render a lambda that
 * advances them by one frame and gives back a left and right value, which is added to the track.
 * Since that state is local, calls share nothing but the track. The lambda has to run once per
 * frame in order, because phases and filter memories move on with every call.
 */
#include "tools/musicgen/instruments.h"

#include <cmath>

namespace musicgen {

namespace {

// Every hit gets its own noise, seeded from where it falls, so that two snares never sound
// identical and the piece is still the same on every run.
sNoise NoiseFor(float time, uint32_t salt) {
  // Times 10 microseconds apart already give different seeds; the product wraps at 32 bits. The
  // salt separates sources that start together, such as a kick (1) and a snare (2). `time` must
  // not be negative, as the cast to unsigned needs a value in range.
  return sNoise(static_cast<uint32_t>(time * 100003.0f) * 2654435761u + salt);
}

// Runs `sample(t)` for every frame from `time` for `seconds`, where t is the time since the
// note began; the result is a stereo pair added to the track.
template <typename Sample>
void Render(sTrack& track, float time, float seconds, Sample sample) {
  size_t first = FrameAt(time);
  size_t count = FrameAt(seconds);
  for (size_t i = 0; i < count; i++) {
    float l = 0.0f, r = 0.0f;
    // Computed from the frame index rather than summed up, so rounding errors do not build up over
    // a long note.
    sample(static_cast<float>(i) / kRate, l, r);
    track.Add(first + i, l, r);
  }
}

float CentsToRatio(float cents) { return std::exp2(cents / 1200.0f); }

}  // namespace

void Kick(sTrack& track, float time, float velocity, float weight) {
  sOscillator body, sub;
  sNoise noise = NoiseFor(time, 1);
  sFilter click;
  // Weight 0 settles at 47 Hz and weight 1 at 43 Hz. The body starts 110 Hz above that, so a plain
  // kick falls from 157 Hz, with about 40 Hz of the drop left after 22 ms.
  const float settle = Lerp(47.0f, 43.0f, weight), ring = Lerp(0.75f, 0.9f, weight);
  Render(track, time, Lerp(0.8f, 1.0f, weight), [&](float t, float& l, float& r) {
    body.Advance(settle + 110.0f * std::exp(-t / 0.022f));
    sub.Advance(settle * 0.85f);
    float tone = body.Sine() * Decay(t, ring);
    // The sub comes in as the body's pitch falls, so the attack stays tight.
    float low = sub.Sine() * Decay(t, ring) * Clamp01((t - 0.01f) / 0.03f) * weight * 0.15f;
    float snap = click.Band(noise.White(), 3200.0f, 0.3f) * Decay(t, 0.012f);
    // Velocity goes in before Saturate, so a harder hit changes the tone as well as the level.
    float out = Saturate((tone * 0.9f + low + snap * (0.5f + 0.2f * weight)) * velocity) * 1.1f;
    l = r = out;
  });
}

void Snare(sTrack& track, float time, float velocity) {
  sOscillator low, high(0.25f);
  sNoise noise = NoiseFor(time, 2);
  sFilter body, air;
  Render(track, time, 0.4f, [&](float t, float& l, float& r) {
    // Starts 30 % sharp, near 237 Hz, and drops close to 182 Hz within a few hundredths of a
    // second.
    low.Advance(182.0f * (1.0f + 0.3f * std::exp(-t / 0.01f)));
    high.Advance(331.0f);
    float tone = (low.Sine() * 0.7f + high.Sine() * 0.3f) * Decay(t, 0.11f);
    float n = noise.White();
    // The two filters leave a band of noise from 1400 to 9000 Hz. It is given a longer decay than
    // the tone, so the tail is mostly rattle.
    float rattle = air.Low(body.High(n, 1400.0f), 9000.0f) * Decay(t, 0.24f);
    float out = (tone * 0.55f + rattle * 0.8f) * velocity;
    l = out * 1.02f;
    r = out * 0.98f;
  });
}

void HiHat(sTrack& track, float time, float velocity, float length, float pan) {
  sNoise noise = NoiseFor(time, 3);
  sFilter high, top;
  float gl, gr;
  PanGains(pan, gl, gr);
  Render(track, time, length * 1.6f + 0.01f, [&](float t, float& l, float& r) {
    float n = high.High(noise.White(), 7500.0f, 0.25f);
    n = top.Low(n, 15000.0f);
    float env = Decay(t, length) * Clamp01(t / 0.0008f);
    float out = n * env * velocity;
    l = out * gl;
    r = out * gr;
  });
}

namespace {

// Shared by the crash and its reversed form: two uncorrelated noises through a high-pass,
// with a few inharmonic square partials for the metal.
struct sCymbalSource {
  sNoise left, right;
  sFilter highLeft, highRight;
  sOscillator partials[4] = {sOscillator(0.1f), sOscillator(0.4f), sOscillator(0.7f),
                             sOscillator(0.2f)};
  static constexpr float kPartialHz[4] = {421.0f, 607.0f, 853.0f, 1237.0f};

  sCymbalSource(float time) : left(NoiseFor(time, 4)), right(NoiseFor(time, 5)) {}
  // Call once per frame. The partials go equally to both sides and stay central; the separate
  // noises give the width.
  void Next(float cutoff, float& l, float& r) {
    float metal = 0.0f;
    for (int i = 0; i < 4; i++) {
      partials[i].Advance(kPartialHz[i] * 3.0f);
      metal += partials[i].Square();
    }
    metal *= 0.06f;
    l = highLeft.High(left.White() + metal, cutoff, 0.1f);
    r = highRight.High(right.White() + metal, cutoff, 0.1f);
  }
};

}  // namespace

void Crash(sTrack& track, float time, float velocity) {
  sCymbalSource source(time);
  Render(track, time, 2.8f, [&](float t, float& l, float& r) {
    source.Next(4200.0f, l, r);
    float env = (Decay(t, 2.6f) * 0.7f + Decay(t, 0.25f) * 0.3f) * velocity;
    l *= env;
    r *= env;
  });
}

void ReverseCrash(sTrack& track, float time, float seconds, float velocity) {
  sCymbalSource source(time);
  // `time` is the end of the sound, so it must be at least `seconds` into the piece.
  float start = time - seconds;
  Render(track, start, seconds, [&](float t, float& l, float& r) {
    float x = t / seconds;
    source.Next(2500.0f + 4000.0f * x, l, r);
    // Cubed, the swell stays low for long: half-way it is at an eighth of full level.
    float env = x * x * x * velocity;
    l *= env;
    r *= env;
  });
}

void Impact(sTrack& track, float time, float velocity) {
  sOscillator boom;
  sNoise noiseLeft = NoiseFor(time, 6), noiseRight = NoiseFor(time, 7);
  sFilter dustLeft, dustRight;
  Render(track, time, 2.2f, [&](float t, float& l, float& r) {
    boom.Advance(41.0f + 70.0f * std::exp(-t / 0.06f));
    float low = boom.Sine() * Decay(t, 2.0f) * Clamp01(t / 0.002f);
    float cutoff = 300.0f + 2500.0f * std::exp(-t / 0.15f);
    float dl = dustLeft.Low(noiseLeft.White(), cutoff) * Decay(t, 0.7f);
    float dr = dustRight.Low(noiseRight.White(), cutoff) * Decay(t, 0.7f);
    l = (low * 0.9f + dl * 0.5f) * velocity;
    r = (low * 0.9f + dr * 0.5f) * velocity;
  });
}

void Riser(sTrack& track, float start, float end, float velocity) {
  sNoise noiseLeft = NoiseFor(start, 8), noiseRight = NoiseFor(start, 9);
  sFilter sweepLeft, sweepRight, toneFilter;
  sOscillator tone, toneUp(0.5f);
  float seconds = end - start;
  Render(track, start, seconds, [&](float t, float& l, float& r) {
    float x = t / seconds;
    // Exponential, so the sweep sounds even: 350 Hz at the start, about 1.7 kHz half-way, about
    // 8.5 kHz at the end.
    float cutoff = 350.0f * std::exp2(x * 4.6f);
    float nl = sweepLeft.Band(noiseLeft.White(), cutoff, 0.55f);
    float nr = sweepRight.Band(noiseRight.White(), cutoff, 0.55f);
    // Climbs one octave, from note 50 to 62, mostly late: half-way it has risen 3 semitones.
    float hz = MidiToHz(50.0f + 12.0f * x * x);
    tone.Advance(hz);
    toneUp.Advance(hz * 1.5f);
    float t1 = toneFilter.Low(tone.Saw() + toneUp.Saw() * 0.5f, 600.0f + 3000.0f * x) * 0.25f;
    // A short fade at the very end, so that the cut into a hit or a breath does not click.
    float env = x * x * velocity * Clamp01((seconds - t) / 0.015f);
    l = (nl * 1.4f + t1) * env;
    r = (nr * 1.4f + t1) * env;
  });
}

void Bass(sTrack& track, float time, float length, int note, float velocity) {
  sOscillator saw, sub;
  sFilter filter;
  sAdsr env{0.003f, 0.25f, 0.75f, 0.06f};
  float hz = MidiToHz(static_cast<float>(note));
  Render(track, time, env.Length(length), [&](float t, float& l, float& r) {
    saw.Advance(hz);
    sub.Advance(hz);
    // Velocity opens the filter as well as setting the level: the corner starts at 1040 Hz for
    // velocity 1 and 590 Hz for 0.5. The sine holds the fundamental as the filter closes towards
    // 140 Hz.
    float cutoff = 140.0f + 900.0f * velocity * std::exp(-t / 0.08f);
    float body = filter.Low(saw.Saw(), cutoff, 0.25f);
    float out = Saturate(body * 0.7f + sub.Sine() * 0.8f) * env.At(t, length) * velocity;
    l = r = out;
  });
}

// `kicks` must be in ascending order, since one index walks the list forward as the note plays.
// Kicks before the note are passed in its first frame, so the last of them can still duck its
// start.
void SubBass(sTrack& track, float time, float length, int note, float velocity,
             const std::vector<float>& kicks) {
  sOscillator sine;
  sAdsr env{0.02f, 0.1f, 1.0f, 0.08f};
  const float hz = MidiToHz(static_cast<float>(note));
  size_t next = 0;
  float lastKick = -1.0f;
  Render(track, time, env.Length(length), [&](float t, float& l, float& r) {
    const float now = time + t;
    while (next < kicks.size() && kicks[next] <= now) lastKick = kicks[next++];
    // Out of the kick's way for its first 60 ms, back within a beat's third; the gain slides
    // both ways, since a step in it would click.
    float duck = 1.0f;
    if (lastKick >= 0.0f) {
      // For a kick at 1.0 s the gain is 0.575 at 1.004, 0.15 from 1.008 to 1.06, 0.575 again at
      // 1.11 and full from 1.16.
      const float since = now - lastKick;
      const float down = Clamp01(since / 0.008f), up = Clamp01((since - 0.06f) / 0.1f);
      duck = since < 0.06f ? Lerp(1.0f, 0.15f, down) : Lerp(0.15f, 1.0f, up);
    }
    sine.Advance(hz);
    l = r = sine.Sine() * env.At(t, length) * duck * velocity;
  });
}

// `notes` must not be empty, because the level is divided by the root of the voice count.
void Pad(sTrack& track, float time, float length, const std::vector<int>& notes, float velocity,
         float attack, float release, const Curve& cutoff, float width) {
  constexpr int kVoices = 3;
  // The uneven spacing makes neighbouring voices beat at different rates: around 440 Hz, about 2.9
  // and 2.5 times a second.
  constexpr float kDetuneCents[kVoices] = {-11.0f, 0.3f, 10.0f};
  constexpr float kVoicePan[kVoices] = {-0.7f, 0.0f, 0.7f};
  struct sVoice {
    sOscillator osc;
    // `ratio` holds the voice's detuned frequency in Hz, ready for Advance.
    float ratio, gl, gr;
  };
  std::vector<sVoice> voices;
  // Scattered start phases keep the voices from beginning in step, which would make a sharp peak
  // at the onset.
  sNoise phases = NoiseFor(time, 10);
  for (int note : notes)
    for (int v = 0; v < kVoices; v++) {
      sVoice voice{sOscillator(phases.White() * 0.5f + 0.5f),
                   MidiToHz(static_cast<float>(note)) * CentsToRatio(kDetuneCents[v]), 0.0f, 0.0f};
      PanGains(kVoicePan[v] * width, voice.gl, voice.gr);
      voices.push_back(voice);
    }
  // The low cut keeps the pad out of the bass's way.
  sFilter left, right, lowCutLeft, lowCutRight;
  sAdsr env{attack, 0.5f, 0.85f, release};
  // Voices out of step add up by power, so dividing by the root keeps big and small chords about
  // equally loud: four notes make 12 voices and a factor of 0.13 at velocity 1.
  float scale = velocity * 0.45f / std::sqrt(static_cast<float>(voices.size()));
  int counter = 0;
  float corner = cutoff(time);
  Render(track, time, env.Length(length), [&](float t, float& l, float& r) {
    float sl = 0.0f, sr = 0.0f;
    for (sVoice& v : voices) {
      v.osc.Advance(v.ratio);
      float s = v.osc.Saw();
      sl += s * v.gl;
      sr += s * v.gr;
    }
    // The curve is a std::function: ask it every 32 frames, which is smooth enough.
    if ((counter++ & 31) == 0) corner = cutoff(time + t);
    float e = env.At(t, length) * scale;
    l = lowCutLeft.High(left.Low(sl, corner, 0.15f), 170.0f) * e;
    r = lowCutRight.High(right.Low(sr, corner, 0.15f), 170.0f) * e;
  });
}

void Pluck(sTrack& track, float time, float length, int note, float velocity, float brightness,
           float pan) {
  sOscillator saw, square(0.3f);
  sFilter filter;
  float hz = MidiToHz(static_cast<float>(note));
  float gl, gr;
  PanGains(pan, gl, gr);
  sAdsr env{0.002f, 0.18f, 0.35f, 0.08f};
  Render(track, time, env.Length(length), [&](float t, float& l, float& r) {
    saw.Advance(hz);
    square.Advance(hz * 1.003f);
    // Falls towards 700 Hz from 1600 Hz at brightness 0 or 7600 Hz at brightness 1.
    float cutoff = 700.0f + (900.0f + 6000.0f * brightness) * std::exp(-t / 0.12f);
    float out = filter.Low(saw.Saw() * 0.6f + square.Square() * 0.4f, cutoff, 0.3f) *
                env.At(t, length) * velocity;
    l = out * gl;
    r = out * gr;
  });
}

void Lead(sTrack& track, float time, float length, int note, float velocity) {
  sOscillator a, b(0.33f), vibrato;
  sFilter filter;
  sAdsr env{0.012f, 0.35f, 0.7f, 0.18f};
  float hz = MidiToHz(static_cast<float>(note));
  Render(track, time, env.Length(length), [&](float t, float& l, float& r) {
    vibrato.Advance(5.3f);
    // No vibrato for 180 ms, then a rise to full depth at 480 ms; 0.004 is about 7 cents either
    // way.
    float depth = Clamp01((t - 0.18f) / 0.3f) * 0.004f;
    float bend = 1.0f + vibrato.Sine() * depth;
    a.Advance(hz * bend * CentsToRatio(-6.0f));
    b.Advance(hz * bend * CentsToRatio(6.0f));
    float cutoff = 1400.0f + 2600.0f * std::exp(-t / 0.2f);
    float s = filter.Low(a.Saw() + b.Saw(), cutoff, 0.2f) * 0.5f;
    float out = s * env.At(t, length) * velocity;
    l = out * 0.98f;
    r = out * 1.02f;
  });
}

void PulseLead(sTrack& track, float time, float length, int note, float velocity,
               float brightness) {
  sOscillator a, b(0.5f), vibrato, breath(0.25f);
  sFilter filter, lowCut;
  sAdsr env{0.006f, 0.25f, 0.62f, 0.14f};
  float hz = MidiToHz(static_cast<float>(note));
  Render(track, time, env.Length(length), [&](float t, float& l, float& r) {
    vibrato.Advance(5.6f);
    breath.Advance(0.9f);
    // The vibrato waits until the note has settled, as a player's would.
    float depth = Clamp01((t - 0.22f) / 0.3f) * 0.005f;
    float bend = 1.0f + vibrato.Sine() * depth;
    a.Advance(hz * bend * CentsToRatio(-7.0f));
    b.Advance(hz * bend * CentsToRatio(7.0f));
    // Moves between 0.18 and 0.42 about once every 1.1 s.
    float width = 0.3f + 0.12f * breath.Sine();
    float s = (a.Pulse(width) + b.Pulse(1.0f - width)) * 0.5f;
    // Opens 2.6 times wider at the attack: at brightness 1 it falls from 13 kHz towards 5 kHz.
    float cutoff = (1500.0f + 3500.0f * brightness) * (1.0f + 1.6f * std::exp(-t / 0.12f));
    // Nothing under the tune's own range: the low end belongs to the bass.
    float out = lowCut.High(filter.Low(s, cutoff, 0.22f), 300.0f) * env.At(t, length) * velocity;
    l = out * 1.02f;
    r = out * 0.98f;
  });
}

void Bell(sTrack& track, float time, float length, int note, float velocity, float pan) {
  sOscillator carrier, modulator, shimmer, shimmerMod;
  float hz = MidiToHz(static_cast<float>(note));
  float gl, gr;
  PanGains(pan, gl, gr);
  Render(track, time, length, [&](float t, float& l, float& r) {
    modulator.Advance(hz);
    // Falls from 1.35 towards 0.15 rather than to zero, so a little colour remains as the bell
    // rings.
    float index = 1.2f * std::exp(-t / 0.6f) + 0.15f;
    // Phase modulation: shift the carrier's phase by the modulator.
    carrier.Advance(hz);
    float body = std::sin(2.0f * kPi * carrier.Phase() + index * modulator.Sine());
    // A modulator at 3.5 times the note against a carrier at 2 gives partials at 5.5 and 1.5 times
    // it, off the harmonic series.
    shimmerMod.Advance(hz * 3.5f);
    shimmer.Advance(hz * 2.0f);
    float sparkle =
        std::sin(2.0f * kPi * shimmer.Phase() + 0.8f * shimmerMod.Sine() * std::exp(-t / 0.3f));
    float env = Decay(t, length) * Clamp01(t / 0.003f);
    float out = (body * 0.75f + sparkle * 0.25f * std::exp(-t / 0.5f)) * env * velocity;
    l = out * gl;
    r = out * gr;
  });
}

}  // namespace musicgen
