// mpeg_layer3_bitstream.cpp: the bitstream side of Layer III: the per-block driver, side
// information, the bit reservoir, scale factors and Huffman data.
#include <algorithm>
#include <cstring>

#include "audio/mpeg_bits.h"
#include "audio/mpeg_huffman.h"
#include "audio/mpeg_imdct.h"
#include "audio/mpeg_layer3.h"
#include "audio/mpeg_tables.h"

namespace {

const int32_t kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
const int32_t kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};

// Scale factors in each of the four slen groups, cumulative, by row and block kind (long,
// short, mixed). Rows 0..5 are MPEG-2/2.5, row 6 MPEG-1.
const int32_t kGroupBounds[7][3][5] = {
    {{0, 6, 11, 16, 21}, {0, 9, 18, 27, 36}, {0, 6, 15, 24, 33}},
    {{0, 6, 11, 18, 21}, {0, 9, 18, 30, 36}, {0, 6, 15, 27, 33}},
    {{0, 11, 21, 21, 21}, {0, 18, 36, 36, 36}, {0, 15, 33, 33, 33}},
    {{0, 7, 14, 21, 21}, {0, 12, 24, 36, 36}, {0, 6, 21, 33, 33}},
    {{0, 6, 12, 18, 21}, {0, 12, 21, 30, 36}, {0, 6, 18, 27, 33}},
    {{0, 8, 16, 21, 21}, {0, 15, 27, 36, 36}, {0, 6, 24, 33, 33}},
    {{0, 6, 11, 16, 21}, {0, 9, 18, 24, 36}, {0, 8, 17, 23, 35}},
};

enum : int { kLongKind, kShortKind, kMixedKind };

}  // namespace

void sLayer3Decoder::SetupLayer3(const sMpegFrameReader& frames, int32_t bitrate, int downsampleBy,
                                 sMpegSeekPlan* plan) {
  InitLayer3Tables();
  MpegHuffmanInit();
  version = frames.RefVersion();
  channels = frames.RefModeClass() == kModeSingleChannel ? 1 : 2;
  downsample = downsampleBy;
  const int table = 3 * version + frames.RefRateIndex();
  longBands = kMpegLongBands[table];
  shortBands = kMpegShortBands[table];
  for (int band = 0; band < 22; band++)
    std::fill(lineBands + longBands[band], lineBands + longBands[band + 1], band);
  if (bitrate != 0) {
    const int32_t rate = kMpegBaseRates[frames.RefRateIndex()] >> version;
    plan->slotBytes = 1;
    plan->rateHz = rate;
    plan->slotsPerBlock = int32_t(144LL * bitrate / rate);
    plan->slotRemainder = int32_t(144LL * bitrate % rate);
    // Enough blocks ahead that main_data_begin (at most 511 or 255 bytes back) finds its bytes.
    const int32_t reach = version == kMpeg1 ? 510 : 254;
    const int32_t mainBytes = std::max(1, plan->slotsPerBlock - 38);
    plan->preRollBlocks = reach / mainBytes + 4;
  }
  const int16_t* s = shortBands;
  for (int n = 0; n < 576; n++) reorder[0][n] = n;
  for (int i = 0; i < 13; i++) {
    const int start = s[i], width = (s[i + 1] - s[i]) / 3;
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < width; k++) {
        const int n = start + width * j + k;
        reorder[1][n] = start + j + 3 * k;
        reorder[2][n] = i < 3 ? n : start + j + 3 * k;
      }
  }
  reservoirFill = 0;
  reservoirValid = 0;
  ClearOverlap();
  lineGainsOn = 0;
}

void sLayer3Decoder::ClearOverlap() { std::memset(overlap, 0, sizeof overlap); }

void sLayer3Decoder::DecodeLayer3(sMpegFrameReader& frames, sMpegSubbands& subbands) {
  const int framesPerBlock = version == kMpeg1 ? 1 : 2;
  const int granulesPerFrame = version == kMpeg1 ? 2 : 1;
  for (int f = 0; f < framesPerBlock; f++) {
    if (f == 1) frames.FindFrame(0);
    if (frames.BitrateIndex() == 0) {
      // No further frame: what the overlap holds is the stream's last output.
      for (int g = f; g < 2; g++)
        for (int c = 0; c < 2; c++)
          for (int sb = 0; sb < 32; sb++)
            for (int t = 0; t < 18; t++) {
              const float v = overlap[c][t][sb];
              subbands[c][18 * g + t][sb] = (t & sb & 1) ? -v : v;
              overlap[c][t][sb] = 0;
            }
      return;
    }
    const bool complete = ReadLayer3Frame(frames, granules);
    const int nch = frames.Channels();
    for (int g = 0; g < granulesPerFrame; g++) {
      if (!complete) {
        // Its data went with the part of the stream before the start: silence, through which
        // the filter state fades as after any silent granule.
        std::memset(spectrum, 0, sizeof spectrum);
        nonzeroLines[0] = nonzeroLines[1] = 0;
        for (int c = 0; c < nch; c++) HybridFilter(c, granules[g][c], 18 * (f + g), subbands);
        continue;
      }
      for (int c = 0; c < nch; c++) {
        ReadScalefactors(frames, granules[g][c], c);
        DecodeHuffman(granules[g][c], c);
        RequantizeGranule(granules[g][c], c);
      }
      if (frames.Mode() == kModeJointStereo) ProcessStereo(granules[g][1], frames.ModeExtension());
      for (int c = 0; c < nch; c++) HybridFilter(c, granules[g][c], 18 * (f + g), subbands);
    }
  }
}

int sLayer3Decoder::ReadLayer3Frame(sMpegFrameReader& frames, sGranuleInfo (*records)[2]) {
  const bool mpeg1 = version == kMpeg1;
  const int nch = frames.Channels();
  const int32_t mainDataBegin = frames.GetBits(mpeg1 ? 9 : 8);
  frames.SkipBits(mpeg1 ? (nch == 1 ? 5 : 3) : (nch == 1 ? 1 : 2));

  if (records) {
    // The side information through the bit register, a shift a field: it may read 8 bytes
    // ahead, which the frame reader's buffer has room for behind any frame.
    sMpegBitRegister in(frames.Reader().data, *frames.Reader().pos);
    const int ngr = mpeg1 ? 2 : 1;
    for (int g = 0; g < 2; g++)
      for (int c = 0; c < 2; c++) {
        records[g][c].granule = g;
        records[g][c].channel = c;
        std::fill(records[g][c].scfsi, records[g][c].scfsi + 4, 0);
      }
    if (mpeg1)
      for (int c = 0; c < nch; c++)
        for (int band = 0; band < 4; band++) records[1][c].scfsi[band] = in.Get(1);
    const bool intensity = frames.Mode() == kModeJointStereo && (frames.ModeExtension() & 1);
    int32_t part2 = 0;
    for (int g = 0; g < ngr; g++)
      for (int c = 0; c < nch; c++) {
        sGranuleInfo& gi = records[g][c];
        in.Refill();  // 56 bits: all up to the window switching flag, and the rest after it
        gi.part2Start = part2;
        part2 += in.Get(12);
        gi.part23End = part2;
        gi.bigValueLines = std::min<int32_t>(2 * in.Get(9), 576);
        gi.lineCount = 576;
        gi.globalGain = in.Get(8);
        gi.intensityScale = 2;
        if (mpeg1) {
          gi.scalefacCompress = in.Get(4);
        } else if (c == 1 && intensity) {
          gi.scalefacCompress = in.Get(8);
          gi.intensityScale = in.Get(1);
        } else {
          gi.scalefacCompress = in.Get(9);
        }
        const bool switched = in.Get(1);
        in.Refill();
        if (switched) {  // window switching
          gi.blockType = in.Get(2);
          gi.mixedBlock = in.Get(1);
          gi.tableSelect[0] = in.Get(5);
          gi.tableSelect[1] = in.Get(5);
          gi.tableSelect[2] = 0;
          for (int w = 0; w < 3; w++) gi.subblockGain[w] = 4 * in.Get(3);
          gi.region1Start = gi.blockType == kBlockShort ? shortBands[3] : longBands[8];
          gi.region2Start = 576;
        } else {
          gi.blockType = 0;
          gi.mixedBlock = 0;
          for (int r = 0; r < 3; r++) gi.tableSelect[r] = in.Get(5);
          std::fill(gi.subblockGain, gi.subblockGain + 3, 0);
          const int region0 = in.Get(4);
          const int region1 = in.Get(3);
          // The counts can point past the last band boundary; it ends the spectrum anyway.
          gi.region1Start = longBands[std::min(region0 + 1, 22)];
          gi.region2Start = longBands[std::min(region0 + region1 + 2, 22)];
        }
        gi.region1Start = std::min(gi.region1Start, gi.bigValueLines);
        gi.region2Start = std::min(gi.region2Start, gi.bigValueLines);
        gi.preflag = mpeg1 ? int32_t(in.Get(1)) : gi.scalefacCompress >= 500;
        gi.scalefacScale = in.Get(1);
        gi.count1Table = 32 + in.Get(1);
      }
    if (mpeg1)
      for (int c = 0; c < nch; c++)
        if (records[1][c].blockType == kBlockShort)
          std::fill(records[1][c].scfsi, records[1][c].scfsi + 4, 0);
    *frames.Reader().pos = in.Position();
  } else {
    frames.SkipBits(8 * MpegSideInfoBytes(version, nch) - (mpeg1 ? 9 : 8) -
                    (mpeg1 ? (nch == 1 ? 5 : 3) : nch));
  }

  // The frame's main data goes behind the main_data_begin bytes that it reaches back to. Bytes
  // the reservoir does not hold (the first frames, or after a seek) are what it happens to hold.
  const int32_t frameBytes = frames.FrameBytes();
  const int32_t sideBytes = MpegSideInfoBytes(version, nch);
  int32_t mainBytes = frameBytes - 4 - 2 * frames.CrcPresent() - sideBytes;
  mainBytes = std::max(0, std::min(mainBytes, kReservoirBytes - mainDataBegin));
  const bool complete = mainDataBegin <= reservoirValid;
  if (reservoirFill < mainDataBegin) reservoirFill = mainDataBegin;
  std::memmove(reservoir, reservoir + reservoirFill - mainDataBegin, mainDataBegin);
  mainBytes = frames.TakeBytes(reservoir + mainDataBegin, mainBytes);
  reservoirFill = mainDataBegin + mainBytes;
  reservoirValid = std::min(reservoirValid, mainDataBegin) + mainBytes;
  reservoirBitPos = 0;
  frames.ReadFrom(reservoir, &reservoirBitPos);
  return complete;
}

void sLayer3Decoder::ReadScalefactors(sMpegFrameReader& frames, const sGranuleInfo& gi,
                                      int channel) {
  reservoirBitPos = gi.part2Start;
  int32_t slen[4];
  int row;
  const int32_t c = gi.scalefacCompress;
  if (version == kMpeg1) {
    slen[0] = slen[1] = kSlen1[c];
    slen[2] = slen[3] = kSlen2[c];
    row = 6;
  } else if (gi.intensityScale != 2) {  // the intensity-stereo right channel
    if (c < 180) {
      slen[0] = c / 36, slen[1] = (c % 36) / 6, slen[2] = c % 6, slen[3] = 0, row = 3;
    } else if (c < 244) {
      const int e = c - 180;
      slen[0] = e / 16, slen[1] = (e % 16) / 4, slen[2] = e % 4, slen[3] = 0, row = 4;
    } else {
      const int e = c - 244;
      slen[0] = e / 3, slen[1] = e % 3, slen[2] = 0, slen[3] = 0, row = 5;
    }
  } else if (c < 400) {
    slen[0] = (c / 16) / 5, slen[1] = (c / 16) % 5, slen[2] = (c % 16) / 4, slen[3] = c % 4,
    row = 0;
  } else if (c < 500) {
    const int e = c - 400;
    slen[0] = (e / 4) / 5, slen[1] = (e / 4) % 5, slen[2] = e % 4, slen[3] = 0, row = 1;
  } else {
    const int e = c - 500;
    slen[0] = e / 3, slen[1] = e % 3, slen[2] = 0, slen[3] = 0, row = 2;
  }
  const int kind = gi.blockType != kBlockShort ? kLongKind
                   : gi.mixedBlock             ? kMixedKind
                                               : kShortKind;
  const int32_t* bounds = kGroupBounds[row][kind];
  int32_t* sf = scalefactors[channel];
  // At most 5 bits a value: the register reads them with a shift each.
  sMpegBitRegister in(reservoir, reservoirBitPos);
  for (int i = 0; i < 4; i++) {
    if (gi.scfsi[i]) continue;  // kept from granule 0
    if (slen[i] == 0) {
      std::fill(sf + bounds[i], sf + bounds[i + 1], 0);
      continue;
    }
    for (int k = bounds[i]; k < bounds[i + 1]; k++) {
      if (in.count < 8) in.Refill();
      sf[k] = int32_t(in.Get(slen[i]));
    }
  }
  reservoirBitPos = in.Position();
  std::fill(sf + bounds[4], sf + bounds[4] + 3, 0);
  if (gi.intensityScale != 2) {
    // The largest value a position can take is no position: those bands are not intensity coded.
    for (int i = 0; i < 4; i++)
      std::fill(isLimits + bounds[i], isLimits + bounds[i + 1], (1 << slen[i]) - 1);
    std::fill(isLimits + bounds[4], isLimits + bounds[4] + 3, 0);
  }
}

void sLayer3Decoder::DecodeHuffman(const sGranuleInfo& gi, int channel) {
  // Short blocks come out with their windows interleaved; long blocks in order.
  const int32_t* order = gi.blockType != kBlockShort ? nullptr : reorder[gi.mixedBlock ? 2 : 1];
  float* x = spectrum[channel];
  sMpegBitRegister in(reservoir, reservoirBitPos);
  const int32_t regionEnds[3] = {gi.region1Start, gi.region2Start, gi.bigValueLines};
  int i = 0;
  for (int region = 0; region < 3; region++)
    i = MpegHuffmanPairs(in, gi.tableSelect[region], order, x, i, regionEnds[region]);
  i = MpegHuffmanQuadruples(in, gi.count1Table, gi.part23End, order, x, i);
  reservoirBitPos = in.Position();

  // The lines that hold data, in reordered places: a short block's decoded lines fill whole
  // bands of interleaved windows.
  int end = i;
  if (order) {
    int band = 0;
    while (shortBands[band + 1] < i) band++;
    end = i == 0 ? 0 : shortBands[band + 1];
  }
  nonzeroLines[channel] = end;
  if (order) {
    for (; i < 576; i++) x[order[i]] = 0;
  } else {
    std::fill(x + i, x + 576, 0.0f);
  }
}

void sLayer3Decoder::PrimeReservoir(sMpegFrameReader& frames, int d, int preRollBlocks) {
  ClearOverlap();
  reservoirFill = 0;
  reservoirValid = 0;
  const int framesPerBlock = version == kMpeg1 ? 1 : 2;
  for (int block = d; block < preRollBlocks - 1; block++)
    for (int f = 0; f < framesPerBlock; f++) {
      if (!frames.FindFrame(0)) return;
      ReadLayer3Frame(frames, nullptr);
    }
}
