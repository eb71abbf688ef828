// mpeg_frame.h: the frame layer of the MPEG decoder: compressed input buffering, frame
// synchronisation, header parsing and the bit reader that the layer decoders read with.
#pragma once

#include <cstdint>

class sStream;

// The MSB-first bit reader over a buffer with at least three readable bytes behind any
// position it is asked for; pos is a bit position that GetBits advances.
struct sMpegBitReader {
  const uint8_t* data = nullptr;
  int32_t* pos = nullptr;

  uint32_t GetBits(int n) {  // 0 <= n <= 17
    if (n == 0) return 0;
    const int32_t p = *pos;
    const uint8_t* b = data + (p >> 3);
    const uint32_t word = (uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2]) << (p & 7);
    *pos = p + n;
    return (word & 0xFFFFFF) >> (24 - n);
  }
  uint32_t GetBit() {
    const int32_t p = (*pos)++;
    return (data[p >> 3] >> (7 - (p & 7))) & 1;
  }
  void Skip(int n) { *pos += n; }
};

enum : int32_t { kMpegLayer1 = 0, kMpegLayer2 = 1, kMpegLayer3 = 2 };
enum : int32_t { kMpeg1 = 0, kMpeg2 = 1, kMpeg25 = 2 };
enum : int32_t {
  kModeStereo = 0,
  kModeJointStereo = 1,
  kModeDualChannel = 2,
  kModeSingleChannel = 3
};

// The fields of a four-byte frame header at h.
struct sMpegHeader {
  int32_t version, layer, bitrateIndex, rateIndex, padding, mode;
};
sMpegHeader MpegParseHeader(const uint8_t* h);

// What ProbeInput learns from the start of a stream.
struct sMpegProbe {
  int32_t layer = 0;
  int32_t version = 0;
  int32_t rate = 0;  // Hz
  int32_t stereo = 0;
  int32_t bitrate = 0;    // bits per second; the mean of the first frames for Layer III
  int32_t dataStart = 0;  // bytes of tag in front of the first frame
};

// How the frame reader treats what a strict reader would refuse or skip; all off by default.
struct sMpegFrameChoices {
  int32_t resync = 0;  // the first frame (and the first after a seek) must be confirmed by the next
  int32_t freeFormat = 0;   // bitrate index 0: the length is measured at the first frame
  int32_t modeChanges = 0;  // frames of another mono/stereo class than the first are decoded
  int32_t checkCrc = 0;     // frames that carry a CRC are checked
};

class sMpegFrameReader {
 public:
  static constexpr int32_t kCapacity = 16384;
  // A frame's header is read with at least kRefillBytes buffered behind it, more than any frame
  // needs; but the layer decoders follow what a damaged frame says, and a Layer II frame can
  // ask for 16-bit samples in every subband. Its reads stay inside this zeroed room.
  static constexpr int32_t kRefillBytes = 2048;
  static constexpr int32_t kLayer2MostBytes =
      6 + (30 * 2 * (4 + 2 + 18) + 12 * 30 * 2 * 3 * 16) / 8;
  static constexpr int32_t kRoom = kLayer2MostBytes - kRefillBytes + 8;
  // A free-format frame reaches the layer decoders as this bitrate index, with the kbps and
  // padding that make their length formulas give its measured length (index 0 means the end).
  static constexpr int32_t kFreeFormatIndex = 15;
  // Real files carry a few KiB of junk at most; a search through the whole of a file that is no
  // MPEG audio would only find false frames.
  static constexpr int64_t kSearchBytes = 65536;
  // Between frames the resync choice looks further, for damage, but not for ever.
  static constexpr int64_t kJunkBytes = 1 << 20;
  // The frames of one output block: three Layer I frames at most.
  static constexpr int kMostFramesPerBlock = 3;

  // Starts reading input from where it stands; nothing is buffered yet.
  void Open(sStream* input, const sMpegFrameChoices& choices = {});
  // Looks at the input itself: skips an ID3v2 tag by its declared size and checks that a usable
  // frame header follows; for random-access Layer III input it also averages the bitrate of
  // the first frames. Leaves the input at the first frame. 1 if usable, else 0.
  int ProbeInput(sMpegProbe* probe);
  // The probe of the resync choice: skips an ID3v2 tag or opens a RIFF/WAVE wrapper of MPEG
  // audio at its data, and leaves the search for the first frame to FindFrame. 0 for a WAVE
  // file of anything else.
  int ProbeContainer(sMpegProbe* probe);
  // After the first FindFrame of the resync choice: the probe's values from that frame, and the
  // mean bitrate of the frames buffered behind it.
  void DescribeFirstFrame(sMpegProbe* probe);

  // Parses the header of the next frame that matches the reference (taken from this frame when
  // first is set); the reader then stands behind the header and CRC. 0 at the end of the input,
  // with bitrateIndex 0, and 0 too where the part of the stream ends that the frames so far
  // belong to (partEnd says why; every later call returns 0 until ResumeAt or Restart).
  int FindFrame(int first);
  // Goes on from the frame whose header starts at this input position: one that ended a part,
  // in the buffer still, or (random-access input) anywhere. The next FindFrame(1) takes it.
  void ResumeAt(int64_t offset);
  // Drops what is buffered; the next FindFrame reads from the input's current position.
  void Restart();
  // Moves behind the frame just parsed, whatever its data said.
  void SkipFrame();
  // Starts the record of the frames of the next output block.
  void BeginBlock() { blockFrames = 0; }

  // The frame just parsed.
  int32_t Layer() const { return layer; }
  int32_t Version() const { return version; }
  int32_t Mode() const { return mode; }
  int32_t ModeExtension() const { return modeExtension; }
  int32_t CrcPresent() const { return crcPresent; }
  int32_t BitrateIndex() const { return bitrateIndex; }  // 0 when no frame was found
  int32_t RateIndex() const { return rateIndex; }
  int32_t Padding() const { return padding; }
  int32_t Kbps() const;
  int32_t RateHz() const;
  int32_t Channels() const { return mode == kModeSingleChannel ? 1 : 2; }
  int32_t FrameBytes() const;                                                   // header to header
  int32_t HeaderAt() const { return (inputBitPos >> 3) - 4 - 2 * crcPresent; }  // in the buffer
  int64_t InputOffset(int32_t at) const { return bufferStart + at; }  // of a byte of the buffer
  // The frame's bytes from its header on, as many as are buffered (bytes receives how many).
  const uint8_t* FrameData(int32_t* bytes) const;
  // The bit position in the input buffer, behind the header and CRC after FindFrame; the
  // layer decoders move it to the frame's end.
  int32_t BitPosition() const { return inputBitPos; }
  void SetBitPosition(int32_t bits) { inputBitPos = bits; }
  // Copies up to `bytes` bytes (a Layer III frame's main data) from the whole byte at the bit
  // position on, and moves behind them; the bytes copied, fewer where the buffer ends.
  int32_t TakeBytes(uint8_t* to, int32_t bytes);

  // The first frame's values, which every later frame of the part shares.
  int32_t RefLayer() const { return refLayer; }
  int32_t RefVersion() const { return refVersion; }
  int32_t RefRateIndex() const { return refRateIndex; }
  int32_t RefModeClass() const { return refModeClass; }  // joint stereo counts as stereo
  // Sample frames of one frame of the reference layer and version.
  int32_t SamplesPerFrame() const;

  // The bit reader the layer decoders read with: the input buffer, or their own data.
  uint32_t GetBits(int n) { return reader.GetBits(n); }
  uint32_t GetBit() { return reader.GetBit(); }
  void SkipBits(int n) { reader.Skip(n); }
  const sMpegBitReader& Reader() const { return reader; }
  void ReadFromInput() { reader = {inputBuffer, &inputBitPos}; }
  void ReadFrom(const uint8_t* data, int32_t* pos) { reader = {data, pos}; }

  sStream* Input() const { return input; }
  int32_t FreeBytes() const { return freeBytes; }  // a free-format frame's; 0 until measured
  int32_t CrcFrames() const { return crcFrames; }  // frames that carried a CRC and were checked
  int32_t CrcMismatches() const { return crcMismatches; }
  // The frames found since BeginBlock: how many, their channels, whether their CRC failed.
  int32_t BlockFrames() const { return blockFrames; }
  int32_t BlockChannels(int f) const { return blockChannels[f]; }
  bool BlockCrcFailed(int f) const { return blockCrcFailed[f] != 0; }

  // Why FindFrame last ended a part: a frame of another version, layer or sampling rate (that
  // the next header confirms), with SetTagParts a Xing/Info frame (a stream joined to this
  // one), or a frame past the part's frame count that starts a bit reservoir of its own (so,
  // the count of the part's tag is right and this is a joined stream without a tag).
  enum : int32_t { kPartGoesOn = 0, kPartEndsAtFormat, kPartEndsAtTag, kPartEndsAtCount };
  int32_t PartEnd() const { return partEnd; }
  int64_t PartEndOffset() const { return partEndOffset; }  // of the header that ended it
  const sMpegHeader& PartEndHeader() const { return partEndHeader; }
  void SetTagParts(bool on) { partTagFrames = on; }  // Layer III Xing/Info frames end a part
  // The part's frames found so far, and its frame count when its tag gives one (else -1).
  void CountPartFrames(int64_t found, int64_t limit) {
    partFrames = found;
    if (limit != kKeepLimit) partFrameLimit = limit;
  }
  static constexpr int64_t kKeepLimit = -2;
  // Once: whether frames of the same encoding were found behind the count (it was short).
  bool TakeCountShort() {
    const bool was = partCountShort;
    partCountShort = 0;
    return was;
  }

 private:
  friend struct sMpegFrameReaderTest;  // the layer tests set up a frame by hand

  sMpegBitReader reader;
  sStream* input = nullptr;
  uint8_t inputBuffer[kCapacity + kRoom] = {};
  int32_t refillThreshold = kRefillBytes;  // kCapacity for sequential input: fill it whole
  int32_t inputFilled = 0;
  int32_t inputDirty = 0;  // the buffer is zero from here on: only what was written is cleared
  int32_t inputBitPos = 0;
  int64_t bufferStart = 0;  // input position of inputBuffer[0]

  // The last parsed header.
  int32_t layer = 0;
  int32_t crcPresent = 0;
  int32_t bitrateIndex = 0;
  int32_t rateIndex = 0;
  int32_t padding = 0;
  int32_t mode = 0;
  int32_t modeExtension = 0;
  int32_t version = 0;

  int32_t refLayer = 0;
  int32_t refRateIndex = 0;
  int32_t refVersion = 0;
  int32_t refModeClass = 0;

  int32_t partEnd = kPartGoesOn;
  int64_t partEndOffset = 0;
  sMpegHeader partEndHeader = {};
  int32_t partTagFrames = 0;
  int64_t partFrames = 0;
  int64_t partFrameLimit = -1;
  int32_t partCountShort = 0;

  sMpegFrameChoices choices;
  int32_t freeBytes = 0;  // without padding
  int32_t freeKbps = 0;   // what Kbps() gives for kFreeFormatIndex
  int32_t crcFrames = 0;
  int32_t crcMismatches = 0;
  int32_t blockFrames = 0;
  int8_t blockChannels[kMostFramesPerBlock] = {};
  int8_t blockCrcFailed[kMostFramesPerBlock] = {};

  void RefillInput();
  int FindSync();
  // Buffers up to `bytes` bytes from inputBuffer[at] on (moving them to the front, so at
  // changes); returns how many are buffered there.
  int32_t Reach(int32_t& at, int32_t bytes);
  // Whether the frame parsed at `at` (its header's first byte) is followed by a header of the
  // same kind where its length says, or by the end of the input or a tag.
  bool Confirmed(int32_t& at, int32_t length);
  // Measures a free-format frame at `at` by the next header like it; 0 if none is near.
  int32_t MeasureFreeFormat(int32_t& at);
  void PresentFreeFormat();
  // Checks the CRC of the frame whose header starts at inputBuffer[at]; true if it fails.
  bool CrcFails(int32_t at);
  // Whether the frame at `at` ends the part (and so is not taken): sets partEnd.
  bool EndsPart(int32_t& at, bool sameFormat);
  void CheckCount(int32_t& at);
  int32_t confirmNext = 0;   // the resync choice after an open or a seek
  int32_t skippedBytes = 0;  // FindSync passed bytes that are no frame to reach this header
  int64_t searchEnd = 0;     // the resync choice gives up on a first frame that starts behind this
  int64_t syncLimit = 0;     // and on any frame behind this, in the current search
  int64_t skipTo = 0;        // an ID3v2 tag ends here, behind what is buffered
};

// Kilobits per second of a header, or 0 for free format and the forbidden index.
int32_t MpegKbps(int version, int layer, int bitrateIndex);

// A frame is unit x kbps / rate + padding slots (integer division first): slots of 4 bytes and
// a unit of 12000 for Layer I, bytes and 144000 for the others but MPEG-2 and 2.5 Layer III,
// whose frames of one granule have a unit of 72000.
inline int32_t MpegSlotBytes(int layer) { return layer == kMpegLayer1 ? 4 : 1; }
inline int32_t MpegSlotUnit(int version, int layer) {
  return layer == kMpegLayer1 ? 12000 : layer == kMpegLayer3 && version != kMpeg1 ? 72000 : 144000;
}
inline int32_t MpegFrameBytes(int version, int layer, int32_t kbps, int32_t rateHz,
                              int32_t padding) {
  return (int32_t(int64_t(MpegSlotUnit(version, layer)) * kbps / rateHz) + padding) *
         MpegSlotBytes(layer);
}

// Bytes of Layer III side information behind the header and CRC: 17 or 32 for MPEG-1, 9 or 17
// for MPEG-2 and 2.5, by the channels.
inline int32_t MpegSideInfoBytes(int version, int channels) {
  if (version == kMpeg1) return channels == 1 ? 17 : 32;
  return channels == 1 ? 9 : 17;
}

// The size of an ID3v2 tag at the start of these ten bytes, footer included, or 0 if there is
// none. The size is four 7-bit bytes; only version 4 has a footer.
int32_t MpegId3v2Size(const uint8_t* b);
