// The show's music: one MPEG audio file decoded completely, before the show starts, into a
// fixed WAVE image in memory, which the system then plays on its own.
#include "kv/music.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "audio/file_stream.h"
#include "audio/mpeg.h"
#include "audio/waveout_stream.h"
#include "framework/file.h"
#include "platform/mmsystem.h"
#include "platform/win32.h"

uint8_t MusicImage[kMusicHeaderBytes + kMusicDataBytes];
int32_t MusicPlaying;

// They belong to the music, not to the library. After a failed open the ones that did open stay
// open: nothing else uses them.
sFileStream MusicFile;
sMpegStream MusicDecoder;
sWaveOutStream MusicOutput;

namespace {

constexpr int kOutputFrames = 4608;  // per buffer of the waveOut stream
constexpr int kOutputBuffers = 32;
constexpr DWORD kPlayFromMemory = SND_ASYNC | SND_MEMORY;
// The channel matrix that changes nothing (rows: left, right, mono out; columns: left, right,
// mono in); given it, the decoder switches mixing off.
constexpr float kNeutralMix[9] = {1, 0, 1, 0, 1, 1, 0.5f, 0.5f, 1};

// The show's own writers: the demo links no tools code (the tools' tools/bytekit has the same).
void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}

// The header of a RIFF WAVE file with one "fmt " and one "data" chunk. The data size is the
// fixed area whatever the file held; the format is the decoded stream's, so that a 48 kHz or a
// mono file plays at its own speed.
void WriteHeader(uint8_t* header, int rate, int channels) {
  constexpr int kBytesPerSample = 2;
  std::memcpy(header, "RIFF", 4);
  Put32(header + 4, kMusicHeaderBytes - 8 + kMusicDataBytes);
  std::memcpy(header + 8, "WAVE", 4);
  std::memcpy(header + 12, "fmt ", 4);
  Put32(header + 16, 16);
  Put16(header + 20, WAVE_FORMAT_PCM);
  Put16(header + 22, static_cast<uint32_t>(channels));
  Put32(header + 24, static_cast<uint32_t>(rate));
  Put32(header + 28, static_cast<uint32_t>(rate * channels * kBytesPerSample));
  Put16(header + 32, static_cast<uint32_t>(channels * kBytesPerSample));
  Put16(header + 34, 8 * kBytesPerSample);
  std::memcpy(header + 36, "data", 4);
  Put32(header + 40, kMusicDataBytes);
}

// The show goes on without its music (or without the rest of it): one line on standard error
// says why, beside the fixed message on standard output.
void SayWithoutMusic(const char* name, const char* problem, const char* from = "") {
  std::fprintf(stderr, "Varnelle: %s: %s; the show plays without music%s.\n",
               FilePlace(name).c_str(), problem, from);
}

const char* WhyNoMpeg(const char* name) {
  FILE* file = std::fopen(name, "rb");
  const bool empty = file && std::fgetc(file) == EOF;
  if (file) std::fclose(file);
  return empty ? "the file is empty" : "it holds no MPEG audio that can be decoded";
}

// The output is only opened to see that it can be, never written: closing it must not wait for
// a drain.
void CloseStreams() {
  MusicOutput.Control(kControlSetDrain, nullptr, 0);
  MusicOutput.Close();
  MusicDecoder.Close();
  MusicFile.Close();
}

}  // namespace

void DecodeMusic(const char* name) {
  if (MusicFile.Open(name, sFileStream::kRandomRead) < 0) {
    std::printf("Could not open input file\n");
    SayWithoutMusic(name, FileMissingReason(name));
    return;
  }
  int rate = 0, stereo = 0;
  if (MusicDecoder.Open(&MusicFile, &rate, &stereo, kMpegPcm16, kMpegFullRate,
                        kMpegChannelsAsStream) != 0) {
    std::printf("Could not open audio mpeg\n");
    SayWithoutMusic(name, WhyNoMpeg(name));
    return;
  }
  // The output is opened in the decoded format and closed again unused: it shows that the
  // machine can play sound at all before the work of decoding is done.
  if (MusicOutput.Open(rate, stereo, 1, kOutputFrames, kOutputBuffers) != 0) {
    std::printf("Could not create output stream\n");
    std::fputs("Varnelle: no sound output could be opened; the show plays without music.\n",
               stderr);
    return;
  }
  // Decoding must finish before the show starts; nothing lowers the priority again.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);

  // Neutral shaping: no channel matrix, gain 1, every spectral line at 1.
  float matrix[9];
  std::memcpy(matrix, kNeutralMix, sizeof matrix);
  MusicDecoder.Control(kMpegSetMixMatrix, matrix, 0);
  float gain = 1.0f;
  MusicDecoder.Control(kMpegSetGain, &gain, 0);
  static float lineGains[576];
  for (float& g : lineGains) g = 1.0f;
  MusicDecoder.Control(kMpegSetLineGains, lineGains, 0);

  uint8_t* pcm = MusicImage + kMusicHeaderBytes;
  int64_t decoded = 0;
  for (int32_t offset = 0; offset <= kMusicDataBytes - kMusicPieceBytes; offset += kMusicPieceBytes)
    decoded += MusicDecoder.Read(pcm + offset, kMusicPieceBytes);
  if (decoded < kMusicDataBytes) {
    const double bytesPerSecond = 2.0 * rate * (stereo ? 2 : 1);
    char ends[96];
    std::snprintf(ends, sizeof ends, "the music ends after %.1f s, not %.1f s (is it cut short?)",
                  decoded / bytesPerSecond, kMusicDataBytes / bytesPerSecond);
    SayWithoutMusic(name, ends, " from there");
  }

  MusicPlaying = 0;
  CloseStreams();
  WriteHeader(MusicImage, rate, stereo ? 2 : 1);
}

int32_t StartMusic() {
  if (!MusicPlaying) {
    PlaySoundA(reinterpret_cast<LPCSTR>(MusicImage), nullptr, kPlayFromMemory);
    MusicPlaying = 1;
  }
  return 0;
}

void StopMusic() {
  MusicPlaying = 0;
  PlaySoundA(nullptr, nullptr, kPlayFromMemory);
}

void ResetMusic() {
  StopMusic();
  CloseStreams();
  std::memset(MusicImage, 0, sizeof MusicImage);
}
