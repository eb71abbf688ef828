// musicmeasure: the figures the show's music is mixed to, read off a 16-bit PCM WAVE file (the
// decoded kv.mp3, or the sound.wav of a recording): per section the balance of its energy, its
// octave bands, its short-term loudness and how it folds to mono; the integrated loudness, the
// true peak, where the hits land and any click; with the tune's stem, how much of the logos'
// groove the tune carries. Last, each figure against the target the music is held to.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/bytekit/bytekit.h"
#include "tools/musicgen/figures.h"

namespace {

// ReadWave fills this in two stages: the fmt chunk sets rate and channels, and the data chunk then
// sizes and fills the sample vectors.
struct sSound {
  int rate = 0;
  int channels = 0;
  std::vector<std::vector<float>> channel;  // one vector per channel, in [-1, 1)
  double Seconds() const { return channel.empty() ? 0.0 : double(channel[0].size()) / rate; }
};

using bytekit::GetLe16;
using bytekit::GetLe32;

// Walks the chunks, so that the extra chunks some decoders write are skipped.
bool ReadWave(const char* path, sSound& sound, std::string& error) {
  // On failure the function returns false with a message in error for main to print; sound may by
  // then hold a format but no samples.
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    error = std::string("cannot open ") + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  while (size_t got = std::fread(block, 1, sizeof block, file))
    bytes.insert(bytes.end(), block, block + got);
  std::fclose(file);
  // The shortest header is 12 bytes: RIFF, a size, WAVE. The size in the middle is not used; the
  // bytes really read set the bounds.
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) ||
      std::memcmp(bytes.data() + 8, "WAVE", 4)) {
    error = std::string(path) + " is no WAVE file";
    return false;
  }
  int bits = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint8_t* chunk = bytes.data() + at;
    // A size larger than what is left is cut to the rest of the file, which keeps every later read
    // inside bytes. If a stereo data chunk claims 1000 bytes and 600 remain, 150 frames are read.
    size_t size = std::min<size_t>(GetLe32(chunk + 4), bytes.size() - at - 8);
    // The offsets below count from the chunk's 8-byte header, so a body of 16 bytes is just enough
    // for the last field, which ends at byte 24.
    if (!std::memcmp(chunk, "fmt ", 4) && size >= 16) {
      sound.channels = GetLe16(chunk + 10);
      sound.rate = static_cast<int>(GetLe32(chunk + 12));
      bits = GetLe16(chunk + 22);
    } else if (!std::memcmp(chunk, "data", 4)) {
      // The fmt chunk has to come before the data: until it is read, bits is 0 and the file is
      // refused here. A rate too large for an int turns negative and is refused as well.
      if (bits != 16 || sound.channels < 1 || sound.rate < 8000) {
        error = std::string(path) + ": only 16-bit PCM is read";
        return false;
      }
      // Two bytes per sample and channel; a broken last frame is dropped by the division.
      size_t frames = size / (2u * sound.channels);
      sound.channel.assign(sound.channels, std::vector<float>(frames));
      for (size_t i = 0; i < frames; i++)
        for (int c = 0; c < sound.channels; c++) {
          // Samples lie interleaved: in stereo, frame 3 of the right channel is 2 * (3 * 2 + 1) =
          // 14 bytes into the body.
          const uint8_t* sample = chunk + 8 + 2 * (i * sound.channels + c);
          // The cast brings the sign back before scaling: 0x8000 becomes -1.0 and 0x7FFF just
          // under 1.
          sound.channel[c][i] = static_cast<int16_t>(GetLe16(sample)) / 32768.0f;
        }
      return true;
    }
    // Chunks start on even offsets, so an odd body has a pad byte after it: a size of 5 moves on
    // by 14. A pad beyond the end of the file merely ends the loop.
    at += 8 + size + (size & 1);
  }
  error = std::string(path) + " has no data chunk";
  return false;
}

const char kUsage[] =
    "usage: musicmeasure [--tune STEM.wav] FILE.wav\n"
    "Prints, for each section of the show's music in FILE.wav (16-bit PCM): the share of its\n"
    "energy below 45 Hz, below 150 Hz and above 2 kHz (of the mono fold-down and of both\n"
    "channels), peak and RMS, its short-term loudness (3 s windows inside the section: mean, "
    "least\n"
    "and most), the correlation of left and right and what a fold-down to mono loses, and its\n"
    "octave bands; then the integrated loudness, the true peak, the hits at 2.0, 17.3 and 24.0 s\n"
    "and any click; and each figure against the music's target.\n"
    "  --tune STEM.wav   the tune's own track (musicgen --stems DIR writes DIR/tune.wav): its\n"
    "                    notes are recovered from it, then the share of the logos' frames in\n"
    "                    which the tune is the dominant pitch of FILE.wav\n"
    "Decode an MP3 first, e.g. mpg123 -q -w decoded.wav assets/kv.mp3.\n";

// Prints from finished figures and measures nothing itself. tunePath is used only when hasTune is
// set, so it may be null otherwise.
void PrintFigures(const musicgen::sMusicFigures& f, const char* tunePath) {
  std::printf("%-11s %-10s %26s %17s %8s %7s\n", "", "", "mono", "stereo", "", "");
  std::printf("%-11s %-10s %8s %8s %8s %8s %8s %8s %7s\n", "section", "seconds", "<45 Hz",
              "<150 Hz", ">2 kHz", "<150 Hz", ">2 kHz", "peak dB", "RMS dB");
  // One buffer serves every call of spanOf, and each call overwrites the last text. Call it at
  // most once per printf, or both columns would show the same span.
  char span[32];
  auto spanOf = [&](const musicgen::sSection& s) {
    std::snprintf(span, sizeof span, "%.1f-%.1f", s.from, s.to);
    return span;
  };
  for (const musicgen::sSectionFigures& s : f.sections)
    std::printf("%-11s %-10s %7.1f%% %7.1f%% %7.1f%% %7.1f%% %7.1f%% %8.1f %7.1f\n", s.section.name,
                spanOf(s.section), 100.0 * s.mono.below45, 100.0 * s.mono.below150,
                100.0 * s.mono.above2k, 100.0 * s.stereo.below150, 100.0 * s.stereo.above2k,
                s.peakDb, s.rmsDb);

  std::printf("\n%-11s %-10s %24s %10s %10s\n", "", "", "short-term LUFS", "left/right",
              "mono loss");
  std::printf("%-11s %-10s %8s %7s %7s %11s %9s\n", "section", "seconds", "mean", "least", "most",
              "correlation", "dB");
  for (const musicgen::sSectionFigures& s : f.sections) {
    // A section under 3 s cannot hold one whole short-term window, so it gets dashes, in the same
    // column widths.
    if (s.section.to - s.section.from >= 3.0)
      std::printf("%-11s %-10s %8.1f %7.1f %7.1f", s.section.name, spanOf(s.section),
                  s.shortTermMean, s.shortTermMin, s.shortTermMax);
    else
      std::printf("%-11s %-10s %8s %7s %7s", s.section.name, spanOf(s.section), "-", "-", "-");
    std::printf(" %11.2f %9.1f\n", s.image.correlation, s.image.monoLossDb);
  }

  std::printf("\n%-11s", "octaves dB");
  // Both forms take six characters, as the levels below do, so the columns line up: 2000 prints as
  // 2k.
  for (double centre : musicgen::kOctaveCentres)
    if (centre < 1000)
      std::printf(" %5g", centre);
    else
      std::printf(" %4gk", centre / 1000);
  std::printf("   (mono, under the loudest band)\n");
  for (const musicgen::sSectionFigures& s : f.sections) {
    std::printf("%-11s", s.section.name);
    for (double level : s.octaves) std::printf(" %5.0f", level);
    std::printf("\n");
  }

  std::printf("\nintegrated loudness %.1f LUFS, true peak %.1f dBTP\n", f.integratedLufs,
              f.truePeakDb);
  std::printf("hits:");
  for (double hit : f.hits) std::printf(" %.3f", hit);
  // The chosen string is itself the format, so neither text may contain a percent sign.
  std::printf(f.hits.empty() ? " none, the recording ends before them\n" : " s\n");
  if (f.clicks.empty()) {
    std::printf("clicks: none\n");
  } else {
    std::printf("clicks: %zu, at", f.clicks.size());
    // The count above covers all clicks, but only the first 20 times are listed; the dots mark
    // that more follow.
    for (size_t i = 0; i < f.clicks.size() && i < 20; i++) std::printf(" %.4f", f.clicks[i]);
    std::printf(f.clicks.size() > 20 ? " ... s\n" : " s\n");
  }
  if (f.hasTune) {
    const musicgen::sSection& groove = musicgen::kSections[musicgen::kGrooveSection];
    std::printf("tune, from %s: %zu notes over the logos (%.1f-%.1f s), note and start:\n",
                tunePath, f.tune.notes.size(), groove.from, groove.to);
    for (size_t i = 0; i < f.tune.notes.size(); i++) {
      char name[16];
      std::printf("%s%4s %6.2f", i % 8 ? "  " : "  ",
                  musicgen::NoteName(f.tune.notes[i].midi, name), f.tune.notes[i].start);
      // Breaks the line after every eighth note and after the last, without doubling up: 10 notes
      // give lines of 8 and 2, and 8 notes give one.
      if (i % 8 == 7 || i + 1 == f.tune.notes.size()) std::printf("\n");
    }
    // otherOctave is a count of frames, so it is divided by the frames here, with a guard for a
    // tune that never sounds: 5 of 200 frames print as 2.5 %.
    auto share = [](const char* where, const musicgen::sTuneDominance& d) {
      std::printf(
          "over the %s it is the dominant pitch of the mix in %.1f %% of the %d frames of "
          "10 ms in which it sounds (another %.1f %% an octave off)\n",
          where, 100.0 * d.Share(), d.frames, d.frames ? 100.0 * d.otherOctave / d.frames : 0.0);
    };
    share("lines", f.tuneLines);
    share("logos", f.tune);
  }

  std::printf("\ntargets:\n");
  // A missed target changes only the printed word; the program's exit status stays 0.
  for (const musicgen::sTarget& t : musicgen::CheckTargets(f))
    std::printf("  %-5s %-31s %-16s %s\n", t.met ? "met" : "MISS", t.what.c_str(), t.value.c_str(),
                t.wanted.c_str());
}

}  // namespace

// Exit status: 2 for a wrong command line, 1 for a file that cannot be read or rates that differ,
// 0 once the figures are printed.
int main(int argc, char** argv) {
  const char* path = nullptr;
  const char* tunePath = nullptr;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // As the last argument, --tune has no value to take and falls through to the unknown option
    // message.
    if (arg == "--tune" && i + 1 < argc) {
      tunePath = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "musicmeasure: unknown option '%s' (try --help)\n", arg.c_str());
      return 2;
    } else if (path) {
      std::fprintf(stderr, "musicmeasure: needs one WAVE file, not '%s' too (try --help)\n",
                   arg.c_str());
      return 2;
    } else {
      // Points into argv, which lasts as long as the program; arg is gone after this turn of the
      // loop.
      path = argv[i];
    }
  }
  if (!path) {
    std::fprintf(stderr, "musicmeasure: needs one WAVE file (try --help)\n");
    return 2;
  }
  sSound sound, tune;
  std::string error;
  // Stops at the first failure, so error describes the file that failed first. The stem is opened
  // only if one was named.
  if (!ReadWave(path, sound, error) || (tunePath && !ReadWave(tunePath, tune, error))) {
    std::fprintf(stderr, "musicmeasure: %s\n", error.c_str());
    return 1;
  }
  // MeasureMusic gets a single rate for both sounds, so the two files have to agree on it.
  if (tunePath && tune.rate != sound.rate) {
    std::fprintf(stderr, "musicmeasure: %s runs at %d Hz, %s at %d Hz\n", tunePath, tune.rate, path,
                 sound.rate);
    return 1;
  }
  std::vector<float> tuneMono;
  if (tunePath) tuneMono = musicgen::FoldToMono(tune.channel);
  // The null pointer says that there is no tune, which an empty vector would not make clear.
  // tuneMono is a local of main and so outlives the call.
  PrintFigures(musicgen::MeasureMusic(sound.channel, sound.rate, tunePath ? &tuneMono : nullptr),
               tunePath);
  return 0;
}
