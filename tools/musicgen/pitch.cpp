/*
 * Finds the leading pitch of mono audio on a fixed time grid, and from it how often a tune leads a
 * mix. TrackPitch transforms one windowed slice per frame and scores a list of candidate pitches
 * by the weighted magnitudes of their partials. MeasureTuneDominance runs it over the stem and the
 * mix with the same times, so that one index means the same moment in both, then groups the stem's
 * frames into notes and compares only those. The candidate table is kept per thread for the last
 * rate used.
 */
#include "tools/musicgen/pitch.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include "tools/musicgen/fft.h"

namespace musicgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kWindow = 2048;
// Padding the 2048 samples with zeros spaces the bins more closely, about 5.4 Hz at 44.1 kHz,
// without lengthening the slice of sound heard.
constexpr size_t kTransform = 8192;
constexpr double kLowestMidi = 45.0;   // A2
constexpr double kHighestMidi = 96.0;  // C7
constexpr double kGridCents = 10.0;
constexpr double kTopHz = 5000.0;
constexpr int kMostPartials = 20;
// The weighing of the partials (see pitch.h).
constexpr double kWeightLowHz = 27.0;
constexpr double kWeightHighHz = 320.0;
constexpr double kToleranceCents = 30.0;
constexpr double kStemRangeDb = 25.0;  // how far under its loudest frame the stem still sounds
constexpr int kShortestNoteFrames = 3;

double MidiToHz(double midi) { return 440.0 * std::exp2((midi - 69.0) / 12.0); }

struct sPartial {
  size_t low, high;  // bins to search, inclusive
  double weight;
};

// The partials of every candidate pitch, as bin ranges of the padded transform.
std::vector<std::vector<sPartial>> Candidates(int rate) {
  std::vector<std::vector<sPartial>> candidates;
  const double binHz = double(rate) / kTransform;
  const double tolerance = std::exp2(kToleranceCents / 1200.0);
  // The slack keeps the top pitch in the list although the repeated additions of 0.1 round.
  for (double midi = kLowestMidi; midi <= kHighestMidi + 1e-9; midi += kGridCents / 100.0) {
    std::vector<sPartial> partials;
    const double pitchHz = MidiToHz(midi);
    for (int h = 1; h <= kMostPartials; h++) {
      const double hz = h * pitchHz;
      // Higher partials count for less, so a pitch does not win on overtones alone. For 110 Hz the
      // first weighs 137 / 430 = 0.32 and the second 137 / 540 = 0.25.
      const double weight = (pitchHz + kWeightLowHz) / (hz + kWeightHighHz);
      if (hz > kTopHz) break;
      const double centre = hz / binHz;
      // Widens the search by 30 cents each way and then to whole bins: 440 Hz at 44.1 kHz lies at
      // bin 81.7 and searches 80 to 84. The floor of 1 leaves out DC.
      size_t low = static_cast<size_t>(std::max(1.0, std::floor(centre / tolerance)));
      size_t high = static_cast<size_t>(std::ceil(centre * tolerance));
      high = std::min(high, kTransform / 2);
      partials.push_back({low, high, weight});
    }
    candidates.push_back(std::move(partials));
  }
  return candidates;
}

// Divides by the full window even where it hangs over an end of the sound, so frames there read
// lower. Silence reads -200.
double FrameLevel(const std::vector<float>& mono, long centre) {
  double sum = 0.0;
  for (long i = centre - long(kWindow / 2); i < centre + long(kWindow / 2); i++)
    if (i >= 0 && i < long(mono.size())) sum += double(mono[i]) * mono[i];
  return sum > 0.0 ? 10.0 * std::log10(sum / kWindow) : -200.0;
}

}  // namespace

std::vector<sPitchFrame> TrackPitch(const std::vector<float>& mono, int rate, double from,
                                    double to) {
  static thread_local std::vector<std::vector<sPartial>> candidates;
  static thread_local int candidatesRate = 0;
  if (candidatesRate != rate) {
    candidates = Candidates(rate);
    candidatesRate = rate;
  }
  std::vector<double> window(kWindow);
  for (size_t i = 0; i < kWindow; i++)
    window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * (double(i) + 0.5) / kWindow);
  std::vector<sPitchFrame> frames;
  std::vector<std::complex<double>> x(kTransform);
  std::vector<double> magnitude(kTransform / 2 + 1);
  const long first = std::lround(from / kPitchFrameSeconds);
  const long last = std::lround(to / kPitchFrameSeconds);
  for (long n = first; n < last; n++) {
    sPitchFrame frame;
    frame.time = n * kPitchFrameSeconds;
    const long centre = std::lround(frame.time * rate);
    frame.level = FrameLevel(mono, centre);
    // The transform overwrites x, so the padding and any samples outside the sound must be cleared
    // for every frame.
    std::fill(x.begin(), x.end(), 0.0);
    bool any = false;
    for (size_t i = 0; i < kWindow; i++) {
      const long at = centre - long(kWindow / 2) + long(i);
      if (at < 0 || at >= long(mono.size())) continue;
      x[i] = mono[at] * window[i];
      any = any || mono[at] != 0.0f;
    }
    if (any) {
      Fft(x);
      for (size_t k = 0; k < magnitude.size(); k++) magnitude[k] = std::abs(x[k]);
      double best = 0.0;
      for (size_t c = 0; c < candidates.size(); c++) {
        // Takes the strongest bin of each range, not the sum, so the wider ranges of high partials
        // gain nothing by their width. On equal scores the lower pitch stays.
        double score = 0.0;
        for (const sPartial& p : candidates[c])
          score += p.weight *
                   *std::max_element(magnitude.begin() + p.low, magnitude.begin() + p.high + 1);
        if (score > best) {
          best = score;
          frame.midi = kLowestMidi + c * kGridCents / 100.0;
        }
      }
    }
    frames.push_back(frame);
  }
  return frames;
}

sTuneDominance MeasureTuneDominance(const std::vector<float>& mix, const std::vector<float>& tune,
                                    int rate, double from, double to) {
  sTuneDominance result;
  // The stem's loudest frame over the whole piece sets what counts as sounding.
  double loudest = -200.0;
  for (double t = 0.0; t * rate < tune.size(); t += kPitchFrameSeconds)
    loudest = std::max(loudest, FrameLevel(tune, std::lround(t * rate)));
  const std::vector<sPitchFrame> stem = TrackPitch(tune, rate, from, to);
  const std::vector<sPitchFrame> heard = TrackPitch(mix, rate, from, to);

  // Runs of sounding frames on one semitone are the notes; what is shorter than a note (the
  // glide of one note's release into the next's attack) is left out.
  std::vector<bool> inNote(stem.size(), false);
  for (size_t i = 0; i < stem.size();) {
    // Gives 0 for a frame that is too quiet or has no pitch. Such frames form runs too, which the
    // test of note below passes over; real notes start at 45.
    auto semitone = [&](size_t k) {
      return stem[k].level >= loudest - kStemRangeDb && stem[k].midi > 0.0
                 ? static_cast<int>(std::lround(stem[k].midi))
                 : 0;
    };
    const int note = semitone(i);
    size_t end = i + 1;
    while (end < stem.size() && semitone(end) == note) end++;
    if (note && end - i >= kShortestNoteFrames) {
      // The end is one frame past the last one: with 10 ms frames, a run from 0.10 to 0.14 s ends
      // at 0.15.
      result.notes.push_back({stem[i].time, stem[end - 1].time + kPitchFrameSeconds, note});
      for (size_t k = i; k < end; k++) inNote[k] = true;
    }
    i = end;
  }
  for (size_t i = 0; i < stem.size(); i++) {
    if (!inNote[i]) continue;
    // Counted before the mix is looked at, so a frame where the mix has no pitch still lowers the
    // share.
    result.frames++;
    const double off = heard[i].midi - stem[i].midi;
    if (heard[i].midi <= 0.0) continue;
    // Finds the nearest octave and allows half a semitone around it: 12.3 counts as an octave off,
    // while 7 is 5 away from 12 and counts as neither.
    const double octaves = std::round(off / 12.0);
    if (std::fabs(off - 12.0 * octaves) > 0.5) continue;
    if (octaves == 0.0)
      result.dominant++;
    else
      result.otherOctave++;
  }
  return result;
}

const char* NoteName(int midi, char (&buffer)[16]) {
  static const char* const kNames[12] = {"C",  "C#", "D",  "Eb", "E",  "F",
                                         "F#", "G",  "G#", "A",  "Bb", "B"};
  // The double remainder keeps the index from going negative. Note 69 gives index 9 and 69 / 12 -
  // 1 = 4, so A4.
  std::snprintf(buffer, sizeof buffer, "%s%d", kNames[((midi % 12) + 12) % 12], midi / 12 - 1);
  return buffer;
}

}  // namespace musicgen
