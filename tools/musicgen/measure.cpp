// musicmeasure: the figures the show's music is mixed to, read off a 16-bit PCM WAVE file (the
// decoded kv.mp3, or the sound.wav of a recording): per section the share of the energy below
// 150 Hz and above 2 kHz, the peak and RMS, and when the three hits land.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/bytekit/bytekit.h"
#include "tools/musicgen/hits.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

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
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) ||
      std::memcmp(bytes.data() + 8, "WAVE", 4)) {
    error = std::string(path) + " is no WAVE file";
    return false;
  }
  int bits = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint8_t* chunk = bytes.data() + at;
    size_t size = std::min<size_t>(GetLe32(chunk + 4), bytes.size() - at - 8);
    if (!std::memcmp(chunk, "fmt ", 4) && size >= 16) {
      sound.channels = GetLe16(chunk + 10);
      sound.rate = static_cast<int>(GetLe32(chunk + 12));
      bits = GetLe16(chunk + 22);
    } else if (!std::memcmp(chunk, "data", 4)) {
      if (bits != 16 || sound.channels < 1 || sound.rate < 8000) {
        error = std::string(path) + ": only 16-bit PCM is read";
        return false;
      }
      size_t frames = size / (2u * sound.channels);
      sound.channel.assign(sound.channels, std::vector<float>(frames));
      for (size_t i = 0; i < frames; i++)
        for (int c = 0; c < sound.channels; c++) {
          const uint8_t* sample = chunk + 8 + 2 * (i * sound.channels + c);
          sound.channel[c][i] = static_cast<int16_t>(GetLe16(sample)) / 32768.0f;
        }
      return true;
    }
    at += 8 + size + (size & 1);
  }
  error = std::string(path) + " has no data chunk";
  return false;
}

void Fft(std::vector<std::complex<double>>& x) {
  size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; i++) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    std::complex<double> step = std::polar(1.0, -2.0 * kPi / double(length));
    for (size_t i = 0; i < n; i += length) {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < length / 2; k++) {
        std::complex<double> a = x[i + k], b = x[i + k + length / 2] * w;
        x[i + k] = a + b;
        x[i + k + length / 2] = a - b;
        w *= step;
      }
    }
  }
}

struct sBands {
  double low = 0.0, high = 0.0, total = 0.0;  // energy below 150 Hz, above 2 kHz, all of it
};

// Hann-windowed frames with half overlap over [from, to) seconds, every channel's power added.
// With `mono` the channels are first mixed down, as one speaker would play them: what is spread
// across the stereo field (the hats, the reverb) then counts less than what sits in the middle
// (the kick, the bass), the stricter reading of the balance.
sBands MeasureBands(const sSound& sound, double from, double to, bool mono) {
  constexpr size_t kSize = 4096;
  std::vector<double> window(kSize);
  for (size_t i = 0; i < kSize; i++)
    window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / kSize);
  sBands bands;
  size_t first = static_cast<size_t>(from * sound.rate);
  size_t end = std::min(sound.channel[0].size(), static_cast<size_t>(to * sound.rate));
  std::vector<std::vector<float>> mixed;
  if (mono) {
    mixed.assign(1, std::vector<float>(sound.channel[0].size(), 0.0f));
    for (const std::vector<float>& samples : sound.channel)
      for (size_t i = 0; i < samples.size(); i++) mixed[0][i] += samples[i] / sound.channels;
  }
  std::vector<std::complex<double>> x(kSize);
  for (size_t start = first; start + kSize <= end; start += kSize / 2)
    for (const std::vector<float>& samples : mono ? mixed : sound.channel) {
      for (size_t i = 0; i < kSize; i++) x[i] = samples[start + i] * window[i];
      Fft(x);
      for (size_t k = 1; k <= kSize / 2; k++) {
        double hz = double(k) * sound.rate / kSize;
        double power = std::norm(x[k]);
        bands.total += power;
        if (hz < 150.0) bands.low += power;
        if (hz > 2000.0) bands.high += power;
      }
    }
  return bands;
}

double Energy(const sSound& sound, size_t from, size_t to) {
  double sum = 0.0;
  for (const std::vector<float>& samples : sound.channel)
    for (size_t i = from; i < to && i < samples.size(); i++) sum += double(samples[i]) * samples[i];
  return sum;
}

double Db(double x) { return x > 0.0 ? 20.0 * std::log10(x) : -999.0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(
        "usage: musicmeasure FILE.wav\n"
        "Prints the energy share below 150 Hz and above 2 kHz (of the mono downmix and of both\n"
        "channels), the peak and the RMS of each section of the show's music, and the times of\n"
        "its hits at 2.0, 17.3 and 24.0 s.\n"
        "Decode an MP3 first, e.g. mpg123 -q -w decoded.wav assets/kv.mp3.\n",
        stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "musicmeasure: %s (try --help)\n",
                 argc != 2 ? "needs one WAVE file"
                           : (std::string("unknown option '") + argv[1] + "'").c_str());
    return 2;
  }
  sSound sound;
  std::string error;
  if (!ReadWave(argv[1], sound, error)) {
    std::fprintf(stderr, "musicmeasure: %s\n", error.c_str());
    return 1;
  }

  struct sSection {
    double from, to;
    const char* name;
  };
  static const sSection kSections[] = {{0.0, 2.0, "swell"},   {2.0, 3.5, "first page"},
                                       {3.5, 9.0, "lines"},   {9.0, 17.3, "logos"},
                                       {17.3, 24.0, "cubes"}, {24.0, 33.0, "closing"}};
  std::printf("%-12s %-11s %19s %19s %9s %9s\n", "", "", "mono", "stereo", "", "");
  std::printf("%-12s %-11s %9s %9s %9s %9s %9s %9s\n", "section", "seconds", "<150 Hz", ">2 kHz",
              "<150 Hz", ">2 kHz", "peak dB", "RMS dB");
  for (const sSection& s : kSections) {
    if (s.to > sound.Seconds()) break;
    sBands mono = MeasureBands(sound, s.from, s.to, true);
    sBands stereo = MeasureBands(sound, s.from, s.to, false);
    size_t from = static_cast<size_t>(s.from * sound.rate),
           to = static_cast<size_t>(s.to * sound.rate);
    float peak = 0.0f;
    for (const std::vector<float>& samples : sound.channel)
      for (size_t i = from; i < to; i++) peak = std::max(peak, std::fabs(samples[i]));
    double rms = std::sqrt(Energy(sound, from, to) / (double(to - from) * sound.channels));
    char span[32];
    std::snprintf(span, sizeof span, "%.1f-%.1f", s.from, s.to);
    std::printf("%-12s %-11s %8.1f%% %8.1f%% %8.1f%% %8.1f%% %9.1f %9.1f\n", s.name, span,
                100.0 * mono.low / mono.total, 100.0 * mono.high / mono.total,
                100.0 * stereo.low / stereo.total, 100.0 * stereo.high / stereo.total, Db(peak),
                Db(rms));
  }
  std::printf("hits:");
  for (double expected : {2.0, 17.3, 24.0})
    if (expected + 0.2 < sound.Seconds())
      std::printf(" %.3f", musicgen::FindHit(sound.channel, sound.rate, expected));
  std::printf(" s\n");
  return 0;
}
