// mpeg_sync.cpp: finding the first frame of a stream that does not start with one: containers
// (ID3v2, RIFF/WAVE), junk before the first frame, and the length of free-format frames.
#include <algorithm>
#include <cstring>

#include "audio/mpeg_frame.h"
#include "audio/mpeg_tables.h"
#include "audio/stream.h"

namespace {

// Longer than any free-format frame a decoder meets: 640 kbit/s Layer II at 32 kHz is 2880.
constexpr int32_t kMostFreeBytes = 4096;
// The format tag of MPEG Layer III audio in a WAVE file's format chunk.
constexpr uint32_t kWaveFormatMpeg3 = 0x55;

uint32_t Le32(const uint8_t* b) { return b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24; }

// Reads count bytes, as many reads as a pipe needs; the bytes that arrived.
int32_t ReadFully(sStream* input, uint8_t* buffer, int32_t count) {
  int32_t got = 0;
  while (got < count) {
    const int n = input->Read(buffer + got, count - got);
    if (n <= 0) break;
    got += n;
  }
  return got;
}

// Moves the input from `at` to `to`, forwards only.
bool SkipTo(sStream* input, int64_t at, int64_t to) {
  if (to < at) return false;
  if (input->Flags() & kStreamRandomAccess) return input->Seek(int32_t(to)) == to;
  return input->Read(nullptr, int32_t(to - at)) == to - at;
}

bool SameFrameKind(const sMpegHeader& a, const sMpegHeader& b) {
  const auto modeClass = [](int32_t mode) { return mode == kModeJointStereo ? kModeStereo : mode; };
  return a.version == b.version && a.layer == b.layer && a.rateIndex == b.rateIndex &&
         modeClass(a.mode) == modeClass(b.mode);
}

bool IsSync(const uint8_t* h) { return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0; }

}  // namespace

int sMpegFrameReader::ProbeContainer(sMpegProbe* probe) {
  const bool random = (input->Flags() & kStreamRandomAccess) != 0;
  if (random) input->Seek(0);
  // What is read and turns out to be no container stays buffered for FindFrame.
  inputDirty = std::max(inputDirty, int32_t(12));
  int32_t got = ReadFully(input, inputBuffer, 12);
  int64_t start = 0;
  if (got >= 10 && (start = MpegId3v2Size(inputBuffer)) != 0) {
    if (!SkipTo(input, got, start)) return 0;
    got = 0;
  } else if (got == 12 && std::memcmp(inputBuffer, "RIFF", 4) == 0 &&
             std::memcmp(inputBuffer + 8, "WAVE", 4) == 0) {
    // Chunks up to the data; the format chunk must say MPEG audio.
    int64_t at = 12;
    uint32_t format = 0;
    for (;;) {
      uint8_t chunk[10] = {};
      if (ReadFully(input, chunk, 8) != 8) return 0;
      at += 8;
      const int64_t size = Le32(chunk + 4);
      if (std::memcmp(chunk, "data", 4) == 0) break;
      int64_t body = 0;
      if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 2) {
        body = ReadFully(input, chunk, 2);
        format = chunk[0] | chunk[1] << 8;
      }
      if (!SkipTo(input, at + body, at + size + (size & 1))) return 0;
      at += size + (size & 1);
    }
    if (format != kWaveFormatMpeg3) return 0;
    start = at;
    got = 0;
  }
  inputFilled = got;
  inputBitPos = 0;
  bufferStart = start;
  searchEnd = start + kSearchBytes;
  confirmNext = 1;
  probe->dataStart = int32_t(start);
  return 1;
}

void sMpegFrameReader::DescribeFirstFrame(sMpegProbe* probe) {
  const int32_t at = HeaderAt();
  probe->layer = layer;
  probe->version = version;
  probe->rate = RateHz();
  probe->stereo = mode != kModeSingleChannel;
  probe->dataStart = int32_t(InputOffset(at));
  probe->bitrate = Kbps() * 1000;
  if (layer != kMpegLayer3 || !(input->Flags() & kStreamRandomAccess)) return;

  // As the plain probe does: the mean of the first frames, those that are buffered.
  const sMpegHeader first = MpegParseHeader(inputBuffer + at);
  int64_t sum = 0;
  int32_t count = 0;
  for (int32_t p = at; count < 8 && p + 4 <= inputFilled; count++) {
    const uint8_t* h = inputBuffer + p;
    const sMpegHeader f = MpegParseHeader(h);
    if (!IsSync(h) || !SameFrameKind(f, first) || f.bitrateIndex == 15) break;
    const int32_t kbps =
        f.bitrateIndex == 0 ? freeKbps : MpegKbps(f.version, f.layer, f.bitrateIndex);
    if (kbps == 0) break;
    sum += kbps * 1000;
    p += f.bitrateIndex == 0 ? freeBytes + f.padding
                             : MpegFrameBytes(f.version, f.layer, kbps, probe->rate, f.padding);
  }
  if (count > 0) probe->bitrate = int32_t(sum / count);
}

int32_t sMpegFrameReader::Reach(int32_t& at, int32_t bytes) {
  bytes = std::min(bytes, kCapacity);
  if (inputFilled - at < bytes) {
    std::memmove(inputBuffer, inputBuffer + at, inputFilled - at);
    inputBitPos -= 8 * at;
    inputFilled -= at;
    bufferStart += at;
    at = 0;
    while (inputFilled < bytes) {
      const int got = input->Read(inputBuffer + inputFilled, kCapacity - inputFilled);
      if (got <= 0) break;
      inputFilled += got;
    }
    if (inputDirty > inputFilled)
      std::memset(inputBuffer + inputFilled, 0, inputDirty - inputFilled);
    inputDirty = inputFilled;
  }
  return inputFilled - at;
}

bool sMpegFrameReader::Confirmed(int32_t& at, int32_t length) {
  if (length <= 4) return false;
  const int32_t have = Reach(at, length + kMostFreeBytes + 8);
  const uint8_t* next = inputBuffer + at + length;
  if (have >= length + 4 && IsSync(next)) {
    const sMpegHeader a = MpegParseHeader(inputBuffer + at), b = MpegParseHeader(next);
    if (!SameFrameKind(a, b)) return false;
    if (a.bitrateIndex != 0) return b.bitrateIndex != 0 && b.bitrateIndex != 15;
    // A free-format length was measured to the next header already: the one after it must
    // be where the length says too.
    const int32_t after = length + freeBytes + b.padding * MpegSlotBytes(layer);
    return b.bitrateIndex == 0 && have >= after + 4 && IsSync(inputBuffer + at + after) &&
           SameFrameKind(a, MpegParseHeader(inputBuffer + at + after)) &&
           MpegParseHeader(inputBuffer + at + after).bitrateIndex == 0;
  }
  // A stream of one frame, or the last frames before a tag.
  if (have == length) return true;
  return (have >= length + 3 &&
          (std::memcmp(next, "TAG", 3) == 0 || std::memcmp(next, "ID3", 3) == 0)) ||
         (have >= length + 8 && std::memcmp(next, "APETAGEX", 8) == 0);
}

int32_t sMpegFrameReader::MeasureFreeFormat(int32_t& at) {
  const int32_t have = Reach(at, kMostFreeBytes + 4);
  const uint8_t* h = inputBuffer + at;
  const int32_t slot = MpegSlotBytes(layer);
  // The next header that says the same, padding, private bit and joint stereo aside.
  for (int32_t d = 8; d + 4 <= have; d++) {
    const uint8_t* n = h + d;
    if (n[0] == 0xFF && n[1] == h[1] && (n[2] & 0xFC) == (h[2] & 0xFC) &&
        SameFrameKind(MpegParseHeader(n), MpegParseHeader(h))) {
      // No shorter than a frame at the layer's lowest listed bitrate: runs of tiny "frames"
      // are what patterns in other data look like.
      const int32_t least =
          MpegFrameBytes(version, layer, MpegKbps(version, layer, 1), RateHz(), 0);
      const int32_t bytes = d - padding * slot;
      return bytes % slot == 0 && bytes >= least ? bytes : 0;
    }
  }
  return 0;
}

void sMpegFrameReader::PresentFreeFormat() {
  // The layer decoders find a frame's end as MpegFrameBytes does.
  const int32_t unit = MpegSlotUnit(version, layer);
  const int32_t slots = freeBytes / MpegSlotBytes(layer) + padding;
  const int32_t rate = RateHz();
  freeKbps = int32_t(int64_t(slots) * rate / unit);
  padding = slots - int32_t(int64_t(unit) * freeKbps / rate);
  bitrateIndex = kFreeFormatIndex;
}
