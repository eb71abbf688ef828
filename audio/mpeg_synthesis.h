// mpeg_synthesis.h: the polyphase synthesis filter bank and PCM output of the MPEG decoder.
//
// Each output block is 36 time slots of 32 subband samples per channel. Per slot and channel
// the filter bank runs one fast DCT over the subbands, keeps the result as window rows of the
// last 16 slots and sums 16 windowed history values per output sample. With down-sampling by 2
// or 4 it synthesises only the lowest 16 or 8 subbands, with a smaller DCT and a decimated
// window, so the output comes out at half or a quarter of the rate at a fraction of the cost.
//
// Before the filter bank, in the subband domain, the block can be mixed through a 3 x 3 channel
// matrix (or plainly mixed down to mono), scaled by an output gain and shaped by 32 subband
// gains. Output is interleaved 16-bit PCM (truncated toward zero, or rounded to nearest, and
// clipped) or 32-bit floats without clipping, of the same scale (full scale +-32768) or in
// +-1.0 through a window scaled by 1/32768 (a power of two, so the samples are the same ones
// scaled exactly, short of underflow).
#pragma once

#include <cstdint>

#include "audio/mpeg_kernels.h"

constexpr int kMpegSlots = 36;  // time slots in one output block
constexpr int kMpegSubbands = 32;

// One block's subband samples: [channel][slot][subband].
using sMpegSubbands = float[2][kMpegSlots][kMpegSubbands];

class sMpegSynthesis {
 public:
  // The output format, fixed at open. channels: 0 as in the stream, 1 mono, 2 stereo, -2 two
  // channels that both carry the mono mix. downsample 0..2. bytesPerSample 2 or 4.
  // rounded: 16-bit samples are rounded to nearest instead of truncated toward zero.
  // unitFloats: float samples in +-1.0 instead of +-32768 (16-bit output ignores it).
  void Configure(int channels, int downsample, int bytesPerSample, bool rounded = false,
                 bool unitFloats = false);

  // Settles the channels for a stream of streamChannels (1 or 2) and starts from silence with
  // the matrix, the gain and the subband gains switched off. switching: the stream's frames
  // may change between one channel and two (see Synthesize).
  void InitSynthesis(int streamChannels, bool switching = false);
  void ResetSynthesis();  // clears the history only

  // Filters the block and writes its PCM to destination (null: nothing is written, but the
  // history still advances). When switching, coded gives the channels of each of the block's
  // `frames` frames (equal shares of its slots): each channel has a filter bank of its own, as
  // in a decoder that decodes every frame in the channels it codes; the second one runs only
  // on two-channel frames, keeping its memory through the others (silence until it first
  // enters); the output is formed behind them, frame by frame (a one-channel frame feeds both
  // sides of stereo output).
  void Synthesize(uint8_t* destination, const sMpegSubbands& subbands,
                  const int8_t* coded = nullptr, int frames = 1);

  void SetGain(const float* gain);         // null: 1.0
  void SetMixMatrix(const float* matrix);  // nine floats; null or the neutral matrix: off
  void SetBandGains(const float* gains);   // 32 floats; null or all 1.0: off

  int OutChannels() const { return outChannels; }
  int Downsample() const { return downsample; }
  int Bands() const { return kMpegSubbands >> downsample; }
  int BlockBytes() const { return bytesPerSample * outChannels * kMpegSlots * Bands(); }

 private:
  // The mixing, gain and subband gains of one slot's samples (l, r) into left and right.
  void ShapeSlot(const float* l, const float* r, float* left, float* right) const;
  // The block's output samples of channels s and u ([slot][sample]) in the output format.
  void WriteBlock(uint8_t* destination, const float (*s)[kMpegSubbands],
                  const float (*u)[kMpegSubbands]) const;
  void SynthesizeSwitching(uint8_t* destination, const sMpegSubbands& subbands, const int8_t* coded,
                           int frames);
  void BuildOwnBanks();
  void HistoryToFront();
  // Writes one slot's output samples (left, right; right unused in one-channel output).
  void WriteSlot(uint8_t* destination, const float* left, const float* right) const;

  // The window rows of the 15 slots before the block that the next block still reads, followed
  // by room for the block's own 36, at historyAt of each channel; each block moves the place on
  // by its 36 slots, and only when the room of four blocks is used up do the last 15 rows go
  // back to the front.
  static constexpr int kHistoryKept = 15;
  static constexpr int kHistoryRows = kHistoryKept + 4 * kMpegSlots;
  alignas(32) sSynthesisRows history[2][kHistoryRows] = {};
  int32_t historyAt[2] = {};
  int32_t mixDown = 0;
  int32_t duplicate = 0;
  int32_t outChannels = 0;
  int32_t downsample = 0;
  int32_t matrixOn = 0;
  int32_t streamChannels = 2;
  int32_t synthChannels = 2;
  int32_t bytesPerSample = 2;
  int32_t rounding = 0;
  int32_t unitScale = 0;                // float output through the window scaled to +-1.0
  const float (*window)[32] = nullptr;  // the bands' window at the output's scale (Configure)
  int32_t switching = 0;
  int32_t monoInBoth = 0;  // two channels that both carry the mono mix
  // Switching frames mixed to one bank: the last slots of both channels, until the first
  // switch gives each channel a bank of its own (ownBanks).
  int32_t ownBanks = 0;
  float lastSlots[2][kHistoryKept][kMpegSubbands] = {};
  float matrix[9] = {};  // rows: left, right, mono out; columns: left, right, mono in
  float bandGains[32] = {};
  int32_t bandGainsOn = 0;
  float gain = 1.0f;
};

// The synthesis window of N = 32, 16 or 8 bands at tap n (0 <= n < 16 N), sign included, in
// 16-bit sample units: the standard's window taken at every 32 / N-th tap. For tests.
double MpegSynthesisWindow(int bands, int n);
