// Clicks: a sample that jumps away from where the wave was going, far more than the sound
// around it moves. The measure is the second difference, which a smooth wave keeps small, set
// against its own RMS over the 20 ms either side; a drum's attack does not count, since its
// noise keeps the second difference large for longer than the millisecond left out around the
// sample itself. In the show's music it finds a one-sample jump of 5 % of full scale in the quiet
// closing, 10 % over the lines and 20 % under the full band, where the hats' own edges are as
// sharp.
#pragma once

#include <vector>

#include "tools/musicgen/loudness.h"

namespace musicgen {

// The times in seconds of the clicks found in any channel, one per 10 ms at most.
std::vector<double> FindClicks(const sChannels& channels, int rate);

}  // namespace musicgen
