// mpeg_seek.cpp: seeking: to the part that holds the target, then within it to the block,
// found by the frame index, the tag's table of contents or the bitrate.
#include <algorithm>
#include <climits>

#include "audio/mpeg_decoder.h"
#include "audio/mpeg_tables.h"

int32_t sMpegDecoder::Seek(int32_t target) {
  if (inputNotSeekable || blockBytes == 0) return 0;
  // Parts of an earlier format are gone; a later part is reached through the ones before it.
  int64_t goal = std::max<int64_t>(target, parts[formatStart].output);
  size_t holder = formatStart;
  while (holder + 1 < parts.size() && parts[holder + 1].output <= goal) holder++;
  if (holder != part && !ReturnToPart(holder)) return int32_t(partOutput);
  for (;;) {
    const int64_t within = goal - partOutput;
    const bool known = rawLimit >= 0 || (framesInStream >= 0 && endOfStream);
    if (!known || within < PartLength()) break;
    // Behind this part: decode to its end, where the next one is found.
    SeekPart(int32_t(std::min<int64_t>(PartLength(), INT32_MAX)));
    while (!PartDone() && FillBlock()) blockOffset = blockBytes;
    if (!NextPart()) {
      goal = partOutput + PartEnd();
      break;
    }
  }
  const int64_t reached =
      partOutput + SeekPart(int32_t(std::min<int64_t>(goal - partOutput, INT32_MAX)));
  return int32_t(std::min<int64_t>(reached, INT32_MAX));
}

// target in the part's output.
int32_t sMpegDecoder::SeekPart(int32_t target) {
  if (!Trimmed()) return SeekBlocks(target);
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

// Walks the headers from the part's first audio frame on, each frame's length to the next, as
// far as they follow one another and the part goes: to its tag's frame count, or to a frame of
// another format or the Xing/Info frame of a joined stream.
void sMpegDecoder::IndexFrames() {
  framesIndexed = 1;
  sStream* input = frames.Input();
  const int32_t end = input->Control(kControlLength);
  for (int64_t at = dataStart; at + 4 <= end;) {
    if (tag.frames > 0 && int64_t(frameStarts.size()) >= tag.frames) break;
    uint8_t h[64] = {};
    if (input->Seek(int32_t(at)) != at || input->Peek(h, sizeof h) < 4 || h[0] != 0xFF ||
        (h[1] & 0xE0) != 0xE0)
      break;
    const sMpegHeader f = MpegParseHeader(h);
    if (f.version != frames.RefVersion() || f.layer != frames.RefLayer() ||
        f.rateIndex != frames.RefRateIndex())
      break;
    int64_t bytes = 0;
    if (f.bitrateIndex == 0) {
      bytes = frames.FreeBytes() ? frames.FreeBytes() + f.padding * MpegSlotBytes(f.layer) : 0;
    } else if (const int32_t kbps = MpegKbps(f.version, f.layer, f.bitrateIndex)) {
      bytes = MpegFrameBytes(f.version, f.layer, kbps, kMpegBaseRates[f.rateIndex] >> f.version,
                             f.padding);
    }
    if (bytes <= 4) break;
    sMpegXingTag other;
    if (f.layer == kMpegLayer3 && !frameStarts.empty() &&
        ReadXingTag(h, int32_t(std::min<int64_t>(bytes, sizeof h)), f.version,
                    f.mode == kModeSingleChannel ? 1 : 2, !(h[1] & 1), &other))
      break;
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

  // Start preRollBlocks ahead of the target (or at the part's start), decode the block before
  // the target without output, and the target's block is the next one.
  blocksDecoded = k;
  int32_t s = k - plan.preRollBlocks;
  const int32_t d = s < 0 ? -s : 0;
  s += d;
  frames.Input()->Seek(int32_t(std::min<int64_t>(BlockInputPosition(s), INT32_MAX)));
  frames.Restart();
  frames.CountPartFrames(int64_t(s) * (1152 / frames.SamplesPerFrame()),
                         sMpegFrameReader::kKeepLimit);
  // Every seek starts from cleared filter state, the one to block 0 too, so that it gives the
  // same samples as the part's start.
  synthesis.ResetSynthesis();
  endOfStream = formatEnded = 0;
  if (frames.RefLayer() == kMpegLayer3) layer3.PrimeReservoir(frames, d, plan.preRollBlocks);
  nextBlock = k > 0 ? k - 1 : 0;
  if (k > 0) DecodeBlock(nullptr);
  blockInBuffer = 0;
  blockOffset = blockBytes;
  if (o != 0 && FillBlock()) blockOffset = o;
  return (blocksDecoded - 1) * blockBytes + blockOffset;
}
