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
enum : int32_t { kModeStereo = 0, kModeJointStereo = 1, kModeDualChannel = 2, kModeSingleChannel = 3 };

// What ProbeInput learns from the start of a stream.
struct sMpegProbe {
  int32_t layer = 0;
  int32_t version = 0;
  int32_t rate = 0;  // Hz
  int32_t stereo = 0;
  int32_t bitrate = 0;  // bits per second; the mean of the first frames for Layer III
  int32_t dataStart = 0;  // bytes of tag in front of the first frame
};

class sMpegFrameReader {
 public:
  static constexpr int32_t kCapacity = 16384;
  // A frame's header is read with at least kRefillBytes buffered behind it, more than any frame
  // needs; but the layer decoders follow what a damaged frame says, and a Layer II frame can
  // ask for 16-bit samples in every subband. Its reads stay inside this zeroed room.
  static constexpr int32_t kRefillBytes = 2048;
  static constexpr int32_t kLayer2MostBytes = 6 + (30 * 2 * (4 + 2 + 18) + 12 * 30 * 2 * 3 * 16) / 8;
  static constexpr int32_t kRoom = kLayer2MostBytes - kRefillBytes + 8;

  // Starts reading input from where it stands; nothing is buffered yet.
  void Open(sStream* input);
  // Looks at the input itself: skips an ID3v2 tag by its declared size and checks that a usable
  // frame header follows; for random-access Layer III input it also averages the bitrate of
  // the first frames. Leaves the input at the first frame. 1 if usable, else 0.
  int ProbeInput(sMpegProbe* probe);

  // Parses the header of the next frame that matches the reference (taken from this frame when
  // first is set); the reader then stands behind the header and CRC. 0 at the end of the input,
  // with bitrateIndex 0.
  int FindFrame(int first);
  // Drops what is buffered; the next FindFrame reads from the input's current position.
  void Restart();

  // The frame just parsed.
  int32_t Kbps() const;
  int32_t RateHz() const;
  int32_t Channels() const { return mode == kModeSingleChannel ? 1 : 2; }

  uint32_t GetBits(int n) { return reader.GetBits(n); }
  uint32_t GetBit() { return reader.GetBit(); }
  void ReadFromInput() { reader = {inputBuffer, &inputBitPos}; }
  void ReadFrom(const uint8_t* data, int32_t* pos) { reader = {data, pos}; }

  sMpegBitReader reader;
  sStream* input = nullptr;
  uint8_t inputBuffer[kCapacity + kRoom] = {};
  int32_t capacity = kCapacity;
  int32_t refillThreshold = 2048;
  int32_t inputFilled = 0;
  int32_t inputDirty = 0;  // the buffer is zero from here on: only what was written is cleared
  int32_t inputBitPos = 0;

  // The last parsed header.
  int32_t layer = 0;
  int32_t crcPresent = 0;
  int32_t bitrateIndex = 0;
  int32_t rateIndex = 0;
  int32_t padding = 0;
  int32_t mode = 0;
  int32_t modeExtension = 0;
  int32_t version = 0;

  // The first frame's values, which every later frame must share.
  int32_t refLayer = 0;
  int32_t refRateIndex = 0;
  int32_t refVersion = 0;
  int32_t refModeClass = 0;  // joint stereo counts as stereo

 private:
  void RefillInput();
  int FindSync();
};

// Kilobits per second of a header, or 0 for free format and the forbidden index.
int32_t MpegKbps(int version, int layer, int bitrateIndex);
