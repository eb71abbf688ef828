// Every figure the show's music is mixed to, read off a decoded recording of it, and the
// targets those figures must meet. musicmeasure prints them; the music's tests hold the
// committed file to the same targets.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/musicgen/balance.h"
#include "tools/musicgen/loudness.h"
#include "tools/musicgen/pitch.h"
#include "tools/musicgen/stereo.h"

namespace musicgen {

// The stretches of the show the music is made against, in seconds.
struct sSection {
  double from, to;  // `to` past the end means to the end
  const char* name;
};
inline constexpr sSection kSections[] = {
    {0.0, 2.0, "swell"},  {2.0, 3.5, "first page"}, {3.5, 9.0, "lines"},
    {9.0, 17.3, "logos"}, {17.3, 24.0, "cubes"},    {24.0, 1e9, "closing"},
};
inline constexpr int kLinesSection = 2;
inline constexpr int kGrooveSection = 3;
inline constexpr int kDropSection = 4;
inline constexpr int kClosingSection = 5;
// The scene changes the music hits.
inline constexpr double kHitTimes[] = {2.0, 17.3, 24.0};

struct sSectionFigures {
  sSection section;
  sBandShares mono, stereo;
  double peakDb = 0.0, rmsDb = 0.0;
  // Short-term loudness of the 3 s windows that lie wholly inside the section.
  double shortTermMean = -120.0, shortTermMin = -120.0, shortTermMax = -120.0;
  std::array<double, 10> octaves{};
  sStereoImage image;
};

struct sMusicFigures {
  std::vector<sSectionFigures> sections;  // those the recording reaches
  double integratedLufs = -70.0;
  double truePeakDb = -120.0;
  std::vector<double> hits;    // where each of kHitTimes was found
  std::vector<double> clicks;  // seconds
  bool hasTune = false;
  sTuneDominance tune;       // over the logos, where the groove runs under it
  sTuneDominance tuneLines;  // over the lines, where it enters over the arpeggio alone
};

// `tune`, when given, is the tune's stem folded to mono, on the recording's clock.
sMusicFigures MeasureMusic(const sChannels& channels, int rate, const std::vector<float>* tune);

struct sTarget {
  std::string what, value, wanted;
  bool met = false;
};

std::vector<sTarget> CheckTargets(const sMusicFigures& figures);

}  // namespace musicgen
