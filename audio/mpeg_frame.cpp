// mpeg_frame.cpp: input buffering, frame sync, header parsing and the probe of a new stream.
#include "audio/mpeg_frame.h"

#include <algorithm>
#include <cstring>

#include "audio/mpeg_tables.h"
#include "audio/mpeg_tags.h"
#include "audio/stream.h"

namespace {

// A header whose fields are not reserved or forbidden (free format passes).
bool Plausible(const uint8_t* h) {
  const sMpegHeader f = MpegParseHeader(h);
  return f.version != 3 && f.layer != 3 && f.bitrateIndex != 15 && f.rateIndex != 3;
}

// A header this decoder can take as the first frame of a stream; free format only if allowed.
bool Usable(const uint8_t* h, bool free = false) {
  if (h[0] != 0xFF || h[1] < 0xE0) return false;
  const sMpegHeader f = MpegParseHeader(h);
  if (f.version == 3 || f.layer == 3 || f.rateIndex == 3) return false;
  if (f.version == kMpeg25 && f.layer != kMpegLayer3) return false;
  return MpegKbps(f.version, f.layer, f.bitrateIndex) != 0 || (free && f.bitrateIndex == 0);
}

}  // namespace

sMpegHeader MpegParseHeader(const uint8_t* h) {
  static const int32_t kVersions[4] = {kMpeg25, 3, kMpeg2, kMpeg1};
  return {kVersions[(h[1] >> 3) & 3],
          3 - ((h[1] >> 1) & 3),
          h[2] >> 4,
          (h[2] >> 2) & 3,
          (h[2] >> 1) & 1,
          h[3] >> 6};
}

int32_t MpegId3v2Size(const uint8_t* b) {
  if (b[0] != 'I' || b[1] != 'D' || b[2] != '3') return 0;
  if (b[3] < 2 || b[3] > 4 || b[4] == 0xFF) return 0;
  if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return 0;
  const int32_t size = b[6] << 21 | b[7] << 14 | b[8] << 7 | b[9];
  const bool footer = b[3] == 4 && (b[5] & 0x10);
  return 10 + size + (footer ? 10 : 0);
}

int32_t MpegKbps(int version, int layer, int bitrateIndex) {
  return kMpegBitrates[version == kMpeg1 ? 0 : 1][layer][bitrateIndex];
}

int32_t sMpegFrameReader::Kbps() const {
  return bitrateIndex == kFreeFormatIndex ? freeKbps : MpegKbps(version, layer, bitrateIndex);
}

int32_t sMpegFrameReader::FrameBytes() const {
  return MpegFrameBytes(version, layer, Kbps(), RateHz(), padding);
}

int32_t sMpegFrameReader::SamplesPerFrame() const {
  if (refLayer == kMpegLayer1) return 384;
  return refLayer == kMpegLayer3 && refVersion != kMpeg1 ? 576 : 1152;
}

void sMpegFrameReader::SkipFrame() { inputBitPos = (HeaderAt() + FrameBytes()) * 8; }

int32_t sMpegFrameReader::RateHz() const { return kMpegBaseRates[rateIndex] >> version; }

void sMpegFrameReader::Open(sStream* source, const sMpegFrameChoices& chosen) {
  input = source;
  choices = chosen;
  freeBytes = freeKbps = 0;
  crcFrames = crcMismatches = 0;
  blockFrames = 0;
  refillThreshold = (input->Flags() & kStreamRandomAccess) ? kRefillBytes : kCapacity;
  Restart();
}

void sMpegFrameReader::Restart() {
  partEnd = kPartGoesOn;
  skipTo = 0;
  inputFilled = 0;
  inputBitPos = 0;
  bufferStart = input->Control(kControlPosition);
  confirmNext = choices.resync;
  std::memset(inputBuffer, 0, inputDirty);
  inputDirty = 0;
  ReadFromInput();
}

int sMpegFrameReader::ProbeInput(sMpegProbe* probe) {
  const bool random = (input->Flags() & kStreamRandomAccess) != 0;
  uint8_t h[10] = {};
  int32_t start = 0;
  if (random) {
    input->Seek(0);
    if (input->Peek(h, 10) == 10) start = MpegId3v2Size(h);
    if (start) {
      if (input->Seek(start) != start) return 0;
      std::memset(h, 0, sizeof h);
      input->Peek(h, 4);
    }
  } else {
    // A sequential input cannot be put back: what the probe reads stays in the input buffer,
    // where the first FindFrame finds it.
    inputDirty = std::max(inputDirty, int32_t(10));
    int got = input->Read(inputBuffer, 10);
    if (got == 10 && (start = MpegId3v2Size(inputBuffer)) != 0) {
      if (input->Read(nullptr, start - 10) != start - 10) return 0;
      got = input->Read(inputBuffer, 4);
    }
    inputFilled = got > 0 ? got : 0;
    bufferStart = start;
    std::memcpy(h, inputBuffer, 4);
  }
  if (!Usable(h, choices.freeFormat)) return 0;

  const sMpegHeader first = MpegParseHeader(h);
  const int32_t rate = kMpegBaseRates[first.rateIndex] >> first.version;
  probe->layer = first.layer;
  probe->version = first.version;
  probe->rate = rate;
  probe->stereo = first.mode != kModeSingleChannel;
  probe->bitrate = MpegKbps(first.version, first.layer, first.bitrateIndex) * 1000;
  probe->dataStart = start;
  if (!random || first.layer != kMpegLayer3) {
    if (random) bufferStart = input->Seek(start);
    return 1;
  }

  // Layer III is often encoded with a variable bitrate: the seek arithmetic works better with
  // the mean of the first frames. The walk stops early at a header of another kind, such as a
  // tag behind a short stream's last frame.
  const int32_t perFrame = first.version == kMpeg1 ? 144 : 72;
  int32_t sum = 0, frames = 0;
  int32_t at = start;
  for (int pass = 0; pass < 8; pass++) {
    if (pass > 0) {
      std::memset(h, 0, sizeof h);
      if (input->Seek(at) != at || input->Peek(h, 4) != 4 || !Usable(h)) break;
      const sMpegHeader f = MpegParseHeader(h);
      if (f.version != first.version || f.layer != first.layer || f.rateIndex != first.rateIndex)
        break;
    }
    const sMpegHeader f = MpegParseHeader(h);
    const int32_t bitrate = MpegKbps(f.version, f.layer, f.bitrateIndex) * 1000;
    sum += bitrate;
    frames++;
    at += perFrame * bitrate / rate + f.padding;
  }
  probe->bitrate = sum / frames;
  bufferStart = input->Seek(start);
  return 1;
}

void sMpegFrameReader::RefillInput() {
  if (inputBitPos > inputFilled * 8) inputBitPos = inputFilled * 8;
  if (skipTo > InputOffset(inputFilled)) {
    // The rest of a tag that the buffer did not hold.
    const int64_t at = InputOffset(inputFilled);
    const bool random = (input->Flags() & kStreamRandomAccess) != 0;
    const int64_t reached = random ? input->Seek(int32_t(skipTo))
                                   : at + std::max(0, input->Read(nullptr, int32_t(skipTo - at)));
    inputFilled = 0;
    inputBitPos = 0;
    bufferStart = reached;
  }
  skipTo = 0;
  const int32_t p = inputBitPos >> 3;
  if (inputFilled - p > refillThreshold) return;
  std::memmove(inputBuffer, inputBuffer + p, inputFilled - p);
  inputBitPos -= 8 * p;
  inputFilled -= p;
  bufferStart += p;
  while (inputFilled < kCapacity) {
    const int got = input->Read(inputBuffer + inputFilled, kCapacity - inputFilled);
    if (got <= 0) break;  // also the end of a pipe, which never reports its end otherwise
    inputFilled += got;
    if (inputFilled >= kRefillBytes || input->Control(kControlInputDone)) break;
  }
  if (inputDirty > inputFilled) std::memset(inputBuffer + inputFilled, 0, inputDirty - inputFilled);
  inputDirty = inputFilled;
}

int sMpegFrameReader::FindSync() {
  inputBitPos = (inputBitPos + 7) & ~7;
  skippedBytes = 0;
  for (;;) {
    RefillInput();
    if (inputFilled < 4) return 0;
    const uint8_t* b = inputBuffer;
    int32_t p = inputBitPos >> 3;
    const int32_t from = p;
    while (p + 1 < inputFilled && !(b[p] == 0xFF && b[p + 1] >= 0xE0)) {
      // A joined file's ID3v2 tag (a picture can fill hundreds of KiB) is passed by its size.
      if (choices.resync && b[p] == 'I' && p + 10 <= inputFilled && MpegId3v2Size(b + p) > 0) {
        const int64_t end = InputOffset(p) + MpegId3v2Size(b + p);
        syncLimit = std::max(syncLimit, end + kSearchBytes);
        if (end <= InputOffset(inputFilled)) {
          p = int32_t(end - bufferStart);
          continue;
        }
        skipTo = end;
        p = inputFilled;
        break;
      }
      p++;
    }
    skippedBytes |= p != from;
    // Behind a stream there may be endless bytes that are no frame (a device, a damaged
    // copy): the resync choice gives up where no frame can be expected any more.
    if (choices.resync && InputOffset(p) > syncLimit) {
      inputBitPos = p * 8;
      return 0;
    }
    if (p + 1 >= inputFilled) {
      // No pattern in what is buffered; keep the last byte, it may start one. Without more
      // input the next refill leaves fewer than four bytes.
      inputBitPos = p * 8;
      continue;
    }
    // A run of patterns is padding (bytes of 0xFF) before a header, whose second byte is the
    // one behind the run's last pattern; but an MPEG-1 Layer I header at 448 kbit/s without a
    // CRC is such a run itself. So the header is the first place in the run where a plausible
    // one starts, else the last pattern.
    int32_t second = -1;
    for (p++;; p++) {
      if (second < 0 && Plausible(b + p - 1)) second = p;
      if (!(p + 1 < inputFilled && b[p] == 0xFF && b[p + 1] >= 0xE0)) break;
    }
    if (second >= 0) p = second;
    // The refill keeps the header's first byte, which the resync and the CRC check read.
    inputBitPos = (p - 1) * 8;
    RefillInput();
    inputBitPos += 11;
    return 1;
  }
}

int sMpegFrameReader::FindFrame(int first) {
  static const int32_t kVersions[4] = {kMpeg25, 3, kMpeg2, kMpeg1};
  if (partEnd != kPartGoesOn) {
    bitrateIndex = 0;
    return 0;
  }
  syncLimit = first ? searchEnd : InputOffset(inputBitPos >> 3) + kJunkBytes;
  for (bool searched = false;; searched = true) {
    if (!FindSync()) {
      bitrateIndex = 0;
      return 0;
    }
    ReadFromInput();
    version = kVersions[GetBits(2)];
    layer = 3 - int32_t(GetBits(2));
    crcPresent = 1 - int32_t(GetBit());
    bitrateIndex = GetBits(4);
    rateIndex = GetBits(2);
    padding = GetBit();
    GetBit();  // private
    mode = GetBits(2);
    modeExtension = GetBits(2);
    GetBits(4);  // copyright, original, emphasis
    const int32_t modeClass = mode == kModeJointStereo ? kModeStereo : mode;
    if (first) {
      refVersion = version;
      refLayer = layer;
      refRateIndex = rateIndex;
      refModeClass = modeClass;
    }
    const bool sameKind = version == refVersion && layer == refLayer && rateIndex == refRateIndex &&
                          (modeClass == refModeClass || (choices.modeChanges && !first));
    const bool free = bitrateIndex == 0 && choices.freeFormat;
    int32_t at = (inputBitPos >> 3) - 4;  // the header's first byte
    if (first && choices.resync && InputOffset(at) > searchEnd) {
      bitrateIndex = 0;
      return 0;
    }
    // Reserved fields never reach the length formulas.
    const bool decodable = version != 3 && layer != 3 && rateIndex != 3 &&
                           (version != kMpeg25 || layer == kMpegLayer3);
    const bool sameFormat = version == refVersion && layer == refLayer && rateIndex == refRateIndex;
    if (!first && !sameFormat && decodable && bitrateIndex != 0 && bitrateIndex != 15 &&
        EndsPart(at, false))
      return 0;
    if (sameKind && decodable && bitrateIndex != 15 && (bitrateIndex != 0 || free)) {
      if (free) {
        if (first && !freeBytes) freeBytes = MeasureFreeFormat(at);
        if (freeBytes) PresentFreeFormat();
      }
      // Behind bytes that are no frame, a sync pattern is as likely a false one.
      const bool confirm = confirmNext || (choices.resync && (skippedBytes || searched));
      if (bitrateIndex != 0 && (!confirm || Confirmed(at, FrameBytes()))) {
        if (!first && EndsPart(at, true)) return 0;
        if (++partFrames == partFrameLimit) CheckCount(at);
        inputBitPos = (at + 4) * 8;
        confirmNext = 0;
        const bool failed = CrcFails(at);
        if (crcPresent) inputBitPos += 16;  // checked above if asked, else never
        if (blockFrames < kMostFramesPerBlock) {
          blockChannels[blockFrames] = int8_t(Channels());
          blockCrcFailed[blockFrames] = failed;
        }
        blockFrames++;
        return 1;
      }
      inputBitPos = (at + 4) * 8;
    }
    inputBitPos -= 20;  // back into the header's second byte: the search resumes behind it
  }
}

bool sMpegFrameReader::EndsPart(int32_t& at, bool sameFormat) {
  int32_t why = kPartGoesOn;
  if (!sameFormat) {
    // One odd header is damage or a false sync; a frame followed by one of its kind is a
    // stream of another format.
    if (Confirmed(at, FrameBytes())) why = kPartEndsAtFormat;
  } else if (partTagFrames && layer == kMpegLayer3) {
    sMpegXingTag tag;
    const int32_t bytes = std::min(FrameBytes(), inputFilled - at);
    if (ReadXingTag(inputBuffer + at, bytes, version, Channels(), crcPresent, &tag))
      why = kPartEndsAtTag;
  }
  if (why == kPartGoesOn && sameFormat && partFrameLimit >= 0 && partFrames >= partFrameLimit)
    why = kPartEndsAtCount;  // CheckCount has seen that it starts afresh
  if (why == kPartGoesOn) return false;
  partEnd = why;
  partEndOffset = InputOffset(at);
  partEndHeader = MpegParseHeader(inputBuffer + at);
  inputBitPos = at * 8;
  bitrateIndex = 0;
  return true;
}

void sMpegFrameReader::ResumeAt(int64_t offset) {
  if (offset >= bufferStart && offset < bufferStart + inputFilled) {
    inputBitPos = int32_t(offset - bufferStart) * 8;
  } else {
    input->Seek(int32_t(offset));
    Restart();
  }
  partEnd = kPartGoesOn;
  partFrames = 0;
  partFrameLimit = -1;
  confirmNext = 0;
  searchEnd = offset + kSearchBytes;
  ReadFromInput();
}

// The frame at `at` is the last that the part's tag counts. If the next one goes on with its
// bit reservoir (main_data_begin not 0, where the first frame of an encoding has 0), the count
// was short: the part goes on.
void sMpegFrameReader::CheckCount(int32_t& at) {
  const int32_t length = FrameBytes();
  const int32_t bitPos = inputBitPos - at * 8;
  if (Reach(at, length + 8) >= length + 8) {
    const uint8_t* next = inputBuffer + at + length;
    const sMpegHeader h = MpegParseHeader(next);
    const uint8_t* side = next + 4 + 2 * !(next[1] & 1);
    const bool sameFormat = next[0] == 0xFF && (next[1] & 0xE0) == 0xE0 && h.version == version &&
                            h.layer == layer && h.rateIndex == rateIndex;
    const bool goesOn = h.layer == kMpegLayer3 &&
                        (h.version == kMpeg1 ? (side[0] << 1 | side[1] >> 7) != 0 : side[0] != 0);
    if (sameFormat && goesOn) {
      partFrameLimit = -1;
      partCountShort = 1;
    }
  }
  inputBitPos = at * 8 + bitPos;
}

const uint8_t* sMpegFrameReader::FrameData(int32_t* bytes) const {
  const int32_t at = HeaderAt();
  *bytes = inputFilled - at;
  return inputBuffer + at;
}

int32_t sMpegFrameReader::TakeBytes(uint8_t* to, int32_t bytes) {
  const int32_t at = inputBitPos >> 3;
  bytes = std::max(0, std::min(bytes, kCapacity - at));
  std::memcpy(to, inputBuffer + at, bytes);
  inputBitPos += 8 * bytes;
  return bytes;
}
