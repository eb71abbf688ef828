// Loudness as broadcasters and streaming services read it (ITU-R BS.1770 / EBU R 128): the
// K-weighting, the integrated loudness of a whole piece, the short-term loudness of 3 s windows,
// and the true peak between the samples. The mix masters to these figures and musicmeasure reads
// them back off the decoded file, so both use this one implementation.
#pragma once

#include <vector>

namespace musicgen {

// One vector of samples per channel, all of one length, in [-1, 1].
using sChannels = std::vector<std::vector<float>>;

inline constexpr double kLoudnessStep = 0.1;  // seconds between two loudness readings

// The K-weighted power of every 100 ms from the start, summed over the channels (every channel
// counts the same, as for stereo).
std::vector<double> WeightedPowerSteps(const sChannels& channels, int rate);

// Integrated loudness in LUFS: 400 ms blocks every 100 ms, the blocks under -70 LUFS dropped,
// then those more than 10 LU under the mean of the rest. -70 for silence.
double IntegratedLoudness(const sChannels& channels, int rate);

// Short-term loudness in LUFS of the 3 s window that starts at each 100 ms step (entry i covers
// i / 10 to i / 10 + 3 seconds); -120 for a silent window.
std::vector<double> ShortTermLoudness(const sChannels& channels, int rate);

// The loudest point of the rebuilt wave at each frame: the samples themselves and three points a
// quarter sample apart after each, interpolated by a windowed sinc, whichever channel is louder.
// A decoder or a converter rebuilds the wave between the samples, where it can swing past them.
std::vector<float> TruePeaks(const sChannels& channels);

double TruePeakDb(const sChannels& channels);

// Interleaved stereo, left first, as the mix holds it.
sChannels Deinterleave(const std::vector<float>& interleaved, int channels);

}  // namespace musicgen
