// mpeg_layer3_reconstruct.cpp: from a granule's Huffman-decoded spectrum to subband samples:
// requantisation, joint stereo, alias reduction, the line equaliser and the hybrid filter bank.
#include <algorithm>

#include "audio/mpeg_imdct.h"
#include "audio/mpeg_kernels.h"
#include "audio/mpeg_layer3.h"

namespace {

const int32_t kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
const int32_t kNoPretab[22] = {};

// isPos of a line outside the intensity region, or of a band whose position is the one that
// means none (7 in MPEG-1, the largest value its scale factor can hold in MPEG-2/2.5).
constexpr int32_t kNoIntensity = -1;

}  // namespace

void sLayer3Decoder::RequantizeGranule(const sGranuleInfo& gi, int channel) {
  const sLayer3Tables& t = InitLayer3Tables();
  const float a = t.globalGainTable[gi.globalGain];
  const int s = gi.scalefacScale;
  const int32_t* sf = scalefactors[channel];
  float* x = spectrum[channel];
  const int end = nonzeroLines[channel];  // zeros from here up stay zero

  const int longCount = gi.blockType != kBlockShort ? 22
                        : gi.mixedBlock             ? (version == kMpeg1 ? 8 : 6)
                                                    : 0;
  int k = 0;
  float factors[22];
  int bands = 0;
  const int16_t* edges = longBands;
  const int32_t* pretab = gi.preflag ? kPretab : kNoPretab;
  for (; bands < longCount && edges[bands] < end; bands++, k++)
    factors[bands] = a * t.halfPowerTable[(sf[k] + pretab[bands]) << s];
  if (bands > 0) MpegKernels().scaleBands(x, longBands, lineBands, factors, bands);
  if (bands < longCount) return;  // the rest is zeros
  if (gi.blockType != kBlockShort) return;
  float window[3];
  for (int w = 0; w < 3; w++) window[w] = a * t.halfPowerTable[gi.subblockGain[w]];
  for (int band = gi.mixedBlock ? 3 : 0; band < 13; band++)
    for (int w = 0; w < 3; w++, k++) {
      if (shortBands[band] >= end) return;
      const float factor = window[w] * t.halfPowerTable[sf[k] << s];
      for (int i = shortBands[band] + w; i < shortBands[band + 1]; i += 3) x[i] *= factor;
    }
}

void sLayer3Decoder::ProcessStereo(const sGranuleInfo& gi, int modeExtension) {
  if (modeExtension == 0) return;
  const sLayer3Tables& t = InitLayer3Tables();
  // Above both channels' data both stay zero; below it, either may now hold data.
  const int lines = std::min(576 >> downsample, std::max(nonzeroLines[0], nonzeroLines[1]));
  nonzeroLines[0] = nonzeroLines[1] = lines;
  float* left = spectrum[0];
  float* right = spectrum[1];
  const bool midSide = modeExtension & 2;
  if (!(modeExtension & 1)) {
    for (int i = 0; i < lines; i++) {
      const float l = left[i], r = right[i];
      left[i] = (l + r) * t.msScale;
      right[i] = (l - r) * t.msScale;
    }
    return;
  }

  // Intensity stereo: above the right channel's last non-zero line, the right channel carries
  // only a position per band, and both channels are the left one scaled by its factors.
  std::fill(isPos, isPos + 576, kNoIntensity);
  const int32_t* sf = scalefactors[1];
  const auto Position = [&](int k) {
    const bool none = version == kMpeg1 ? sf[k] == 7 : sf[k] == isLimits[k];
    return none ? kNoIntensity : sf[k];
  };
  // The top band (21 long, 12 short) sends no position: it takes the band below's, but when
  // that band lies under the region its scale factor is no position, and the top band alone
  // is coded as position 0 (MPEG-2/2.5) or not at all (MPEG-1).
  const int32_t unsent = version == kMpeg1 ? kNoIntensity : 0;
  const int16_t* s = shortBands;
  const int16_t* l = longBands;
  int longCount = 22;
  if (gi.blockType == kBlockShort) {
    const int first = gi.mixedBlock ? 3 : 0;
    const int offset = gi.mixedBlock ? (version == kMpeg1 ? 1 : 3) : 0;
    longCount = gi.mixedBlock ? (version == kMpeg1 ? 8 : 6) : 0;
    for (int w = 0; w < 3; w++) {
      int line = s[13] - 3 + w;
      while (line >= s[first] && right[line] == 0.0f) line -= 3;
      int band = first;
      while (band < 13 && s[band] <= line) band++;
      if (band > 3) longCount = 0;  // the short part reaches into the long part's bands
      const int start = band;
      for (; band < 13; band++) {
        const int32_t pos = band < 12    ? Position(3 * band + w - offset)
                            : start < 12 ? Position(3 * 11 + w - offset)
                                         : unsent;
        for (int i = s[band] + w; i < s[band + 1]; i += 3) isPos[i] = pos;
      }
    }
  }
  if (longCount > 0) {
    int line = l[longCount] - 1;
    while (line >= 0 && right[line] == 0.0f) line--;
    int band = 0;
    while (band < longCount && l[band] <= line) band++;
    const int start = band;
    for (; band < longCount; band++) {
      const int32_t pos = band < 21 ? Position(band) : start < 21 ? Position(20) : unsent;
      for (int i = l[band]; i < l[band + 1]; i++) isPos[i] = pos;
    }
  }

  const float(*factors)[2] =
      version == kMpeg1 ? t.mpeg1Intensity : t.lsfIntensity[gi.intensityScale & 1];
  for (int i = 0; i < lines; i++) {
    const float lv = left[i], rv = right[i];
    if (isPos[i] != kNoIntensity) {
      left[i] = lv * factors[isPos[i]][0];
      right[i] = lv * factors[isPos[i]][1];
    } else if (midSide) {
      left[i] = (lv + rv) * t.msScale;
      right[i] = (lv - rv) * t.msScale;
    }
  }
}

void sLayer3Decoder::HybridFilter(int channel, const sGranuleInfo& gi, int firstSlot,
                                  sMpegSubbands& subbands) {
  const sLayer3Tables& t = InitLayer3Tables();
  const int n = 32 >> downsample;
  float* x = spectrum[channel];
  const int mixedWidth = std::min(shortBands[3] / 18, n);  // subbands of a mixed block's long part
  const int longPart = gi.blockType != kBlockShort ? n : gi.mixedBlock ? mixedWidth : 0;
  // Lines from here up are zero; every stage below skips them.
  int lines = std::min(nonzeroLines[channel], 18 * n);
  nonzeroLines[channel] = 576;

  // Alias reduction, only where one side of a boundary holds data; the butterflies reach eight
  // lines above the last boundary.
  const sMpegKernels& kernels = MpegKernels();
  const int aliased = std::min(longPart, (lines + 8 + 17) / 18);  // boundaries below this subband
  if (aliased > 1) {
    kernels.antialias(x, 1, aliased, t.antialiasCs, t.antialiasCa);
    lines = std::max(lines, 18 * (aliased - 1) + 8);
  }

  if (lineGainsOn) {
    // Long lines take their own gain; a short line holds one frequency of the three windows
    // (line 3f + w) and takes the mean gain of lines 3f .. 3f + 2.
    for (int i = 0; i < 18 * longPart; i++) x[i] *= lineGains[i];
    for (int i = 18 * longPart; i < 18 * n; i++) x[i] *= shortLineGains[i / 3];
  }

  // The window of each subband: the long part of a mixed block takes the normal window, also
  // when the mixed flag comes with a start or stop block. Only the first group of four can mix
  // windows; from the second on all take the same.
  const auto windowOf = [&](int sb) {
    if (sb >= longPart) return int(kBlockShort);
    return (gi.mixedBlock && sb < mixedWidth) || gi.blockType == kBlockShort ? int(kBlockNormal)
                                                                             : gi.blockType;
  };
  float(*ov)[32] = overlap[channel];
  float(*out)[32] = subbands[channel] + firstSlot;
  const int active = std::min(n, (lines + 71) / 72 * 4);  // groups of four with data
  int sb = 0;
  if (gi.mixedBlock && active > 0) {
    const int type = windowOf(0);
    if (windowOf(1) != type || windowOf(2) != type || windowOf(3) != type) {
      for (int k = 0; k < 4; k++) FilterSubband(channel, k, windowOf(k), firstSlot, subbands);
    } else {
      kernels.hybrid(x, ov, out, 0, 4, type);
    }
    sb = 4;
  }
  if (sb < active) kernels.hybrid(x, ov, out, sb, active - sb, windowOf(sb));
  // Nothing new in the rest: the output is what the last granule left, if anything.
  const sFloat4 inversion = {1, -1, 1, -1};
  for (sb = active; sb < n; sb += 4)
    for (int slot = 0; slot < 18; slot++) {
      const sFloat4 past = Load4(ov[slot] + sb);
      Store4(out[slot] + sb, (slot & 1) ? past * inversion : past);
      Store4(ov[slot] + sb, sFloat4{});
    }
}

void sLayer3Decoder::FilterSubband(int channel, int sb, int window, int firstSlot,
                                   sMpegSubbands& subbands) {
  const float* lines = spectrum[channel] + 18 * sb;
  float past[18], out[18];
  for (int t = 0; t < 18; t++) past[t] = overlap[channel][t][sb];
  if (window == kBlockShort)
    ImdctShort(lines, past, out);
  else
    ImdctLong(lines, past, out, window);
  for (int t = 0; t < 18; t++) {
    overlap[channel][t][sb] = past[t];
    subbands[channel][firstSlot + t][sb] = (sb & t & 1) ? -out[t] : out[t];
  }
}

void sLayer3Decoder::SetLineGains(const float* gains) {
  bool neutral = true;
  for (int i = 0; gains && i < 576; i++) neutral = neutral && gains[i] == 1.0f;
  if (!gains || neutral) {
    lineGainsOn = 0;
    return;
  }
  const int group = 1 << downsample;
  for (int i = 0; i < 576 / group; i++) {
    float sum = 0;
    for (int k = 0; k < group; k++) sum += gains[i * group + k];
    lineGains[i] = sum / group;
  }
  for (int j = 0; j < 192 >> downsample; j++)
    shortLineGains[j] = (lineGains[3 * j] + lineGains[3 * j + 1] + lineGains[3 * j + 2]) / 3;
  lineGainsOn = 1;
}
