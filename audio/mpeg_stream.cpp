// mpeg_stream.cpp: sMpegStream and the decoder state behind it: opening, the block loop,
// reading, peeking and seeking.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "audio/mpeg.h"
#include "audio/mpeg_frame.h"
#include "audio/mpeg_layer12.h"
#include "audio/mpeg_layer3.h"
#include "audio/mpeg_synthesis.h"
#include "audio/mpeg_tables.h"

namespace {

// The samples that the filter banks put before a frame's audio (528, and one more by the
// convention that the LAME tag counts its delay and padding with).
constexpr int64_t kDecoderDelay = 529;

int Choose(int32_t& choice, int value) {
  const int old = choice;
  choice = value != 0;
  return old;
}

}  // namespace

// Everything the stream decodes with. The layers' state is large (the input buffer, the
// filter banks, a block of output), so it is allocated once, with the stream.
class sMpegDecoder {
 public:
  // -1 when the input holds no frame to decode; else the output's length in bytes.
  int64_t Open(sStream* input, int* rate, int* stereo, int pcm16, int downsample, int channels);
  int Read(void* buffer, int count);
  int Peek(void* buffer, int count);
  int32_t Seek(int32_t position);
  // The answer to one of the decoder's own codes; nothing for the base's.
  std::optional<int> Control(uint32_t code, void* pointer, int value);
  int StreamRate() const;

  int DecodeBlock(uint8_t* destination);
  int OpenFirstFrame();
  int SetupReferenceLayer();
  void SetExactLength();
  void FixUpBlock();
  void NoteEnd(int framesInBlock);
  void LimitToEnd();
  int64_t BlockInputPosition(int32_t block);
  void IndexFrames();
  int64_t RawPosition() const { return int64_t(blocksDecoded - 1) * blockBytes + blockOffset; }
  bool Trimmed() const { return trimStart > 0 || rawLimit >= 0 || active.noTail; }
  void SkipLeadIn();
  int ReadBlocks(uint8_t* out, int count);
  int PeekBlock(void* buffer, int count);
  int32_t SeekBlocks(int32_t target);

  // The kMpegSet choices: as set, and as the last Open took them.
  struct sChoices {
    sMpegFrameChoices frames;
    int32_t xingTag = 0;
    int32_t gapless = 0;
    int32_t noTail = 0;
    int32_t dropBadFrames = 0;
    int32_t rounding = 0;
  };
  sChoices chosen, active;

  sMpegFrameReader frames;
  int32_t opening = 0;
  int32_t inputNotSeekable = 0;
  int32_t dataStart = 0;  // input bytes in front of the first audio frame
  int32_t streamBitrate = 0;
  int32_t bitrate = 0;  // what the seek arithmetic and the length use; 0 for sequential input
  sMpegSeekPlan plan;
  sMpegXingTag tag;
  int64_t tagStart = 0;  // input position of the tag frame, from which its table counts
  // With the tag choice, seeks find blocks by the input position of every frame, walked once
  // at the first seek (the bitrate and the tag's table of contents only come near).
  std::vector<int32_t> frameStarts;
  int32_t framesIndexed = 0;
  // The channels the synthesis takes: 1, or 2 when mode changes need it.
  int32_t synthesisChannels = 2;

  uint8_t blockBuffer[kMpegLargestBlockBytes] = {};
  int32_t blockInBuffer = 0;  // blockBuffer holds block blocksDecoded - 1 (reads may bypass it)
  int32_t blocksDecoded = 0;
  int32_t blockOffset = 0;
  int32_t blockCount = 0;
  int32_t blockBytes = 0;
  int32_t endOfStream = 0;
  int32_t nextBlock = 0;  // the index of the block the next DecodeBlock produces
  // The decoded output that is shown, in bytes of the untrimmed output: from trimStart to
  // rawLimit (-1: the end of the stream).
  int64_t trimStart = 0;
  int64_t rawLimit = -1;
  int32_t trimPadding = -1;         // the LAME tag's padding when it is cut off, else -1
  int64_t framesInStream = -1;      // counted when the input ends
  float monoMix[2] = {0.5f, 0.5f};  // a stereo frame in a mono stream: the matrix's mono row
  sMpegSubbands subbandSamples = {};

  sMpegSynthesis synthesis;
  sLayer12Decoder layer12;
  sLayer3Decoder layer3;
};

int sMpegDecoder::StreamRate() const {
  return kMpegBaseRates[frames.refRateIndex & 3] >> frames.refVersion;
}

int64_t sMpegDecoder::Open(sStream* input, int* rate, int* stereo, int pcm16, int downsample,
                           int channels) {
  blockBytes = blockOffset = blocksDecoded = blockCount = blockInBuffer = endOfStream = nextBlock =
      0;
  trimStart = 0;
  trimPadding = -1;
  rawLimit = -1;
  framesInStream = -1;
  tag = sMpegXingTag{};
  tagStart = 0;
  frameStarts.clear();
  framesIndexed = 0;
  const bool knownChannels = channels == kMpegChannelsAsStream || channels == kMpegChannelsMono ||
                             channels == kMpegChannelsStereo || channels == kMpegChannelsMonoInBoth;
  if (!input || !knownChannels) return -1;
  active = chosen;
  frames.Open(input, active.frames);
  synthesis.Configure(channels, downsample, pcm16 ? 2 : 4, active.rounding != 0);
  opening = 1;
  const int ok = DecodeBlock(blockBuffer);
  opening = 0;
  if (!ok) return -1;
  blockInBuffer = 1;
  blockCount = std::min(blockCount, INT32_MAX / blockBytes);  // positions are 32-bit
  SetExactLength();
  LimitToEnd();
  if (rate)
    *rate = kMpegBaseRates[frames.refRateIndex] >> (frames.refVersion + synthesis.Downsample());
  if (stereo) *stereo = synthesis.OutChannels() == 2;
  int64_t length = int64_t(blockCount) * blockBytes;
  if (Trimmed()) length = std::max<int64_t>(0, (rawLimit >= 0 ? rawLimit : length) - trimStart);
  return length;
}

// The first frame is found: with the resync choice the probe's values come from it, and a
// Xing/Info frame gives way to the first audio frame.
int sMpegDecoder::OpenFirstFrame() {
  if (active.frames.resync) {
    sMpegProbe probe;
    frames.DescribeFirstFrame(&probe);
    streamBitrate = probe.bitrate;
    dataStart = probe.dataStart;
  } else if (frames.bitrateIndex == sMpegFrameReader::kFreeFormatIndex) {
    streamBitrate = frames.Kbps() * 1000;
  }
  if (active.xingTag && frames.refLayer == kMpegLayer3) {
    const int32_t at = frames.HeaderAt();
    const int32_t bytes = std::min(frames.FrameBytes(), frames.inputFilled - at);
    if (ReadXingTag(frames.inputBuffer + at, bytes, frames.version, frames.Channels(),
                    frames.crcPresent, &tag)) {
      tagStart = frames.InputOffset(at);
      const int64_t tagFrameBytes = frames.FrameBytes();
      frames.SkipFrame();
      frames.BeginBlock();
      if (!frames.FindFrame(0)) return 0;
      dataStart = int32_t(frames.InputOffset(frames.HeaderAt()));
      // The byte count includes the tag's own frame, which the frame count leaves out; a
      // constant-rate stream ("Info") keeps the rate its headers give.
      const int64_t audioBytes = tag.bytes - tagFrameBytes;
      if (tag.frames > 0 && audioBytes > 0 && std::strcmp(tag.name, "Info") != 0)
        streamBitrate = int32_t(audioBytes * 8 * StreamRate() /
                                (int64_t(tag.frames) * frames.SamplesPerFrame()));
    }
  }
  bitrate = inputNotSeekable ? 0 : streamBitrate;
  // Mode changes decode stereo frames into a mono stream and the other way round; a stream
  // asked for in stereo then keeps its stereo frames.
  const int asked = synthesis.OutChannels();
  synthesisChannels = frames.refModeClass == kModeSingleChannel ? 1 : 2;
  const bool askedStereo = asked == kMpegChannelsStereo || asked == kMpegChannelsMonoInBoth;
  if (active.frames.modeChanges && askedStereo) synthesisChannels = 2;
  return SetupReferenceLayer();
}

// The set-up of the first frame's layer, and the length estimate from the probed bitrate.
int sMpegDecoder::SetupReferenceLayer() {
  const int32_t layer = frames.refLayer, version = frames.refVersion;
  if (layer < kMpegLayer1 || layer > kMpegLayer3 || version == 3 || frames.refRateIndex == 3)
    return 0;
  if (version == kMpeg25 && layer != kMpegLayer3) return 0;
  plan = sMpegSeekPlan{};
  if (layer == kMpegLayer1)
    layer12.SetupLayer1(frames, bitrate, &plan);
  else if (layer == kMpegLayer2)
    layer12.SetupLayer2(frames, bitrate, &plan);
  else
    layer3.SetupLayer3(frames, bitrate, synthesis.Downsample(), &plan);
  blockCount = 0;
  if (bitrate != 0) {
    const double bytes = double(frames.input->Control(kControlLength)) - dataStart + plan.slotBytes;
    const double perBlock =
        (double(plan.slotsPerBlock) * plan.rateHz + plan.slotRemainder) * plan.slotBytes;
    blockCount = int32_t(std::floor(bytes * plan.rateHz / perBlock + 0.5));
    if (blockCount < 0) blockCount = 0;
  }
  return 1;
}

// With a frame count from the tag, the output's exact extent; with a LAME tag and the gapless
// choice, less the encoder's delay and padding.
void sMpegDecoder::SetExactLength() {
  const int ds = synthesis.Downsample();
  const int64_t sampleBytes = blockBytes / (1152 >> ds);
  const int64_t samples = int64_t(std::max(tag.frames, 0)) * frames.SamplesPerFrame();
  const bool trim =
      active.gapless && tag.delay >= 0 && (samples == 0 || tag.delay + tag.padding < samples);
  if (trim) {
    trimStart = ((tag.delay + kDecoderDelay) >> ds) * sampleBytes;
    trimPadding = tag.padding;
  }
  if (samples == 0) return;
  int64_t end = ((samples + 1151) / 1152 + 1) * 1152;  // whole blocks and the flushed one
  if (trim)
    end = samples - tag.padding + kDecoderDelay;
  else if (active.noTail)
    end = samples;
  rawLimit = (end >> ds) * sampleBytes;
  blockCount =
      int32_t(std::min<int64_t>((rawLimit + blockBytes - 1) / blockBytes, INT32_MAX / blockBytes));
}

// The input ended after framesInBlock frames of block nextBlock.
void sMpegDecoder::NoteEnd(int framesInBlock) {
  const int64_t count = int64_t(nextBlock) * (1152 / frames.SamplesPerFrame()) + framesInBlock;
  if (framesInStream < 0 || count < framesInStream) framesInStream = count;
  if (blockBytes) LimitToEnd();  // else Open does it, once the block size is known
}

// The end of the output where the choices put it: behind the last frame, or the padding off.
void sMpegDecoder::LimitToEnd() {
  if (framesInStream < 0 || (!active.noTail && trimPadding < 0)) return;
  const int64_t samples = framesInStream * frames.SamplesPerFrame();
  const int64_t end = trimPadding >= 0 ? samples - trimPadding + kDecoderDelay : samples;
  const int ds = synthesis.Downsample();
  const int64_t bytes = std::max<int64_t>(0, (end >> ds) * (blockBytes / (1152 >> ds)));
  if (rawLimit < 0 || bytes < rawLimit) rawLimit = bytes;
}

// What the layer decoders leave for the choices: frames of the other mono/stereo class are
// brought to the synthesis' channels, and a frame whose CRC failed silences its block.
void sMpegDecoder::FixUpBlock() {
  const bool modes = active.frames.modeChanges != 0,
             drop = active.dropBadFrames && active.frames.checkCrc;
  if (!modes && !drop) return;
  const int perBlock = 1152 / frames.SamplesPerFrame();
  const int count = std::min(frames.blockFrames, perBlock);
  const int width = kMpegSlots / perBlock;
  bool failed = false;
  for (int f = 0; f < count; f++) {
    failed = failed || frames.blockCrcFailed[f];
    if (!modes) continue;
    float(*left)[kMpegSubbands] = subbandSamples[0] + f * width;
    float(*right)[kMpegSubbands] = subbandSamples[1] + f * width;
    if (frames.blockChannels[f] == 1 && synthesisChannels == 2) {
      std::memcpy(right, left, sizeof(float) * kMpegSubbands * width);
    } else if (frames.blockChannels[f] == 2 && synthesisChannels == 1) {
      for (int t = 0; t < width; t++)
        for (int sb = 0; sb < kMpegSubbands; sb++)
          left[t][sb] = monoMix[0] * left[t][sb] + monoMix[1] * right[t][sb];
    }
  }
  // A mono frame's overlap goes on in both channels, as its samples do.
  if (modes && frames.refLayer == kMpegLayer3 && count > 0 && frames.blockChannels[count - 1] == 1)
    std::memcpy(layer3.overlap[1], layer3.overlap[0], sizeof layer3.overlap[0]);
  if (drop && failed) {
    // Silence from the block's first sample: nothing of the filter banks' past rings into it.
    std::memset(subbandSamples, 0, sizeof subbandSamples);
    if (frames.refLayer == kMpegLayer3) layer3.ClearOverlap();
    synthesis.ResetSynthesis();
  }
}

int sMpegDecoder::DecodeBlock(uint8_t* destination) {
  if (opening) {
    inputNotSeekable = (frames.input->Flags() & kStreamRandomAccess) == 0;
    sMpegProbe probe;
    if (!(active.frames.resync ? frames.ProbeContainer(&probe) : frames.ProbeInput(&probe)))
      return 0;
    streamBitrate = probe.bitrate;
    bitrate = inputNotSeekable ? 0 : probe.bitrate;
    dataStart = probe.dataStart;
    endOfStream = 0;
  }
  if (endOfStream) return 0;
  frames.BeginBlock();
  if (!frames.FindFrame(opening)) {
    if (opening) return 0;
    endOfStream = 1;  // the layer decoders see bitrate index 0 and give the tail
    NoteEnd(0);
  }
  if (opening && !OpenFirstFrame()) return 0;

  switch (frames.refLayer) {
    case kMpegLayer1: layer12.DecodeLayer1(frames, subbandSamples); break;
    case kMpegLayer2: layer12.DecodeLayer2(frames, subbandSamples); break;
    default: layer3.DecodeLayer3(frames, subbandSamples); break;
  }
  if (!endOfStream && frames.blockFrames < 1152 / frames.SamplesPerFrame())
    NoteEnd(frames.blockFrames);
  FixUpBlock();
  if (opening) {
    synthesis.InitSynthesis(synthesisChannels);
    blockOffset = 0;
    blockBytes = synthesis.BlockBytes();
    blocksDecoded = 1;
  }
  synthesis.Synthesize(destination, subbandSamples);
  nextBlock++;
  return 1;
}

int sMpegDecoder::ReadBlocks(uint8_t* out, int count) {
  int delivered = 0;
  while (delivered < count) {
    if (blockOffset == blockBytes) {
      if (count - delivered >= blockBytes) {
        // A whole block is wanted: decode it where it goes.
        if (!DecodeBlock(out + delivered)) break;
        blocksDecoded++;
        blockInBuffer = 0;
        delivered += blockBytes;
        continue;
      }
      if (!DecodeBlock(blockBuffer)) break;
      blockOffset = 0;
      blocksDecoded++;
      blockInBuffer = 1;
    }
    const int n = std::min(count - delivered, blockBytes - blockOffset);
    std::memcpy(out + delivered, blockBuffer + blockOffset, n);
    blockOffset += n;
    delivered += n;
  }
  return delivered;
}

int sMpegDecoder::PeekBlock(void* buffer, int count) {
  if (blockOffset == blockBytes && DecodeBlock(blockBuffer)) {
    blockOffset = 0;
    blocksDecoded++;
    blockInBuffer = 1;
  }
  // Never past the current block.
  const int n = std::max(0, std::min(count, blockBytes - blockOffset));
  std::memcpy(buffer, blockBuffer + blockOffset, n);
  return n;
}

// The encoder delay is decoded but not shown.
void sMpegDecoder::SkipLeadIn() {
  while (RawPosition() < trimStart) {
    if (blockOffset == blockBytes) {
      if (!DecodeBlock(blockBuffer)) return;
      blockOffset = 0;
      blocksDecoded++;
      blockInBuffer = 1;
    }
    blockOffset += int32_t(std::min<int64_t>(blockBytes - blockOffset, trimStart - RawPosition()));
  }
}

int sMpegDecoder::Read(void* buffer, int count) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (!Trimmed()) return ReadBlocks(out, count);
  SkipLeadIn();
  const int64_t at = RawPosition();
  if (rawLimit >= 0) count = int(std::clamp<int64_t>(rawLimit - at, 0, count));
  const int got = ReadBlocks(out, count);
  // The end may have come to light in this read.
  return rawLimit >= 0 ? int(std::clamp<int64_t>(rawLimit - at, 0, got)) : got;
}

int sMpegDecoder::Peek(void* buffer, int count) {
  if (!Trimmed()) return PeekBlock(buffer, count);
  SkipLeadIn();
  const int64_t at = RawPosition();
  if (rawLimit >= 0 && at >= rawLimit) return 0;
  const int got = PeekBlock(buffer, count);
  return rawLimit >= 0 ? int(std::clamp<int64_t>(rawLimit - at, 0, got)) : got;
}

int32_t sMpegDecoder::Seek(int32_t target) {
  if (!Trimmed()) return SeekBlocks(target);
  if (inputNotSeekable || blockBytes == 0) return 0;
  int64_t raw = int64_t(std::max(target, 0)) + trimStart;
  if (rawLimit >= 0) raw = std::min(raw, rawLimit);
  const int32_t reached = SeekBlocks(int32_t(std::min<int64_t>(raw, INT32_MAX)));
  return int32_t(std::max<int64_t>(0, reached - trimStart));
}

// Where block s starts in the input: by the frame index, else by the tag's table of contents,
// else by the bitrate.
int64_t sMpegDecoder::BlockInputPosition(int32_t s) {
  const int32_t frame = s * (1152 / frames.SamplesPerFrame());
  if (active.xingTag && !framesIndexed) IndexFrames();
  if (frame < int32_t(frameStarts.size())) return frameStarts[frame];
  if (tag.hasToc && tag.frames > 0 && tag.bytes > 0) {
    const double percent = std::clamp(100.0 * frame / tag.frames, 0.0, 99.999);
    const int i = int(percent);
    const double a = tag.toc[i], b = i < 99 ? tag.toc[i + 1] : 256.0;
    return tagStart + int64_t((a + (b - a) * (percent - i)) / 256.0 * tag.bytes);
  }
  const int64_t slots =
      int64_t(s) * plan.slotsPerBlock + int64_t(s) * plan.slotRemainder / plan.rateHz;
  return dataStart + slots * plan.slotBytes;
}

// Walks the headers from the first audio frame on, each frame's length to the next, as far as
// they follow one another.
void sMpegDecoder::IndexFrames() {
  framesIndexed = 1;
  sStream* input = frames.input;
  const int32_t end = input->Control(kControlLength);
  for (int64_t at = dataStart; at + 4 <= end;) {
    uint8_t h[4] = {};
    if (input->Seek(int32_t(at)) != at || input->Peek(h, 4) != 4 || h[0] != 0xFF ||
        (h[1] & 0xE0) != 0xE0)
      break;
    const sMpegHeader f = MpegParseHeader(h);
    if (f.version != frames.refVersion || f.layer != frames.refLayer ||
        f.rateIndex != frames.refRateIndex)
      break;
    int64_t bytes = 0;
    if (f.bitrateIndex == 0) {
      bytes = frames.freeBytes ? frames.freeBytes + f.padding * MpegSlotBytes(f.layer) : 0;
    } else if (const int32_t kbps = MpegKbps(f.version, f.layer, f.bitrateIndex)) {
      bytes = MpegFrameBytes(f.version, f.layer, kbps, kMpegBaseRates[f.rateIndex] >> f.version,
                             f.padding);
    }
    if (bytes <= 4) break;
    frameStarts.push_back(int32_t(at));
    at += bytes;
  }
}

int32_t sMpegDecoder::SeekBlocks(int32_t target) {
  if (inputNotSeekable || blockBytes == 0) return 0;
  const int32_t end = blockCount * blockBytes;
  target = target < 0 ? 0 : target > end ? end : target;
  const int32_t k = target / blockBytes, o = target % blockBytes;
  if (k == blocksDecoded - 1 && blockInBuffer) {
    blockOffset = o;
    return (blocksDecoded - 1) * blockBytes + blockOffset;
  }

  // Start preRollBlocks ahead of the target (or at the stream's start), decode the block before
  // the target without output, and the target's block is the next one.
  blocksDecoded = k;
  int32_t s = k - plan.preRollBlocks;
  const int32_t d = s < 0 ? -s : 0;
  s += d;
  frames.input->Seek(int32_t(std::min<int64_t>(BlockInputPosition(s), INT32_MAX)));
  frames.Restart();
  // Every seek starts from cleared filter state, the one to block 0 too, so that it gives the
  // same samples as the stream's start.
  synthesis.ResetSynthesis();
  endOfStream = 0;
  if (frames.refLayer == kMpegLayer3) layer3.PrimeReservoir(frames, d, plan.preRollBlocks);
  nextBlock = k > 0 ? k - 1 : 0;
  if (k > 0) DecodeBlock(nullptr);
  blockInBuffer = 0;
  blockOffset = blockBytes;
  if (o != 0 && DecodeBlock(blockBuffer)) {
    blocksDecoded++;
    blockOffset = o;
    blockInBuffer = 1;
  }
  return (blocksDecoded - 1) * blockBytes + blockOffset;
}

std::optional<int> sMpegDecoder::Control(uint32_t code, void* pointer, int value) {
  const float* values = static_cast<const float*>(pointer);
  switch (code) {
    case kControlAtEnd:
      if (rawLimit >= 0 && RawPosition() >= rawLimit) return 1;
      return blockOffset == blockBytes && endOfStream;
    case kMpegSetGain: synthesis.SetGain(values); return 0;
    case kMpegSetMixMatrix:
      synthesis.SetMixMatrix(values);
      monoMix[0] = values ? values[6] : 0.5f;
      monoMix[1] = values ? values[7] : 0.5f;
      return 0;
    case kMpegSetBandGains:
      if (frames.refLayer == kMpegLayer3) layer3.SetLineGains(nullptr);
      synthesis.SetBandGains(values);
      return 0;
    case kMpegSetLineGains:
      if (frames.refLayer == kMpegLayer3) {
        layer3.SetLineGains(values);
      } else if (!values) {
        synthesis.SetBandGains(nullptr);
      } else {
        float bands[32];
        for (int j = 0; j < 32; j++) {
          float sum = 0;
          for (int i = 0; i < 18; i++) sum += values[18 * j + i];
          bands[j] = sum / 18;
        }
        synthesis.SetBandGains(bands);
      }
      return 0;
    case kMpegSetResync: return Choose(chosen.frames.resync, value);
    case kMpegSetXingTag: return Choose(chosen.xingTag, value);
    case kMpegSetGapless: return Choose(chosen.gapless, value);
    case kMpegSetNoTail: return Choose(chosen.noTail, value);
    case kMpegSetFreeFormat: return Choose(chosen.frames.freeFormat, value);
    case kMpegSetModeChanges: return Choose(chosen.frames.modeChanges, value);
    case kMpegSetCheckCrc: return Choose(chosen.frames.checkCrc, value);
    case kMpegSetDropBadFrames: return Choose(chosen.dropBadFrames, value);
    case kMpegSetRounding: return Choose(chosen.rounding, value);
    case kMpegCrcMismatches: return frames.crcMismatches;
    case kMpegCrcFrames: return frames.crcFrames;
    default: return std::nullopt;
  }
}

// ---- the stream ----

sMpegStream::sMpegStream() : decoder(std::make_unique<sMpegDecoder>()) {}

sMpegStream::~sMpegStream() { CloseAll(); }

int sMpegStream::Open(sStream* input, int* rate, int* stereo, int pcm16, int downsample,
                      int channels) {
  Close();
  const int64_t length = decoder->Open(input, rate, stereo, pcm16, downsample, channels);
  if (length < 0) return -1;
  InitOpen(kStreamReadable | (decoder->inputNotSeekable ? 0u : uint32_t(kStreamRandomAccess)), 0,
           int32_t(std::min<int64_t>(length, INT32_MAX)));
  return 0;
}

int sMpegStream::DoRead(void* buffer, int count) { return decoder->Read(buffer, count); }
int sMpegStream::DoPeek(void* buffer, int count) { return decoder->Peek(buffer, count); }
int32_t sMpegStream::DoSeek(int32_t position) { return decoder->Seek(position); }

int sMpegStream::Control(uint32_t code, void* pointer, int value) {
  if (Child()) return sStream::Control(code, pointer, value);
  if (const std::optional<int> own = decoder->Control(code, pointer, value)) return *own;
  return sStream::Control(code, pointer, value);
}

int sMpegStream::Layer() const { return decoder->frames.refLayer + 1; }
int sMpegStream::Version() const { return decoder->frames.refVersion; }
int sMpegStream::StreamRate() const { return decoder->StreamRate(); }
int sMpegStream::StreamChannels() const {
  return decoder->frames.refModeClass == kModeSingleChannel ? 1 : 2;
}
int sMpegStream::Bitrate() const { return decoder->streamBitrate; }
bool sMpegStream::FreeFormat() const { return decoder->frames.freeBytes != 0; }
int32_t sMpegStream::DataStart() const { return decoder->dataStart; }
const sMpegXingTag& sMpegStream::Tag() const { return decoder->tag; }
int sMpegStream::OutputRate() const {
  return decoder->StreamRate() >> decoder->synthesis.Downsample();
}
int sMpegStream::OutputChannels() const { return decoder->synthesis.OutChannels(); }
