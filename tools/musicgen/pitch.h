// Which pitch the ear follows, frame by frame, and whether it is the tune's.
//
// Every 10 ms a Hann window of 2048 samples (46 ms) around the frame's time is transformed
// (padded to 8192 points, 5.4 Hz a bin). Each candidate pitch f from A2 to C7 (110 Hz to
// 2.1 kHz, the register above the bass) on a 10-cent grid scores the harmonic sum of its first
// 20 partials up to 5 kHz, where the ear resolves them: partial h adds the largest spectral
// magnitude within 30 cents of h f, weighed by (f + 27 Hz) / (h f + 320 Hz), so that high
// partials and low pitches count less. The candidate with the highest score is the frame's
// dominant pitch. On one clean line a true pitch always outscores the octave below it, whose
// score holds the same partials at smaller weights; in a mix, where the octave below collects a
// chord's partials too, the weights keep it from winning by their number alone.
//
// The tune's own notes come first from its stem alone (the dry tune track of musicgen --stems):
// there the tracker sees one line and nothing else, so its pitch in every frame where the stem
// sounds (within 25 dB of the stem's loudest frame) is the note being played. Runs of frames on
// one semitone make the recovered notes. On the mix (folded to mono) the tune then counts as
// dominant in a frame where the mix's dominant pitch lies within 50 cents of the stem's pitch.
#pragma once

#include <vector>

namespace musicgen {

inline constexpr double kPitchFrameSeconds = 0.01;

struct sPitchFrame {
  double time = 0.0;   // the centre of the window, seconds
  double level = 0.0;  // RMS of the window's samples, dBFS
  double midi = 0.0;   // dominant pitch as a MIDI note number with cents; 0 in silence
};

// Frames from `from` to `to` seconds of a mono signal.
std::vector<sPitchFrame> TrackPitch(const std::vector<float>& mono, int rate, double from,
                                    double to);

struct sTuneNote {
  double start = 0.0, end = 0.0;  // seconds
  int midi = 0;
};

struct sTuneDominance {
  std::vector<sTuneNote> notes;  // recovered from the stem, in order
  int frames = 0;                // frames in which the stem sounds one of them
  int dominant = 0;              // of those, frames in which the mix's dominant pitch is the tune's
  int otherOctave = 0;           // frames in which it is the tune's note, but in another octave
  double Share() const { return frames ? double(dominant) / frames : 0.0; }
};

// `mix` and `tune` are mono at one rate and start at the same time.
sTuneDominance MeasureTuneDominance(const std::vector<float>& mix, const std::vector<float>& tune,
                                    int rate, double from, double to);

// "D5", "B4" and so on, flats as the key of D minor spells them ("Bb4").
const char* NoteName(int midi, char (&buffer)[16]);

}  // namespace musicgen
