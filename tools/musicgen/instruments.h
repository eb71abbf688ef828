// The instruments of the piece. Each call plays one note (or one hit) into a track, starting
// at `time` seconds; velocity 1 is a full-strength note. Pitches are MIDI note numbers.
#pragma once

#include <functional>
#include <vector>

#include "tools/musicgen/track.h"

namespace musicgen {

// A value that changes over the piece, given the absolute time in seconds.
using Curve = std::function<float(float)>;

// ---- drums ----
// `weight` 0 to 1 lowers and lengthens the body and adds a sub under it, for the drop.
void Kick(sTrack& track, float time, float velocity, float weight = 0.0f);
void Snare(sTrack& track, float time, float velocity);
// Closed when `length` is short (about 0.04 s), open when long.
void HiHat(sTrack& track, float time, float velocity, float length, float pan);
void Crash(sTrack& track, float time, float velocity);
// The crash played backwards, so that its swell ends exactly at `time`.
void ReverseCrash(sTrack& track, float time, float seconds, float velocity);
// A deep boom with a noise burst: the accent under a scene change.
void Impact(sTrack& track, float time, float velocity);
// Filtered noise and a rising tone from `start` to `end`, for builds.
void Riser(sTrack& track, float start, float end, float velocity);

// ---- pitched ----
void Bass(sTrack& track, float time, float length, int note, float velocity);
// A pure low sine held under the bass, ducking under each kick in `kicks` (seconds) so that the
// two do not pile up; keep it in the middle and from 30 to 60 Hz.
void SubBass(sTrack& track, float time, float length, int note, float velocity,
             const std::vector<float>& kicks);
// A chord of detuned saws; `cutoff` gives the filter's corner in Hz over time. `width` 0 to 1
// spreads the detuned voices across the field (0 keeps them all in the middle).
void Pad(sTrack& track, float time, float length, const std::vector<int>& notes, float velocity,
         float attack, float release, const Curve& cutoff, float width = 1.0f);
// A short plucked note for the arpeggio; `brightness` 0 to 1 opens its filter.
void Pluck(sTrack& track, float time, float length, int note, float velocity, float brightness,
           float pan);
void Lead(sTrack& track, float time, float length, int note, float velocity);
// The tune of the first page: two detuned pulses whose width breathes, bright at the attack;
// `brightness` 0 to 1 opens its filter.
void PulseLead(sTrack& track, float time, float length, int note, float velocity, float brightness);
// FM bell for the closing: bright at the strike, mellowing as it rings.
void Bell(sTrack& track, float time, float length, int note, float velocity, float pan);

}  // namespace musicgen
