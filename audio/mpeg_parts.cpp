// mpeg_parts.cpp: the parts of a stream: files joined end to end (each behind its Xing/Info
// frame, or behind the last frame its predecessor's tag counts) and the format changes that
// end the output until the caller goes on.
#include <algorithm>
#include <cstring>

#include "audio/mpeg_decoder.h"
#include "audio/mpeg_tables.h"

bool sMpegDecoder::PartDone() {
  if (endOfStream && blockOffset == blockBytes) return true;
  return rawLimit >= 0 && RawPosition() >= rawLimit;
}

bool sMpegDecoder::NextPart() {
  if (finished || !PartDone()) return false;
  // The reader must stand where the part ends: past the tag's padding there are a frame or two
  // still to go through (and nothing of them to show).
  while (!endOfStream) DecodeBlock(nullptr);
  const int32_t why = frames.PartEnd();
  if (why == sMpegFrameReader::kPartEndsAtFormat && !formatEnded) {
    const int64_t frameBytes = blockBytes / (1152 >> synthesis.Downsample());
    const int version = frames.PartEndHeader().version;
    change.frame = parts[part].frame + (tag.name[0] ? 1 : 0) + std::max<int64_t>(framesInStream, 0);
    change.outputEnd = (partOutput + PartEnd()) / frameBytes;
    change.inputOffset = frames.PartEndOffset();
    change.rate = kMpegBaseRates[frames.PartEndHeader().rateIndex] >> version;
    change.channels = frames.PartEndHeader().mode == kModeSingleChannel ? 1 : 2;
    change.layer = frames.PartEndHeader().layer + 1;
    change.version = version;
    formatEnded = 1;
  }
  if (why != sMpegFrameReader::kPartEndsAtTag && why != sMpegFrameReader::kPartEndsAtCount)
    return false;
  const sPartStart next = {partOutput + PartEnd(), frames.PartEndOffset(),
                           parts[part].frame + (tag.name[0] ? 1 : 0) + framesInStream,
                           keptChannels};
  if (part + 1 == parts.size()) parts.push_back(next);
  part++;
  partOutput = next.output;
  frames.ResumeAt(next.input);
  if (OpenPart(false, next.channels, true)) return true;
  finished = 1;
  return false;
}

bool sMpegDecoder::ContinueFormat(int64_t at, bool keepChannels, int64_t* newLength) {
  if (!formatEnded && !finished) NextPart();
  if (!formatEnded || finished || frames.PartEnd() != sMpegFrameReader::kPartEndsAtFormat)
    return false;
  int channels = askedChannels;
  if (keepChannels)
    channels = askedChannels == kMpegChannelsMonoInBoth ? askedChannels : synthesis.OutChannels();
  parts.resize(part + 1);
  parts.push_back({at, frames.PartEndOffset(), change.frame, channels});
  part = formatStart = parts.size() - 1;
  partOutput = at;
  formatEnded = 0;
  frames.ResumeAt(parts[part].input);
  if (!OpenPart(false, channels, true)) {
    finished = 1;
    return false;
  }
  keptChannels = channels == kMpegChannelsAsStream ? synthesis.OutChannels() : channels;
  parts[part].channels = channels;
  firstBitrate = streamBitrate;
  *newLength = PartLength() + LaterSegmentsLength();
  return true;
}

bool sMpegDecoder::ReturnToPart(size_t index) {
  const sPartStart start = parts[index];
  part = index;
  partOutput = start.output;
  formatEnded = 0;
  bool ok;
  if (index == 0) {
    frames.Input()->Seek(0);
    frames.Restart();
    ok = OpenPart(true, start.channels, true);
  } else {
    frames.ResumeAt(start.input);
    ok = OpenPart(false, start.channels, true);
  }
  if (!ok) finished = 1;
  return ok;
}

void sMpegDecoder::ApplyShaping() {
  // Through the control codes, from a copy, since they record what they set.
  const sShaping set = shaping;
  Control(kMpegSetGain, set.gainSet ? const_cast<float*>(&set.gain) : nullptr, 0);
  if (set.matrixSet) Control(kMpegSetMixMatrix, const_cast<float*>(set.matrix), 0);
  if (set.spectral == 1) Control(kMpegSetBandGains, const_cast<float*>(set.gains), 0);
  if (set.spectral == 2) Control(kMpegSetLineGains, const_cast<float*>(set.gains), 0);
}

// Hops from tag to tag by their byte counts; a joined stream without a tag ends the walk with
// an estimate from its bytes, a frame of another format ends it without one (that part's
// length is known when the output gets there).
int64_t sMpegDecoder::LaterSegmentsLength() {
  if (inputNotSeekable || !active.xingTag || frames.RefLayer() != kMpegLayer3 || tag.bytes <= 0 ||
      blockBytes == 0)
    return 0;
  sStream* input = frames.Input();
  const int64_t resume = input->Control(kControlPosition);
  const int64_t end = input->Control(kControlLength);
  const int ds = synthesis.Downsample();
  const int64_t frameBytes = blockBytes / (1152 >> ds);
  const int64_t perFrame = frames.SamplesPerFrame();
  // A part without a tag: its bytes at its first frame's bitrate.
  const auto estimate = [&](int64_t bytes, int32_t kbps) {
    const int64_t samples = bytes * 8 * StreamRate() / (int64_t(kbps) * 1000);
    return (samples >> ds) * frameBytes;
  };
  int64_t total = 0;
  int64_t at = tagStart + tag.bytes;
  for (int n = 0; n < 100000 && at + 4 <= end; n++) {
    uint8_t b[512] = {};
    if (input->Seek(int32_t(at)) != at) break;
    const int got = input->Peek(b, sizeof b);
    if (got < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) break;
    const sMpegHeader h = MpegParseHeader(b);
    if (h.version != frames.RefVersion() || h.layer != frames.RefLayer() ||
        h.rateIndex != frames.RefRateIndex())
      break;
    const int32_t kbps = MpegKbps(h.version, h.layer, h.bitrateIndex);
    if (kbps == 0) break;
    const int32_t bytes = MpegFrameBytes(h.version, h.layer, kbps,
                                         kMpegBaseRates[h.rateIndex] >> h.version, h.padding);
    sMpegXingTag t;
    if (!ReadXingTag(b, std::min(bytes, got), h.version, h.mode == kModeSingleChannel ? 1 : 2,
                     !(b[1] & 1), &t) ||
        t.frames <= 0) {
      total += estimate(end - at, kbps);
      break;
    }
    const int64_t samples = t.frames * perFrame;
    int64_t shown = ((samples + 1151) / 1152 + 1) * 1152;
    if (active.gapless && t.delay >= 0 && t.delay + t.padding < samples)
      shown = samples - t.delay - t.padding;
    else if (active.noTail)
      shown = samples;
    total += (shown >> ds) * frameBytes;
    if (t.bytes <= 0) break;  // where the next one starts is not known
    at += t.bytes;
  }
  input->Seek(int32_t(resume));
  return total;
}
