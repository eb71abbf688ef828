// mpeg_stream.cpp: sMpegStream: opening, the block loop, reading, peeking and seeking.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "audio/mpeg.h"
#include "audio/mpeg_tables.h"

sMpegStream::~sMpegStream() { CloseAll(); }

int sMpegStream::StreamRate() const { return kMpegBaseRates[frames.refRateIndex & 3] >> frames.refVersion; }

int sMpegStream::Open(sStream* input, int* rate, int* stereo, int pcm16, int downsample, int channels) {
  Close();
  blockBytes = blockOffset = blocksDecoded = blockCount = blockInBuffer = endOfStream = 0;
  if (!input || (channels != 0 && channels != 1 && channels != 2 && channels != -2)) return -1;
  frames.Open(input);
  synthesis.Configure(channels, downsample, pcm16 ? 2 : 4);
  opening = 1;
  const int ok = DecodeBlock(blockBuffer);
  opening = 0;
  if (!ok) return -1;
  blockInBuffer = 1;
  blockCount = std::min(blockCount, INT32_MAX / blockBytes);  // positions are 32-bit
  if (rate) *rate = kMpegBaseRates[frames.refRateIndex] >> (frames.refVersion + synthesis.Downsample());
  if (stereo) *stereo = synthesis.OutChannels() == 2;
  InitOpen(kStreamReadable | (inputNotSeekable ? 0u : uint32_t(kStreamRandomAccess)), 0, blockCount * blockBytes);
  return 0;
}

// The set-up of the first frame's layer, and the length estimate from the probed bitrate.
int sMpegStream::SetupReferenceLayer() {
  const int32_t layer = frames.refLayer, version = frames.refVersion;
  if (layer < kMpegLayer1 || layer > kMpegLayer3 || version == 3 || frames.refRateIndex == 3) return 0;
  if (version == kMpeg25 && layer != kMpegLayer3) return 0;
  plan = sMpegSeekPlan{};
  if (layer == kMpegLayer1) layer12.SetupLayer1(frames, bitrate, &plan);
  else if (layer == kMpegLayer2) layer12.SetupLayer2(frames, bitrate, &plan);
  else layer3.SetupLayer3(frames, bitrate, synthesis.Downsample(), &plan);
  blockCount = 0;
  if (bitrate != 0) {
    const double bytes = double(frames.input->Control(kControlLength)) - dataStart + plan.slotBytes;
    const double perBlock = (double(plan.slotsPerBlock) * plan.rateHz + plan.slotRemainder) * plan.slotBytes;
    blockCount = int32_t(std::floor(bytes * plan.rateHz / perBlock + 0.5));
    if (blockCount < 0) blockCount = 0;
  }
  return 1;
}

int sMpegStream::DecodeBlock(uint8_t* destination) {
  if (opening) {
    inputNotSeekable = (frames.input->Flags() & kStreamRandomAccess) == 0;
    sMpegProbe probe;
    if (!frames.ProbeInput(&probe)) return 0;
    streamBitrate = probe.bitrate;
    bitrate = inputNotSeekable ? 0 : probe.bitrate;
    dataStart = probe.dataStart;
    endOfStream = 0;
  }
  if (endOfStream) return 0;
  if (!frames.FindFrame(opening)) {
    if (opening) return 0;
    endOfStream = 1;  // the layer decoders see bitrate index 0 and give the tail
  }
  if (opening && !SetupReferenceLayer()) return 0;

  switch (frames.refLayer) {
    case kMpegLayer1: layer12.DecodeLayer1(frames, subbandSamples); break;
    case kMpegLayer2: layer12.DecodeLayer2(frames, subbandSamples); break;
    default: layer3.DecodeLayer3(frames, subbandSamples); break;
  }
  if (opening) {
    synthesis.InitSynthesis(frames.refModeClass == kModeSingleChannel ? 1 : 2);
    blockOffset = 0;
    blockBytes = synthesis.BlockBytes();
    blocksDecoded = 1;
  }
  synthesis.Synthesize(destination, subbandSamples);
  return 1;
}

int sMpegStream::DoRead(void* buffer, int count) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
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

int sMpegStream::DoPeek(void* buffer, int count) {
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

int32_t sMpegStream::DoSeek(int32_t target) {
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
  const int64_t slots = int64_t(s) * plan.slotsPerBlock + int64_t(s) * plan.slotRemainder / plan.rateHz;
  frames.input->Seek(int32_t(dataStart + slots * plan.slotBytes));
  frames.Restart();
  // Every seek starts from cleared filter state, the one to block 0 too, so that it gives the
  // same samples as the stream's start.
  synthesis.ResetSynthesis();
  endOfStream = 0;
  if (frames.refLayer == kMpegLayer3) layer3.PrimeReservoir(frames, d, plan.preRollBlocks);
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

int sMpegStream::Control(uint32_t code, void* pointer, int value) {
  if (Child()) return sStream::Control(code, pointer, value);
  const float* values = static_cast<const float*>(pointer);
  switch (code) {
    case kControlAtEnd:
      return blockOffset == blockBytes && endOfStream;
    case kMpegSetGain:
      synthesis.SetGain(values);
      return 0;
    case kMpegSetMixMatrix:
      synthesis.SetMixMatrix(values);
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
    default:
      return sStream::Control(code, pointer, value);
  }
}
