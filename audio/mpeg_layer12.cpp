// mpeg_layer12.cpp: Layer I and Layer II decoding into subband samples.
#include "audio/mpeg_layer12.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/mpeg_bits.h"
#include "audio/mpeg_tables.h"

namespace {

void SetupPlan(const sMpegFrameReader& frames, int32_t bitrate, int slotBytes,
               int slotsPerBlockTimesRate, sMpegSeekPlan* plan) {
  if (bitrate == 0) return;
  const int32_t rate = kMpegBaseRates[frames.RefRateIndex()] >> frames.RefVersion();
  const int64_t slots = int64_t(slotsPerBlockTimesRate) * bitrate;
  plan->slotBytes = slotBytes;
  plan->rateHz = rate;
  plan->slotsPerBlock = int32_t(slots / rate);
  plan->slotRemainder = int32_t(slots % rate);
  plan->preRollBlocks = 1;
}

// Joint stereo sends one set of samples for both channels from subband `bound` up; a single
// channel stream is the case where that starts at subband 0.
int Bound(const sMpegFrameReader& frames, int limit) {
  if (frames.Mode() == kModeJointStereo) return 4 * frames.ModeExtension() + 4;
  return frames.Mode() == kModeSingleChannel ? 0 : limit;
}

}  // namespace

const sLayer12Tables& InitLayer12Tables() {
  static const sLayer12Tables tables = [] {
    sLayer12Tables t = {};
    for (int i = 0; i < 63; i++) t.scalefactorTable[i] = float(std::pow(2.0, 1 - i / 3.0));
    t.scalefactorTable[63] = 0;
    for (int i = 0; i < 16; i++) t.layer1Factor[i] = float(2 / (std::pow(2.0, i + 1) - 1));
    int start = 0;
    for (int c = 0; c < 3; c++) {
      const int a = 1 << c;  // 1, 2, 4
      const int levels = 2 * a + 1, bits = c == 0 ? 5 : c == 1 ? 7 : 10;
      t.quantClasses[c] = {levels, bits, a, float(2.0 / levels), start};
      for (int code = 0; code < (1 << bits); code++) {
        int rest = code;
        for (int k = 0; k < 3; k++, rest /= levels)
          t.groupValues[start + code][k] = float(rest % levels - a);
      }
      start += 1 << bits;
    }
    for (int bits = 3; bits <= 16; bits++)
      t.quantClasses[bits] = {0, bits, (1 << (bits - 1)) - 1, float(2 / (std::pow(2.0, bits) - 1)),
                              0};
    return t;
  }();
  return tables;
}

int Layer2TableFor(int version, int rateIndex, int kbps, int channels) {
  if (version != kMpeg1) return kLayer2TableLsf;
  const int perChannel = kbps / channels;
  const bool khz48 = rateIndex == 1, khz32 = rateIndex == 2;
  if ((khz48 && perChannel >= 56) || (perChannel >= 56 && perChannel <= 80)) return kLayer2TableA;
  if (!khz48 && perChannel >= 96) return kLayer2TableB;
  if (!khz32 && perChannel <= 48) return kLayer2TableC;
  return kLayer2TableD;
}

void sLayer12Decoder::SetupLayer1(const sMpegFrameReader& frames, int32_t bitrate,
                                  sMpegSeekPlan* plan) {
  InitLayer12Tables();
  SetupPlan(frames, bitrate, 4, 36, plan);  // three frames of 12 four-byte slots
}

void sLayer12Decoder::SetupLayer2(const sMpegFrameReader& frames, int32_t bitrate,
                                  sMpegSeekPlan* plan) {
  InitLayer12Tables();
  SetupPlan(frames, bitrate, 1, 144, plan);
}

void sLayer12Decoder::DecodeLayer1(sMpegFrameReader& frames, sMpegSubbands& subbands) {
  const sLayer12Tables& t = InitLayer12Tables();
  for (int f = 0; f < 3; f++) {
    if (f > 0) frames.FindFrame(0);
    if (frames.BitrateIndex() == 0) {  // the stream ended: the rest of the block is silent
      for (int c = 0; c < 2; c++)
        for (int slot = 12 * f; slot < 12 * f + 12; slot++)
          std::memset(subbands[c][slot], 0, sizeof subbands[c][slot]);
      continue;
    }
    const int32_t frameEnd = frames.BitPosition() + 12000 * frames.Kbps() / frames.RateHz() * 32 +
                             32 * frames.Padding() - 32 - 16 * frames.CrcPresent();
    const int bound = Bound(frames, 32);
    const int coded = frames.Mode() == kModeSingleChannel ? 1 : 2;

    for (int sb = 0; sb < 32; sb++) {
      allocation1[0][sb] = frames.GetBits(4);
      allocation1[1][sb] = sb < bound ? int32_t(frames.GetBits(4)) : allocation1[0][sb];
    }
    for (int sb = 0; sb < 32; sb++)
      for (int c = 0; c < coded; c++)
        if (const int32_t n = allocation1[c][sb])
          scaleValues1[c][sb] = t.scalefactorTable[frames.GetBits(6)] * t.layer1Factor[n];

    // The samples: of two channels at most 32 bits per subband.
    sMpegBitRegister in(frames.Reader().data, *frames.Reader().pos);
    const auto Sample = [&](int32_t n) {
      return n ? float(int32_t(in.Get(n + 1)) - (1 << n) + 1) : 0.0f;
    };
    for (int slot = 12 * f; slot < 12 * f + 12; slot++) {
      for (int sb = 0; sb < bound; sb++) {
        if (in.count < 32) in.Refill();
        for (int c = 0; c < 2; c++)
          subbands[c][slot][sb] = Sample(allocation1[c][sb]) * scaleValues1[c][sb];
      }
      for (int sb = bound; sb < 32; sb++) {
        if (in.count < 16) in.Refill();
        const float v = Sample(allocation1[0][sb]);
        subbands[0][slot][sb] = v * scaleValues1[0][sb];
        subbands[1][slot][sb] = v * scaleValues1[1][sb];
      }
    }
    frames.SetBitPosition(frameEnd);  // ancillary data is not used
  }
}

void sLayer12Decoder::DecodeLayer2(sMpegFrameReader& frames, sMpegSubbands& subbands) {
  if (frames.BitrateIndex() == 0) {  // the stream ended: the block is silent
    std::memset(subbands, 0, sizeof(sMpegSubbands));
    return;
  }
  const sLayer12Tables& t = InitLayer12Tables();
  const int32_t frameEnd =
      frames.BitPosition() + 8 * frames.FrameBytes() - 32 - 16 * frames.CrcPresent();
  const int coded = frames.Mode() == kModeSingleChannel ? 1 : 2;
  const sLayer2Allocation& table = kLayer2Allocations[Layer2TableFor(
      frames.Version(), frames.RateIndex(), frames.Kbps(), coded)];
  const int sblimit = table.sblimit;
  const int bound = Bound(frames, sblimit);

  // All of the frame's fields through the bit register, a shift a field; it may read 8 bytes
  // ahead, which the frame reader's buffer has room for behind any frame.
  sMpegBitRegister in(frames.Reader().data, *frames.Reader().pos);
  for (int sb = 0; sb < sblimit; sb++) {
    const int nbal = table.nbal[sb];
    if (in.count < 8) in.Refill();
    for (int c = 0; c < (sb < bound ? 2 : 1); c++) {
      const int cls = table.classes[sb][nbal ? in.Get(nbal) : 0];
      allocation2[c][sb] = cls < 0 ? nullptr : &t.quantClasses[cls];
    }
    if (sb >= bound) allocation2[1][sb] = allocation2[0][sb];
  }
  for (int sb = 0; sb < sblimit; sb++)
    for (int c = 0; c < coded; c++)
      if (allocation2[c][sb]) {
        if (in.count < 2) in.Refill();
        scfsi2[c][sb] = in.Get(2);
      }
  for (int sb = 0; sb < sblimit; sb++)
    for (int c = 0; c < coded; c++) {
      const sQuantClass* q = allocation2[c][sb];
      if (!q) continue;
      int32_t index[3];
      if (in.count < 18) in.Refill();
      switch (scfsi2[c][sb]) {
        case 0:
          for (int part = 0; part < 3; part++) index[part] = in.Get(6);
          break;
        case 1:
          index[0] = index[1] = in.Get(6);
          index[2] = in.Get(6);
          break;
        case 2: index[0] = index[1] = index[2] = in.Get(6); break;
        default:
          index[0] = in.Get(6);
          index[1] = index[2] = in.Get(6);
          break;
      }
      for (int part = 0; part < 3; part++)
        scaleValues2[c][part][sb] = t.scalefactorTable[index[part]] * q->factor;
    }

  // The samples, three of a subband at a time: 48 bits at most.
  const auto Triple = [&](const sQuantClass* q, float* v) {
    if (in.count < 48) in.Refill();
    if (q->levels) {
      const float* values = t.groupValues[q->groupStart + in.Get(q->bits)];
      for (int k = 0; k < 3; k++) v[k] = values[k];
    } else {
      for (int k = 0; k < 3; k++) v[k] = float(int32_t(in.Get(q->bits)) - q->offset);
    }
  };
  for (int g = 0; g < 12; g++) {
    const int part = g / 4;
    float(*out[2])[kMpegSubbands] = {subbands[0] + 3 * g, subbands[1] + 3 * g};
    // The subbands above the limit are 0: whole vectors from the one the limit falls in, which
    // the samples below the limit then overwrite. A fill of the few floats each would be a call.
    for (int c = 0; c < 2; c++)
      for (int k = 0; k < 3; k++)
        for (int sb = sblimit & ~3; sb < kMpegSubbands; sb += 4) Store4(out[c][k] + sb, sFloat4{});
    for (int sb = 0; sb < std::min(bound, sblimit); sb++)
      for (int c = 0; c < 2; c++) {
        float v[3] = {0, 0, 0};
        if (const sQuantClass* q = allocation2[c][sb]) Triple(q, v);
        const float scale = scaleValues2[c][part][sb];
        for (int k = 0; k < 3; k++) out[c][k][sb] = v[k] * scale;
      }
    // From the bound up both channels share the values, each with its own scale.
    for (int sb = bound; sb < sblimit; sb++) {
      float v[3] = {0, 0, 0};
      if (const sQuantClass* q = allocation2[0][sb]) Triple(q, v);
      for (int c = 0; c < 2; c++) {
        const float scale = scaleValues2[c][part][sb];
        for (int k = 0; k < 3; k++) out[c][k][sb] = v[k] * scale;
      }
    }
  }
  frames.SetBitPosition(frameEnd);
}
