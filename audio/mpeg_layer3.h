// mpeg_layer3.h: the Layer III decoder: side information, bit reservoir, scale factors and
// Huffman data (mpeg_layer3_bitstream.cpp), then requantisation, joint stereo, alias reduction,
// the 576-line equaliser and the hybrid filter bank (mpeg_layer3_reconstruct.cpp). One output
// block is one MPEG-1 frame of two granules or two MPEG-2/2.5 frames of one granule each.
#pragma once

#include <cstdint>

#include "audio/mpeg_frame.h"
#include "audio/mpeg_synthesis.h"

// The side information of one granule and channel.
struct sGranuleInfo {
  int32_t granule;
  int32_t channel;
  int32_t blockType;  // 0 without window switching, else 1 start, 2 short, 3 stop
  int32_t mixedBlock;
  int32_t part2Start;  // bit offset of the scale factors in the reservoir
  int32_t tableSelect[3];
  int32_t count1Table;  // 32 or 33
  int32_t region1Start;
  int32_t region2Start;
  int32_t bigValueLines;
  int32_t lineCount;
  int32_t part23End;
  int32_t subblockGain[3];  // times 4
  int32_t preflag;
  int32_t scalefacScale;
  int32_t globalGain;
  int32_t scalefacCompress;
  int32_t scfsi[4];
  int32_t intensityScale;  // 0 or 1 for the MPEG-2/2.5 intensity-stereo right channel, else 2
};

// Input bytes per output block, for seeking: block k starts near byte
// (k * slotsPerBlock + k * slotRemainder / rateHz) * slotBytes of the stream.
struct sMpegSeekPlan {
  int32_t slotBytes = 1;
  int32_t slotsPerBlock = 0;
  int32_t slotRemainder = 0;
  int32_t rateHz = 1;
  int32_t preRollBlocks = 1;  // blocks to decode ahead of a seek target
};

class sLayer3Decoder {
 public:
  // At open: the seek plan for bitrate (0 leaves it alone), the reorder tables of the stream's
  // version and rate, and cleared reservoir, overlap and line gains.
  void SetupLayer3(const sMpegFrameReader& frames, int32_t bitrate, int downsample,
                   sMpegSeekPlan* plan);
  // Decodes the frames of one block; at the end of the input, the flushed overlap.
  void DecodeLayer3(sMpegFrameReader& frames, sMpegSubbands& subbands);
  // For a seek that starts d blocks short of the pre-roll: fills the reservoir from the frames
  // of the blocks before the one decoded ahead of the target.
  void PrimeReservoir(sMpegFrameReader& frames, int d, int preRollBlocks);
  void ClearOverlap();
  void SetLineGains(const float* gains);  // 576 floats; null or all 1.0: off

  // The steps of a granule, in the order DecodeLayer3 runs them.
  // Reads a frame's side information into records and puts its main data into the reservoir.
  // With records null the side information is skipped unread and only the main data is taken:
  // the reservoir priming before a seek, which decodes nothing. Returns 0 when
  // main_data_begin reaches back past the main data the reservoir really holds (the first
  // frames of a cut stream, or after a seek): such a frame is decoded as silence.
  int ReadLayer3Frame(sMpegFrameReader& frames, sGranuleInfo (*records)[2]);
  void ReadScalefactors(sMpegFrameReader& frames, const sGranuleInfo& info, int channel);
  void DecodeHuffman(const sGranuleInfo& info, int channel);
  void RequantizeGranule(const sGranuleInfo& info, int channel);
  void ProcessStereo(const sGranuleInfo& right, int modeExtension);
  void HybridFilter(int channel, const sGranuleInfo& info, int firstSlot, sMpegSubbands& subbands);
  // One subband through its IMDCT, for the groups of four whose windows differ.
  void FilterSubband(int channel, int sb, int window, int firstSlot, sMpegSubbands& subbands);

  // The main data room: main_data_begin reaches back up to 511 bytes and a frame carries at
  // most 1441; the Huffman stage may read up to about 3300 bytes into it with garbage side
  // information, and the bit readers look 8 bytes ahead.
  static constexpr int kReservoirBytes = 4096;

  int32_t reorder[3][576] = {};  // long (identity), short, mixed
  float lineGains[576] = {};
  float shortLineGains[192] = {};
  int32_t lineGainsOn = 0;
  float overlap[2][18][32] = {};  // [channel][sample][subband]: four subbands side by side
  uint8_t reservoir[kReservoirBytes + 8] = {};
  int32_t reservoirBitPos = 0;
  int32_t reservoirFill = 0;
  int32_t reservoirValid = 0;  // bytes at the end of the fill that came from real frames
  int32_t isPos[576] = {};
  int32_t scalefactors[2][39] = {};
  int32_t isLimits[39] = {};  // MPEG-2/2.5: the right channel's largest value per scale factor
  float spectrum[2][576] = {};
  // Per channel: lines from here up are zero in the spectrum, as the Huffman stage found (576
  // when nothing is known), so that the stereo and hybrid stages skip them; HybridFilter uses
  // the value up and puts back 576.
  int32_t nonzeroLines[2] = {576, 576};
  sGranuleInfo granules[2][2] = {};  // [granule][channel]

  // The stream's format, fixed at set-up.
  int32_t version = 0;
  int32_t channels = 2;
  int32_t downsample = 0;
  const int16_t* longBands = nullptr;
  const int16_t* shortBands = nullptr;
  int32_t lineBands[576] = {};  // the long-block band of each line
};

// Process-wide tables, built once and shared by every decoder.
struct sLayer3Tables {
  const float* powerTable;       // i^(4/3): kMpegPowerTable
  float signedPower[32];         // sign(i) |i|^(4/3) for i = -16..15, at i + 16
  float globalGainTable[256];    // 2^((g - 210) / 4)
  float halfPowerTable[65];      // 2^(-i / 2)
  float lsfIntensity[2][32][2];  // MPEG-2/2.5 (left, right) by intensity scale and position
  float mpeg1Intensity[32][2];
  float antialias[8][2];  // (cs, ca)
  float antialiasCs[8];   // the same apart, for vectors
  float antialiasCa[8];
  float msScale;
  // At v * 16 + s, for a count1 quadruple v (bits v, w, x, y from the top) and the four bits s
  // behind its code: the four values with the signs that s gives to those that are not 0, in
  // order.
  float quadValues[16 * 16][4];
};
const sLayer3Tables& InitLayer3Tables();
