// What the show's music is measured by (musicmeasure and the music's own targets): loudness and
// true peak against the broadcasters' calibration signals, the balance, the stereo image, the
// click finder and the pitch tracker, each on a small signal whose answer is known.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/run_program.h"
#include "tools/musicgen/balance.h"
#include "tools/musicgen/clicks.h"
#include "tools/musicgen/dsp.h"
#include "tools/musicgen/figures.h"
#include "tools/musicgen/instruments.h"
#include "tools/musicgen/loudness.h"
#include "tools/musicgen/pitch.h"
#include "tools/musicgen/stereo.h"

namespace {

using musicgen::kRate;
using musicgen::sChannels;

constexpr double kTwoPi = 6.283185307179586;

std::vector<float> Sine(double hz, double dbfs, double seconds, double phase = 0.0) {
  std::vector<float> out(static_cast<size_t>(seconds * kRate));
  const double amplitude = std::pow(10.0, dbfs / 20.0);
  for (size_t i = 0; i < out.size(); i++)
    out[i] = static_cast<float>(amplitude * std::sin(kTwoPi * hz * double(i) / kRate + phase));
  return out;
}

std::vector<float> Noise(double seconds, uint32_t seed, float level = 0.3f) {
  musicgen::sNoise noise(seed);
  std::vector<float> out(static_cast<size_t>(seconds * kRate));
  for (float& s : out) s = noise.White() * level;
  return out;
}

std::vector<float> Sum(std::vector<float> a, const std::vector<float>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); i++) a[i] += b[i];
  return a;
}

// The calibration of EBU Tech 3341: a 1 kHz sine at -23 dBFS in both channels reads -23 LUFS,
// integrated and short-term alike; 20 dB more reads 20 LU more.
TEST(MusicLoudness, ReadsTheCalibrationSineAtItsLevel) {
  for (double level : {-23.0, -3.0}) {
    const std::vector<float> sine = Sine(1000.0, level, 20.0);
    const sChannels stereo{sine, sine};
    EXPECT_NEAR(musicgen::IntegratedLoudness(stereo, kRate), level, 0.1);
    const std::vector<double> shortTerm = musicgen::ShortTermLoudness(stereo, kRate);
    ASSERT_EQ(shortTerm.size(), 171u);  // a window at each 100 ms of 17 s
    EXPECT_NEAR(shortTerm[0], level, 0.1);
    EXPECT_NEAR(shortTerm.back(), level, 0.1);
  }
  EXPECT_EQ(musicgen::IntegratedLoudness({std::vector<float>(kRate * 5)}, kRate), -70.0);
}

// The gates: silence and a part 20 LU under the rest do not pull the integrated loudness down,
// while the short-term windows follow the step.
TEST(MusicLoudness, GatesOutSilenceAndQuietPartsButShortTermFollowsThem) {
  std::vector<float> piece = Sine(1000.0, -20.0, 10.0);
  const std::vector<float> quiet = Sine(1000.0, -40.0, 10.0);
  piece.insert(piece.end(), quiet.begin(), quiet.end());
  piece.insert(piece.end(), kRate * 10, 0.0f);
  const sChannels stereo{piece, piece};
  EXPECT_NEAR(musicgen::IntegratedLoudness(stereo, kRate), -20.0, 0.1);
  const std::vector<double> shortTerm = musicgen::ShortTermLoudness(stereo, kRate);
  EXPECT_NEAR(shortTerm[50], -20.0, 0.1);   // 5 to 8 s
  EXPECT_NEAR(shortTerm[130], -40.0, 0.1);  // 13 to 16 s
  EXPECT_EQ(shortTerm[220], -120.0);        // 22 to 25 s, silent
}

// A sine at a quarter of the rate sampled 45 degrees off its crests: every sample sits 3 dB
// under the wave's true peak, which only the interpolation finds.
TEST(MusicLoudness, TruePeakFindsTheCrestBetweenTheSamples) {
  const std::vector<float> sine = Sine(kRate / 4.0, 0.0, 1.0, kTwoPi / 8.0);
  float samplePeak = 0.0f;
  for (float s : sine) samplePeak = std::max(samplePeak, std::fabs(s));
  EXPECT_NEAR(20.0 * std::log10(samplePeak), -3.01, 0.01);
  EXPECT_NEAR(musicgen::TruePeakDb({sine, sine}), 0.0, 0.2);
  EXPECT_NEAR(musicgen::TruePeakDb({Sine(997.0, -6.0, 1.0)}), -6.0, 0.05);
}

TEST(MusicBalance, SplitsTheEnergyAtItsEdges) {
  // Equal sines at 33 Hz and 1 kHz: half the energy under 45 Hz and under 150 Hz, none above
  // 2 kHz; a 3 kHz sine adds a third band.
  const std::vector<float> low = Sine(33.0, -12.0, 4.0), mid = Sine(1000.0, -12.0, 4.0);
  musicgen::sBandShares two = musicgen::MeasureBands({Sum(low, mid)}, kRate, 0.0, 4.0, true);
  EXPECT_NEAR(two.below45, 0.5, 0.01);
  EXPECT_NEAR(two.below150, 0.5, 0.01);
  EXPECT_NEAR(two.above2k, 0.0, 0.01);
  // The kick's settled body just over the edge stays over it.
  musicgen::sBandShares body = musicgen::MeasureBands({Sine(50.0, -6.0, 4.0)}, kRate, 0, 4, true);
  EXPECT_LT(body.below45, 0.01);
  const std::vector<float> three = Sum(Sum(low, mid), Sine(3000.0, -12.0, 4.0));
  musicgen::sBandShares shares = musicgen::MeasureBands({three}, kRate, 0.0, 4.0, true);
  EXPECT_NEAR(shares.below45, 1.0 / 3.0, 0.01);
  EXPECT_NEAR(shares.above2k, 1.0 / 3.0, 0.01);

  // Folded to mono, a sine in opposite phase on the two sides is gone; both channels counted
  // alone, it is all there.
  std::vector<float> inverted = mid;
  for (float& s : inverted) s = -s;
  const sChannels opposed{Sum(low, mid), Sum(low, inverted)};
  EXPECT_NEAR(musicgen::MeasureBands(opposed, kRate, 0.0, 4.0, true).below45, 1.0, 0.01);
  EXPECT_NEAR(musicgen::MeasureBands(opposed, kRate, 0.0, 4.0, false).below45, 0.5, 0.01);

  const std::array<double, 10> octaves = musicgen::OctaveLevels({three}, kRate, 0.0, 4.0);
  EXPECT_NEAR(octaves[0], 0.0, 0.1);  // 31.5 Hz
  EXPECT_NEAR(octaves[5], 0.0, 0.1);  // 1 kHz
  EXPECT_NEAR(octaves[7], 0.0, 0.1);  // 4 kHz
  EXPECT_LT(octaves[3], -40.0);       // 250 Hz, empty
}

TEST(MusicStereo, CorrelationAndWhatTheFoldDownLoses) {
  const std::vector<float> a = Noise(3.0, 7), b = Noise(3.0, 8), common = Noise(3.0, 9, 0.15f);
  std::vector<float> inverted = a, half = a;
  for (float& s : inverted) s = -s;
  for (float& s : half) s *= 0.5f;
  struct sCase {
    const char* name;
    sChannels channels;
    double correlation, lossDb;
  };
  const sCase cases[] = {
      {"the same on both sides", {a, a}, 1.0, 0.0},
      {"one side quieter", {a, half}, 1.0, 0.51},  // 10 log10(1.25 / 1.125)
      {"unrelated sides", {a, b}, 0.0, 3.01},
      // Unrelated sides over a common part a quarter of their power: as wide as the closing was.
      {"a common part under unrelated sides", {Sum(a, common), Sum(b, common)}, 0.2, 2.22},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    const musicgen::sStereoImage image = musicgen::MeasureStereo(c.channels, kRate, 0.0, 3.0);
    EXPECT_NEAR(image.correlation, c.correlation, 0.02);
    EXPECT_NEAR(image.monoLossDb, c.lossDb, 0.1);
  }
  const musicgen::sStereoImage opposed = musicgen::MeasureStereo({a, inverted}, kRate, 0.0, 3.0);
  EXPECT_NEAR(opposed.correlation, -1.0, 1e-6);
  EXPECT_GT(opposed.monoLossDb, 60.0);
}

// One sample out of place in a tune is a click; the drums of the piece, however sharp, are not.
TEST(MusicClicks, FindsAJumpButNotADrum) {
  std::vector<float> tone = Sum(Sine(440.0, -12.0, 2.0), Sine(110.0, -12.0, 2.0));
  EXPECT_TRUE(musicgen::FindClicks({tone, tone}, kRate).empty());
  std::vector<float> clicked = tone;
  clicked[kRate / 2] += 0.15f;
  const std::vector<double> clicks = musicgen::FindClicks({tone, clicked}, kRate);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_NEAR(clicks[0], 0.5, 0.001);

  musicgen::sTrack drums("drums", kRate * 3, 0.0f, 0.0f, 0.0f);
  for (int beat = 0; beat < 4; beat++) {
    const float time = 0.2f + 0.5f * beat;
    musicgen::Kick(drums, time, 1.0f);
    musicgen::HiHat(drums, time + 0.25f, 0.8f, 0.05f, 0.2f);
    if (beat % 2) musicgen::Snare(drums, time, 1.0f);
  }
  musicgen::Crash(drums, 0.2f, 1.0f);
  EXPECT_TRUE(musicgen::FindClicks({drums.left, drums.right}, kRate).empty());
}

// A tune of pulse waves over a chord. Alone, its notes come back as played; 6 dB over the chord
// it is the dominant pitch in most frames, at the chord's level in more than half, and buried
// 30 dB under the chord hardly ever.
TEST(MusicPitch, RecoversTheTuneAndTellsWhetherItCarries) {
  const int notes[] = {74, 77, 81, 79, 76, 72, 73, 69};
  musicgen::sTrack tune("tune", kRate * 5, 0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 8; i++)
    musicgen::PulseLead(tune, 0.5f + 0.5f * i, 0.45f, notes[i], 0.8f, 0.9f);
  musicgen::sTrack chord("chord", kRate * 5, 0.0f, 0.0f, 0.0f);
  musicgen::Pad(chord, 0.3f, 4.4f, {50, 57, 62, 65}, 1.0f, 0.05f, 0.2f,
                [](float) { return 3000.0f; });
  const std::vector<float> melody = musicgen::FoldToMono({tune.left, tune.right});
  const std::vector<float> pad = musicgen::FoldToMono({chord.left, chord.right});

  auto under = [&](double db) {
    const double gain = std::pow(10.0, db / 20.0);
    double melodyPower = 0.0, padPower = 0.0;
    for (size_t i = 0; i < melody.size(); i++) {
      melodyPower += double(melody[i]) * melody[i];
      padPower += double(pad[i]) * pad[i];
    }
    const double scale = std::sqrt(melodyPower / padPower) / gain;  // `db` over the pad
    std::vector<float> mix = melody;
    for (size_t i = 0; i < mix.size(); i++) mix[i] += static_cast<float>(pad[i] * scale);
    return musicgen::MeasureTuneDominance(mix, melody, kRate, 0.0, 4.5);
  };

  const musicgen::sTuneDominance level = under(0.0);
  ASSERT_EQ(level.notes.size(), 8u);
  for (int i = 0; i < 8; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(level.notes[i].midi, notes[i]);
    EXPECT_NEAR(level.notes[i].start, 0.5 + 0.5 * i, 0.03);
    EXPECT_GT(level.notes[i].end - level.notes[i].start, 0.4);
  }
  EXPECT_GT(level.frames, 300);
  EXPECT_GT(level.Share(), 0.5);
  EXPECT_GT(under(6.0).Share(), 0.8);
  EXPECT_LT(under(-30.0).Share(), 0.2);
  // The tune alone is its own dominant pitch everywhere it sounds.
  EXPECT_EQ(musicgen::MeasureTuneDominance(melody, melody, kRate, 0.0, 4.5).Share(), 1.0);
  char name[16];
  EXPECT_STREQ(musicgen::NoteName(70, name), "Bb4");
  EXPECT_STREQ(musicgen::NoteName(73, name), "C#5");
}

// Each target on its edge: a mix that just meets them all, then each figure just past its edge
// misses that target and no other.
TEST(MusicTargets, EachFigureMissesOnlyItsOwnTarget) {
  auto passing = [] {
    musicgen::sMusicFigures f;
    f.sections.resize(std::size(musicgen::kSections));
    f.sections[musicgen::kGrooveSection].shortTermMean = -14.0;
    f.sections[musicgen::kDropSection].shortTermMean = -12.0;
    f.sections[musicgen::kDropSection].mono.below45 = 0.03;
    f.sections[musicgen::kClosingSection].image = {0.5, 1.0};
    f.hasTune = true;
    f.tune.frames = 100;
    f.tune.dominant = 70;
    f.integratedLufs = -13.0;
    f.truePeakDb = -1.0;
    f.hits = {2.019, 17.281, 24.0};
    return f;
  };
  for (const musicgen::sTarget& t : musicgen::CheckTargets(passing()))
    EXPECT_TRUE(t.met) << t.what << ": " << t.value;
  struct sCase {
    const char* target;
    void (*spoil)(musicgen::sMusicFigures&);
  };
  const sCase cases[] = {
      {"cubes over logos, short-term",
       [](musicgen::sMusicFigures& f) {
         f.sections[musicgen::kDropSection].shortTermMean -= 0.01;
       }},
      {"cubes below 45 Hz (mono)",
       [](musicgen::sMusicFigures& f) { f.sections[musicgen::kDropSection].mono.below45 = 0.029; }},
      {"tune dominant over the logos", [](musicgen::sMusicFigures& f) { f.tune.dominant = 69; }},
      {"closing L/R correlation",
       [](musicgen::sMusicFigures& f) {
         f.sections[musicgen::kClosingSection].image.correlation = 0.49;
       }},
      {"closing loss folded to mono",
       [](musicgen::sMusicFigures& f) {
         f.sections[musicgen::kClosingSection].image.monoLossDb = 1.01;
       }},
      {"integrated loudness", [](musicgen::sMusicFigures& f) { f.integratedLufs = -15.01; }},
      {"true peak", [](musicgen::sMusicFigures& f) { f.truePeakDb = -0.99; }},
      {"hits off their scenes", [](musicgen::sMusicFigures& f) { f.hits[1] = 17.321; }},
      {"hits off their scenes", [](musicgen::sMusicFigures& f) { f.hits.pop_back(); }},
      {"clicks", [](musicgen::sMusicFigures& f) { f.clicks = {12.5}; }},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.target);
    musicgen::sMusicFigures f = passing();
    c.spoil(f);
    const std::vector<musicgen::sTarget> targets = musicgen::CheckTargets(f);
    ASSERT_EQ(targets.size(), 9u);
    for (const musicgen::sTarget& t : targets) EXPECT_EQ(t.met, t.what != c.target) << t.what;
  }
}

// The tool as a user meets it: its usage, and one line and status 2 for a wrong option.
TEST(MusicMeasureTool, AnswersHelpAndRefusesWhatItDoesNotKnow) {
  const std::string out = testing::TempDir() + "musicmeasure-out-" + std::to_string(getpid());
  const std::string err = testing::TempDir() + "musicmeasure-err-" + std::to_string(getpid());
  auto read = [](const std::string& name) {
    std::ifstream in(name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(RunProgram({MUSICMEASURE_PATH, "--help"}, {.out = out, .err = err}), 0);
  EXPECT_EQ(read(out).rfind("usage: musicmeasure ", 0), 0u) << read(out);
  struct sCase {
    std::vector<std::string> arguments;
    int status;
    const char* says;
  };
  const sCase cases[] = {
      {{"--loud", "x.wav"}, 2, "musicmeasure: unknown option '--loud' (try --help)\n"},
      {{}, 2, "musicmeasure: needs one WAVE file (try --help)\n"},
      {{"a.wav", "b.wav"}, 2, "musicmeasure: needs one WAVE file, not 'b.wav' too (try --help)\n"},
      {{"/nonexistent/kv.wav"},
       1,
       "musicmeasure: cannot open /nonexistent/kv.wav: No such file or directory\n"},
  };
  for (const sCase& c : cases) {
    std::vector<std::string> arguments{MUSICMEASURE_PATH};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(CommandLine(arguments));
    EXPECT_EQ(RunProgram(arguments, {.out = out, .err = err}), c.status);
    EXPECT_EQ(read(err), c.says);
    EXPECT_EQ(read(out), "");
  }
  std::remove(out.c_str());
  std::remove(err.c_str());
}

}  // namespace
