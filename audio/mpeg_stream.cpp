// mpeg_stream.cpp: sMpegStream and the decoder state behind it: opening a part, the block loop,
// reading and peeking, the control codes.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "audio/mpeg_decoder.h"
#include "audio/mpeg_tables.h"

namespace {

int Choose(int32_t& choice, int value) {
  const int old = choice;
  choice = value != 0;
  return old;
}

}  // namespace

int sMpegDecoder::StreamRate() const {
  return kMpegBaseRates[frames.RefRateIndex() & 3] >> frames.RefVersion();
}

int64_t sMpegDecoder::Open(sStream* input, int* rate, int* stereo, int pcm16, int downsample,
                           int channels) {
  const bool knownChannels = channels == kMpegChannelsAsStream || channels == kMpegChannelsMono ||
                             channels == kMpegChannelsStereo || channels == kMpegChannelsMonoInBoth;
  if (!input || !knownChannels) return -1;
  active = chosen;
  askedChannels = keptChannels = channels;
  askedDownsample = downsample;
  sampleBytes = pcm16 ? 2 : 4;
  shaping = sShaping{};
  parts.assign(1, sPartStart{0, 0, 0, channels});
  part = formatStart = 0;
  partOutput = 0;
  finished = formatEnded = 0;
  frames.Open(input, active.frames);
  frames.SetTagParts(active.xingTag != 0);
  if (!OpenPart(true, channels, false)) return -1;
  firstTag = tag;
  firstDataStart = dataStart;
  firstBitrate = streamBitrate;
  // Joined parts keep the channels the first one settled.
  if (channels == kMpegChannelsAsStream) keptChannels = synthesis.OutChannels();
  if (rate) *rate = StreamRate() >> synthesis.Downsample();
  if (stereo) *stereo = synthesis.OutChannels() == 2;
  return PartLength() + LaterSegmentsLength();
}

bool sMpegDecoder::OpenPart(bool probe, int channels, bool shaped) {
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
  synthesis.Configure(channels, askedDownsample, sampleBytes, active.rounding != 0,
                      active.unitFloats != 0);
  if (!DecodeFirstBlock(probe, shaped)) return false;
  blockInBuffer = 1;
  blockCount = std::min(blockCount, INT32_MAX / blockBytes);  // positions are 32-bit
  SetExactLength();
  LimitToEnd();
  return true;
}

// The stream's start: the probe of the container (with the resync choice) or of the input,
// and what it learns of the bitrate and where the audio starts.
bool sMpegDecoder::ProbeStart() {
  inputNotSeekable = (frames.Input()->Flags() & kStreamRandomAccess) == 0;
  sMpegProbe found;
  if (!(active.frames.resync ? frames.ProbeContainer(&found) : frames.ProbeInput(&found)))
    return false;
  streamBitrate = found.bitrate;
  bitrate = inputNotSeekable ? 0 : found.bitrate;
  dataStart = found.dataStart;
  return true;
}

// The part's first block: its first frame found (behind the container, when probing), the
// layer set up from it and the synthesis started from silence.
bool sMpegDecoder::DecodeFirstBlock(bool probe, bool shaped) {
  if (probe && !ProbeStart()) return false;
  frames.BeginBlock();
  if (!frames.FindFrame(1) || !OpenFirstFrame(probe)) return false;
  lastCoded = synthesisChannels;
  if (shaped) ApplyShaping();  // the line gains, before the first frame
  DecodeFrames();
  synthesis.InitSynthesis(synthesisChannels, active.frames.modeChanges != 0);
  if (shaped) ApplyShaping();  // the rest, which the synthesis' start switched off
  blockOffset = 0;
  blockBytes = synthesis.BlockBytes();
  blocksDecoded = 1;
  synthesis.Synthesize(blockBuffer, subbandSamples, blockCoded, 1152 / frames.SamplesPerFrame());
  nextBlock++;
  return true;
}

// The first frame is found: with the resync choice (or in a later part) the probe's values
// come from it, and a Xing/Info frame gives way to the first audio frame.
int sMpegDecoder::OpenFirstFrame(bool probed) {
  if (active.frames.resync || !probed) {
    sMpegProbe probe;
    frames.DescribeFirstFrame(&probe);
    streamBitrate = probe.bitrate;
    dataStart = probe.dataStart;
  } else if (frames.BitrateIndex() == sMpegFrameReader::kFreeFormatIndex) {
    streamBitrate = frames.Kbps() * 1000;
  }
  frames.CountPartFrames(0, -1);
  if (active.xingTag && frames.RefLayer() == kMpegLayer3) {
    const int32_t at = frames.HeaderAt();
    int32_t bytes = 0;
    const uint8_t* frame = frames.FrameData(&bytes);
    if (ReadXingTag(frame, std::min(frames.FrameBytes(), bytes), frames.Version(),
                    frames.Channels(), frames.CrcPresent(), &tag)) {
      tagStart = frames.InputOffset(at);
      const int64_t tagFrameBytes = frames.FrameBytes();
      frames.SkipFrame();
      frames.BeginBlock();
      frames.CountPartFrames(0, tag.frames > 0 ? tag.frames : -1);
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
  synthesisChannels = frames.RefModeClass() == kModeSingleChannel ? 1 : 2;
  return SetupReferenceLayer();
}

// The set-up of the first frame's layer, and the length estimate from the probed bitrate.
int sMpegDecoder::SetupReferenceLayer() {
  const int32_t layer = frames.RefLayer(), version = frames.RefVersion();
  if (layer < kMpegLayer1 || layer > kMpegLayer3 || version == 3 || frames.RefRateIndex() == 3)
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
    const double bytes =
        double(frames.Input()->Control(kControlLength)) - dataStart + plan.slotBytes;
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
  const int64_t sampleFrameBytes = blockBytes / (1152 >> ds);  // one sample of every channel
  const int64_t samples = int64_t(std::max(tag.frames, 0)) * frames.SamplesPerFrame();
  const bool trim =
      active.gapless && tag.delay >= 0 && (samples == 0 || tag.delay + tag.padding < samples);
  if (trim) {
    trimStart = ((tag.delay + kMpegDecoderDelay) >> ds) * sampleFrameBytes;
    trimPadding = tag.padding;
  }
  if (samples == 0) return;
  int64_t end = ((samples + 1151) / 1152 + 1) * 1152;  // whole blocks and the flushed one
  if (trim)
    end = samples - tag.padding + kMpegDecoderDelay;
  else if (active.noTail)
    end = samples;
  rawLimit = (end >> ds) * sampleFrameBytes;
  blockCount =
      int32_t(std::min<int64_t>((rawLimit + blockBytes - 1) / blockBytes, INT32_MAX / blockBytes));
}

// The input (or the part) ended after framesInBlock frames of block nextBlock.
void sMpegDecoder::NoteEnd(int framesInBlock) {
  const int64_t count = int64_t(nextBlock) * (1152 / frames.SamplesPerFrame()) + framesInBlock;
  if (framesInStream < 0 || count < framesInStream) framesInStream = count;
  if (blockBytes) LimitToEnd();  // else OpenPart does it, once the block size is known
}

// The end of the output where the choices put it: behind the last frame, or the padding off.
void sMpegDecoder::LimitToEnd() {
  if (framesInStream < 0 || (!active.noTail && trimPadding < 0)) return;
  const int64_t samples = framesInStream * frames.SamplesPerFrame();
  const int64_t end = trimPadding >= 0 ? samples - trimPadding + kMpegDecoderDelay : samples;
  const int ds = synthesis.Downsample();
  const int64_t bytes = std::max<int64_t>(0, (end >> ds) * (blockBytes / (1152 >> ds)));
  if (rawLimit < 0 || bytes < rawLimit) rawLimit = bytes;
}

int64_t sMpegDecoder::PartLength() const {
  const int64_t length = int64_t(blockCount) * blockBytes;
  if (!Trimmed()) return length;
  return std::max<int64_t>(0, (rawLimit >= 0 ? rawLimit : length) - trimStart);
}

int64_t sMpegDecoder::PartEnd() const {
  const int64_t raw = int64_t(nextBlock) * blockBytes;  // the flushed block included
  if (!Trimmed()) return raw;
  return std::max<int64_t>(0, (rawLimit >= 0 ? std::min(rawLimit, raw) : raw) - trimStart);
}

// What the layer decoders leave for the choices: the channels each of the block's frames
// codes, for the synthesis, and a frame whose CRC failed silences its block.
void sMpegDecoder::FixUpBlock() {
  const bool modes = active.frames.modeChanges != 0,
             drop = active.dropBadFrames && active.frames.checkCrc;
  if (!modes && !drop) return;
  const int perBlock = 1152 / frames.SamplesPerFrame();
  const int count = std::min(frames.BlockFrames(), perBlock);
  bool failed = false;
  for (int f = 0; f < count; f++) failed = failed || frames.BlockCrcFailed(f);
  if (modes) {
    // Slots of missing frames (the flushed tail) are the last frame's channels.
    for (int f = 0; f < perBlock; f++) {
      if (f < count) lastCoded = frames.BlockChannels(f);
      blockCoded[f] = int8_t(lastCoded);
    }
  }
  if (drop && failed) {
    // Silence from the block's first sample: nothing of the filter banks' past rings into it.
    std::memset(subbandSamples, 0, sizeof subbandSamples);
    if (frames.RefLayer() == kMpegLayer3) layer3.ClearOverlap();
    synthesis.ResetSynthesis();
  }
}

// The frames of one block (found already, or the end) into subbandSamples.
void sMpegDecoder::DecodeFrames() {
  switch (frames.RefLayer()) {
    case kMpegLayer1: layer12.DecodeLayer1(frames, subbandSamples); break;
    case kMpegLayer2: layer12.DecodeLayer2(frames, subbandSamples); break;
    default: layer3.DecodeLayer3(frames, subbandSamples); break;
  }
  if (!endOfStream && frames.BlockFrames() < 1152 / frames.SamplesPerFrame())
    NoteEnd(frames.BlockFrames());
  FixUpBlock();
}

int sMpegDecoder::DecodeBlock(uint8_t* destination) {
  if (endOfStream) return 0;
  frames.BeginBlock();
  if (!frames.FindFrame(0)) {
    endOfStream = 1;  // the layer decoders see bitrate index 0 and give the tail
    NoteEnd(0);
  }
  DecodeFrames();
  if (frames.TakeCountShort()) {
    // Frames of the same encoding go on behind the count: it ends nothing.
    rawLimit = -1;
    blockCount = std::max(blockCount, nextBlock + 1);
    LimitToEnd();
  }
  synthesis.Synthesize(destination, subbandSamples, blockCoded, 1152 / frames.SamplesPerFrame());
  nextBlock++;
  return 1;
}

bool sMpegDecoder::FillBlock() {
  if (!DecodeBlock(blockBuffer)) return false;
  blockOffset = 0;
  blocksDecoded++;
  blockInBuffer = 1;
  return true;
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
      if (!FillBlock()) break;
    }
    const int n = std::min(count - delivered, blockBytes - blockOffset);
    std::memcpy(out + delivered, blockBuffer + blockOffset, n);
    blockOffset += n;
    delivered += n;
  }
  return delivered;
}

int sMpegDecoder::PeekBlock(void* buffer, int count) {
  if (blockOffset == blockBytes) FillBlock();
  // Never past the current block.
  const int n = std::max(0, std::min(count, blockBytes - blockOffset));
  std::memcpy(buffer, blockBuffer + blockOffset, n);
  return n;
}

// The encoder delay is decoded but not shown.
void sMpegDecoder::SkipLeadIn() {
  while (RawPosition() < trimStart) {
    if (blockOffset == blockBytes && !FillBlock()) return;
    blockOffset += int32_t(std::min<int64_t>(blockBytes - blockOffset, trimStart - RawPosition()));
  }
}

int sMpegDecoder::ReadPart(uint8_t* out, int count) {
  if (!Trimmed()) return ReadBlocks(out, count);
  SkipLeadIn();
  const int64_t at = RawPosition();
  if (rawLimit >= 0) count = int(std::clamp<int64_t>(rawLimit - at, 0, count));
  const int got = ReadBlocks(out, count);
  // The end may have come to light in this read.
  return rawLimit >= 0 ? int(std::clamp<int64_t>(rawLimit - at, 0, got)) : got;
}

int sMpegDecoder::PeekPart(void* buffer, int count) {
  if (!Trimmed()) return PeekBlock(buffer, count);
  SkipLeadIn();
  const int64_t at = RawPosition();
  if (rawLimit >= 0 && at >= rawLimit) return 0;
  const int got = PeekBlock(buffer, count);
  return rawLimit >= 0 ? int(std::clamp<int64_t>(rawLimit - at, 0, got)) : got;
}

// A read goes on into the parts of joined streams behind the current one.
int sMpegDecoder::Read(void* buffer, int count) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int delivered = 0;
  while (!finished && delivered < count) {
    const int got = ReadPart(out + delivered, count - delivered);
    delivered += got;
    // A short read that is no part's end: the tag's frame count was short of the frames.
    if (delivered == count || (got > 0 && !PartDone())) continue;
    if (!NextPart()) break;
  }
  return delivered;
}

int sMpegDecoder::Peek(void* buffer, int count) {
  while (!finished) {
    const int got = PeekPart(buffer, count);
    if (got > 0 || count <= 0 || !NextPart()) return got;
  }
  return 0;
}

std::optional<int> sMpegDecoder::Control(uint32_t code, void* pointer, int value) {
  const float* values = static_cast<const float*>(pointer);
  switch (code) {
    case kControlAtEnd:
      if (finished) return 1;
      // At a part's end the next part decides.
      return PartDone() && !NextPart();
    case kMpegSetGain:
      shaping.gainSet = values != nullptr;
      if (values) shaping.gain = *values;
      synthesis.SetGain(values);
      return 0;
    case kMpegSetMixMatrix:
      shaping.matrixSet = values != nullptr;
      if (values) std::memcpy(shaping.matrix, values, sizeof shaping.matrix);
      synthesis.SetMixMatrix(values);
      return 0;
    case kMpegSetBandGains:
      shaping.spectral = values ? 1 : 0;
      if (values) std::memcpy(shaping.gains, values, 32 * sizeof(float));
      if (frames.RefLayer() == kMpegLayer3) layer3.SetLineGains(nullptr);
      synthesis.SetBandGains(values);
      return 0;
    case kMpegSetLineGains:
      shaping.spectral = values ? 2 : 0;
      if (values) std::memcpy(shaping.gains, values, 576 * sizeof(float));
      if (frames.RefLayer() == kMpegLayer3) {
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
    case kMpegSetUnitFloats: return Choose(chosen.unitFloats, value);
    case kMpegCrcMismatches: return frames.CrcMismatches();
    case kMpegCrcFrames: return frames.CrcFrames();
    case kMpegFormatChange:
      // Asked at the end of a read that came out whole: the end decides here.
      if (!formatEnded && !finished && PartDone()) NextPart();
      if (!formatEnded || !endOfStream) return 0;
      if (pointer) *static_cast<sMpegFormatChange*>(pointer) = change;
      return 1;
    default: return std::nullopt;
  }
}

// ---- the stream ----

sMpegStream::sMpegStream() : decoder(std::make_unique<sMpegDecoder>()) {}

sMpegStream::~sMpegStream() { CloseAll(); }

int sMpegStream::Open(sStream* input, int* rate, int* stereo, int pcm16, int downsample,
                      int channels) {
  Close();
  const int64_t pcmLength = decoder->Open(input, rate, stereo, pcm16, downsample, channels);
  if (pcmLength < 0) return -1;
  InitOpen(kStreamReadable | (decoder->inputNotSeekable ? 0u : uint32_t(kStreamRandomAccess)), 0,
           int32_t(std::min<int64_t>(pcmLength, INT32_MAX)));
  return 0;
}

int sMpegStream::DoRead(void* buffer, int count) { return decoder->Read(buffer, count); }
int sMpegStream::DoPeek(void* buffer, int count) { return decoder->Peek(buffer, count); }
int32_t sMpegStream::DoSeek(int32_t target) { return decoder->Seek(target); }

int sMpegStream::Control(uint32_t code, void* pointer, int value) {
  if (Child()) return sStream::Control(code, pointer, value);
  if (code == kMpegContinueFormat) {
    if (!(Flags() & kStreamOpen)) return -1;
    const int32_t at = sStream::Control(kControlPosition, nullptr, 0);
    int64_t partLength = 0;
    if (!decoder->ContinueFormat(at, value != 0, &partLength)) return -1;
    // The base starts again where the output stands, with the new part's length.
    InitOpen(Flags() & ~uint32_t(kStreamOpen), at,
             int32_t(std::clamp<int64_t>(at + partLength, at, INT32_MAX)));
    return 0;
  }
  if (const std::optional<int> own = decoder->Control(code, pointer, value)) return *own;
  return sStream::Control(code, pointer, value);
}

int sMpegStream::Layer() const { return decoder->frames.RefLayer() + 1; }
int sMpegStream::Version() const { return decoder->frames.RefVersion(); }
int sMpegStream::StreamRate() const { return decoder->StreamRate(); }
int sMpegStream::StreamChannels() const {
  return decoder->frames.RefModeClass() == kModeSingleChannel ? 1 : 2;
}
int sMpegStream::OutputRate() const {
  return decoder->StreamRate() >> decoder->synthesis.Downsample();
}
int sMpegStream::OutputChannels() const { return decoder->synthesis.OutChannels(); }
int sMpegStream::Bitrate() const { return decoder->firstBitrate; }
bool sMpegStream::FreeFormat() const { return decoder->frames.FreeBytes() != 0; }
int32_t sMpegStream::DataStart() const { return decoder->firstDataStart; }
const sMpegXingTag& sMpegStream::Tag() const { return decoder->firstTag; }
