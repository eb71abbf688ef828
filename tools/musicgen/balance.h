// The spectral balance of a stretch of the music: the share of its energy in the low and high
// regions that the mix is judged by, and its level in each octave band.
#pragma once

#include <array>
#include <vector>

#include "tools/musicgen/loudness.h"

namespace musicgen {

struct sBandShares {
  double below45 = 0.0;   // the sub-bass, under the kick's body
  double below150 = 0.0;  // kick and bass
  double above2k = 0.0;   // presence and air
};

// Shares of the energy from `from` to `to` seconds. With `mono` the channels are first folded
// down, as one speaker plays them: what is spread across the stereo field then counts less than
// what sits in the middle, the stricter reading. Otherwise every channel's power adds.
sBandShares MeasureBands(const sChannels& channels, int rate, double from, double to, bool mono);

// The octave bands by their nominal centres, 31.5 Hz to 16 kHz.
inline constexpr std::array<double, 10> kOctaveCentres = {31.5, 63,   125,  250,  500,
                                                          1000, 2000, 4000, 8000, 16000};

// The level of each octave band of the mono fold-down, in dB under the loudest band.
std::array<double, 10> OctaveLevels(const sChannels& channels, int rate, double from, double to);

// The channels averaged, as a single speaker or a phone plays them.
std::vector<float> FoldToMono(const sChannels& channels);

}  // namespace musicgen
