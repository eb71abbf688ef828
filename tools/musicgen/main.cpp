// musicgen: synthesises the show's music and writes it as a 44.1 kHz 16-bit stereo WAVE file.
// Everything is made here from oscillators and noise; the same file comes out on every run.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/musicgen/mix.h"
#include "tools/musicgen/score.h"
#include "tools/musicgen/wav.h"

namespace {

// An MP3 encoder and its decoder together delay the sound by this many frames (576 for the
// encoder's first granule, 529 for the synthesis filter bank); dropping them here puts the
// decoded music back on the show's clock.
constexpr long kCodecDelayFrames = 1105;

const char kUsage[] =
    "usage: musicgen [-o FILE] [--advance FRAMES] [--stems DIR]\n"
    "Synthesises the show's music as a 44.1 kHz 16-bit stereo WAVE file.\n"
    "  -o FILE            where to write it (default kv.wav)\n"
    "  --advance FRAMES   frames dropped from the start to make up for the MP3 codec's\n"
    "                     delay (default 1105)\n"
    "  --stems DIR        also write each instrument's dry track to DIR/<name>.wav, for\n"
    "                     checking the balance\n";

}  // namespace

int main(int argc, char** argv) {
  std::string output = "kv.wav";
  long advance = kCodecDelayFrames;
  std::string stems;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if ((arg == "-o" || arg == "--advance" || arg == "--stems") && i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "-o" || arg == "--stems") {
        (arg == "-o" ? output : stems) = value;
        continue;
      }
      char* end;
      advance = std::strtol(value.c_str(), &end, 10);
      if (*end || advance < 0 || advance > 44100) {
        std::fprintf(stderr, "musicgen: --advance needs a frame count from 0 to 44100, not '%s'\n",
                     value.c_str());
        return 2;
      }
      continue;
    }
    std::fprintf(stderr, "musicgen: unknown option '%s' (try --help)\n", arg.c_str());
    return 2;
  }

  musicgen::sMix mix(musicgen::kPieceSeconds);
  musicgen::sMasterSettings master = musicgen::ComposePiece(mix);
  std::vector<float> samples = mix.Render(master);
  samples.erase(samples.begin(), samples.begin() + 2 * advance);

  if (!stems.empty()) {
    for (const musicgen::sTrack& track : mix.Tracks()) {
      std::vector<float> stem(track.left.size() * 2);
      for (size_t i = 0; i < track.left.size(); i++) {
        stem[2 * i] = track.left[i] * track.gain;
        stem[2 * i + 1] = track.right[i] * track.gain;
      }
      std::string path = stems + "/" + track.name + ".wav";
      if (!musicgen::WriteWave(path, stem, 2, musicgen::kRate)) {
        std::fprintf(stderr, "musicgen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
      }
    }
  }

  if (!musicgen::WriteWave(output, samples, 2, musicgen::kRate)) {
    std::fprintf(stderr, "musicgen: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
