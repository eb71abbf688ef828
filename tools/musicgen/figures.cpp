/*
 * Measures a decoded recording section by section and as a whole, then judges the results against
 * fixed limits. MeasureMusic fills an sMusicFigures, cutting the samples along kSections for the
 * measuring helpers; CheckTargets reads that struct alone and turns it into named rows with a pass
 * flag. The two are tied by position: sections and hits are stored in the order of kSections and
 * kHitTimes without gaps, and the checks index them on that basis. A short recording yields fewer
 * sections, and the rows that compare a section it does not reach are left out.
 */
#include "tools/musicgen/figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/musicgen/clicks.h"
#include "tools/musicgen/hits.h"

namespace musicgen {

namespace {

constexpr double kDropOverGrooveLu = 2.0;
// A fraction, multiplied by 100 for display: 0.03 prints as 3 %.
constexpr double kDropSubShare = 0.03;
constexpr double kTuneShare = 0.70;
constexpr double kClosingCorrelation = 0.5;
constexpr double kClosingMonoLossDb = 1.0;
constexpr double kLoudnessLufs = -14.0, kLoudnessToleranceLu = 1.0;
constexpr double kTruePeakCeilingDb = -1.0;
constexpr double kHitToleranceSeconds = 0.02;

// Zero has no logarithm, so silence reads as -120; a tiny positive value can still come out lower,
// as 1e-7 gives -140.
double Db(double x) { return x > 0.0 ? 20.0 * std::log10(x) : -120.0; }

// `format` must hold exactly one floating-point conversion, which is why counts are cast to double
// first. Text beyond 63 characters is cut.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

sMusicFigures MeasureMusic(const sChannels& channels, int rate, const std::vector<float>* tune) {
  sMusicFigures figures;
  const double seconds = channels.empty() ? 0.0 : double(channels[0].size()) / rate;
  const std::vector<double> shortTerm = ShortTermLoudness(channels, rate);
  for (const sSection& s : kSections) {
    // Stopping here instead of skipping keeps sections[i] matched to kSections[i]. At least one
    // second must be recorded: an 18 s recording drops the cubes, which begin at 17.3, and keeps
    // four sections.
    if (s.from + 1.0 > seconds) break;
    sSectionFigures f;
    f.section = s;
    f.section.to = std::min(s.to, seconds);
    const double from = s.from, to = f.section.to;
    f.mono = MeasureBands(channels, rate, from, to, true);
    f.stereo = MeasureBands(channels, rate, from, to, false);
    const size_t first = static_cast<size_t>(from * rate), end = static_cast<size_t>(to * rate);
    float peak = 0.0f;
    double energy = 0.0;
    for (const std::vector<float>& samples : channels)
      for (size_t i = first; i < end; i++) {
        peak = std::max(peak, std::fabs(samples[i]));
        energy += double(samples[i]) * samples[i];
      }
    f.peakDb = Db(peak);
    f.rmsDb = Db(std::sqrt(energy / (double(end - first) * channels.size())));
    // Window i covers i / 10 to i / 10 + 3 s.
    const long firstWindow = std::lround(std::ceil(from / kLoudnessStep - 1e-6));
    // The small offsets stop rounding from losing a window that fits exactly: 9.0 to 17.3 gives
    // windows 90 to 143. In a section under 3 s the last window comes before the first, so the
    // loop is skipped and the -120 defaults stay.
    const long lastWindow = std::lround(std::floor((to - 3.0) / kLoudnessStep + 1e-6));
    double sum = 0.0;
    int count = 0;
    for (long w = firstWindow; w <= lastWindow && w < long(shortTerm.size()); w++) {
      const double lufs = shortTerm[w];
      sum += lufs;
      f.shortTermMin = count ? std::min(f.shortTermMin, lufs) : lufs;
      f.shortTermMax = count ? std::max(f.shortTermMax, lufs) : lufs;
      count++;
    }
    if (count) f.shortTermMean = sum / count;
    f.octaves = OctaveLevels(channels, rate, from, to);
    f.image = MeasureStereo(channels, rate, from, to);
    figures.sections.push_back(f);
  }
  figures.integratedLufs = IntegratedLoudness(channels, rate);
  figures.truePeakDb = TruePeakDb(channels);
  // The margin covers FindHit's 150 ms reach plus its 10 ms window. The times ascend, so a short
  // recording loses hits from the end of the list.
  for (double expected : kHitTimes)
    if (expected + 0.2 < seconds) figures.hits.push_back(FindHit(channels, rate, expected));
  figures.clicks = FindClicks(channels, rate);
  if (tune && figures.sections.size() > kGrooveSection) {
    figures.hasTune = true;
    const std::vector<float> mono = FoldToMono(channels);
    const sSection &lines = kSections[kLinesSection], &groove = kSections[kGrooveSection];
    figures.tune = MeasureTuneDominance(mono, *tune, rate, groove.from, groove.to);
    figures.tuneLines = MeasureTuneDominance(mono, *tune, rate, lines.from, lines.to);
  }
  return figures;
}

std::vector<sTarget> CheckTargets(const sMusicFigures& f) {
  std::vector<sTarget> targets;
  auto add = [&](std::string what, std::string value, std::string wanted, bool met) {
    targets.push_back({std::move(what), std::move(value), std::move(wanted), met});
  };
  if (f.sections.size() > kDropSection) {
    const sSectionFigures &groove = f.sections[kGrooveSection], &drop = f.sections[kDropSection];
    const double lift = drop.shortTermMean - groove.shortTermMean;
    add("cubes over logos, short-term", Format("%+.1f LU", lift),
        Format("at least %+.0f LU", kDropOverGrooveLu), lift >= kDropOverGrooveLu);
    // The comparison uses the unrounded share, so 2.96 % prints as 3.0 % and still fails.
    add("cubes below 45 Hz (mono)", Format("%.1f %%", 100.0 * drop.mono.below45),
        Format("at least %.0f %%", 100.0 * kDropSubShare), drop.mono.below45 >= kDropSubShare);
  }
  if (f.hasTune)
    add("tune dominant over the logos", Format("%.0f %% of frames", 100.0 * f.tune.Share()),
        Format("at least %.0f %%", 100.0 * kTuneShare), f.tune.Share() >= kTuneShare);
  if (f.sections.size() > kClosingSection) {
    const sStereoImage& image = f.sections[kClosingSection].image;
    add("closing L/R correlation", Format("%.2f", image.correlation),
        Format("at least %.1f", kClosingCorrelation), image.correlation >= kClosingCorrelation);
    add("closing loss folded to mono", Format("%.1f dB", image.monoLossDb),
        Format("at most %.0f dB", kClosingMonoLossDb), image.monoLossDb <= kClosingMonoLossDb);
  }
  add("integrated loudness", Format("%.1f LUFS", f.integratedLufs),
      Format("%.0f", kLoudnessLufs) + Format(" +- %.0f LUFS", kLoudnessToleranceLu),
      std::fabs(f.integratedLufs - kLoudnessLufs) <= kLoudnessToleranceLu);
  add("true peak", Format("%.1f dBTP", f.truePeakDb),
      Format("at most %.0f dBTP", kTruePeakCeilingDb), f.truePeakDb <= kTruePeakCeilingDb);
  double worst = 0.0;
  for (size_t i = 0; i < f.hits.size(); i++)
    worst = std::max(worst, std::fabs(f.hits[i] - kHitTimes[i]));
  // A missing hit fails the row whatever the others measured, and the value then shows the count
  // instead of the error.
  const bool allHits = f.hits.size() == std::size(kHitTimes);
  add("hits off their scenes",
      allHits ? Format("%.0f ms", 1000.0 * worst)
              : Format("%.0f of 3 heard", double(f.hits.size())),
      Format("at most %.0f ms", 1000.0 * kHitToleranceSeconds),
      allHits && worst <= kHitToleranceSeconds);
  add("clicks", Format("%.0f", double(f.clicks.size())), "none", f.clicks.empty());
  return targets;
}

}  // namespace musicgen
