// Builds MPEG audio frames bit by bit for the decoder tests: headers, Layer I and Layer II
// frames with chosen allocations, scale factors and samples, and silent Layer III frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/mpeg_tables.h"

class BitWriter {
 public:
  void Put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) PutBit((value >> i) & 1);
  }
  void PutCode(const std::string& bits) {
    for (char c : bits) PutBit(c == '1');
  }
  void PutBit(int bit) {
    if (count % 8 == 0) bytes.push_back(0);
    if (bit) bytes.back() |= uint8_t(0x80 >> (count % 8));
    count++;
  }
  // Zero bytes up to a total of n bytes.
  void PadTo(size_t n) {
    while (bytes.size() < n) bytes.push_back(0);
    count = bytes.size() * 8;
  }
  size_t Bits() const { return count; }
  std::vector<uint8_t> bytes;

 private:
  size_t count = 0;
};

enum : int { kMpeg1Bits = 3, kMpeg2Bits = 2, kMpeg25Bits = 0 };  // the header's version field

struct sHeaderFields {
  int version = kMpeg1Bits;
  int layer = 3;  // 1, 2 or 3
  bool crc = false;
  int bitrateIndex = 9;
  int rateIndex = 0;
  int padding = 0;
  int mode = 0;
  int modeExtension = 0;

  int VersionIndex() const { return version == kMpeg1Bits ? 0 : version == kMpeg2Bits ? 1 : 2; }
  int Kbps() const { return kMpegBitrates[VersionIndex() ? 1 : 0][layer - 1][bitrateIndex]; }
  int Rate() const { return kMpegBaseRates[rateIndex] >> VersionIndex(); }
  int FrameBytes() const {
    if (layer == 1) return (12000 * Kbps() / Rate() + padding) * 4;
    const int perFrame = layer == 3 && VersionIndex() != 0 ? 72000 : 144000;
    return perFrame * Kbps() / Rate() + padding;
  }
  int Channels() const { return mode == 3 ? 1 : 2; }
};

inline void PutHeader(BitWriter& w, const sHeaderFields& h) {
  w.Put(0x7FF, 11);
  w.Put(h.version, 2);
  w.Put(4 - h.layer, 2);
  w.Put(h.crc ? 0 : 1, 1);
  w.Put(h.bitrateIndex, 4);
  w.Put(h.rateIndex, 2);
  w.Put(h.padding, 1);
  w.Put(0, 1);
  w.Put(h.mode, 2);
  w.Put(h.modeExtension, 2);
  w.Put(0, 4);
  if (h.crc) w.Put(0xBEEF, 16);  // never checked, so any value will do
}

// Pads a frame to its length; a frame whose content does not fit comes out empty.
inline std::vector<uint8_t> Finish(BitWriter& w, const sHeaderFields& h) {
  if (w.Bits() > size_t(h.FrameBytes()) * 8) return {};
  w.PadTo(h.FrameBytes());
  return w.bytes;
}

// A Layer I frame: allocation[ch][sb] (0..15), scale[ch][sb] (0..63), and sample codes
// samples[slot][ch][sb] of allocation + 1 bits. From the bound up only channel 0's allocation
// and samples are sent.
struct sLayer1Frame {
  sHeaderFields header;
  int allocation[2][32] = {};
  int scale[2][32] = {};
  int samples[12][2][32] = {};
};

inline int Layer12Bound(const sHeaderFields& h, int limit) {
  if (h.mode == 1) return 4 * h.modeExtension + 4;
  return h.mode == 3 ? 0 : limit;
}

inline std::vector<uint8_t> BuildLayer1(const sLayer1Frame& f) {
  BitWriter w;
  PutHeader(w, f.header);
  const int bound = Layer12Bound(f.header, 32);
  const int coded = f.header.Channels();
  for (int sb = 0; sb < 32; sb++)
    for (int c = 0; c < (sb < bound ? 2 : 1); c++) w.Put(f.allocation[c][sb], 4);
  auto allocation = [&](int c, int sb) {
    return sb < bound ? f.allocation[c][sb] : f.allocation[0][sb];
  };
  for (int sb = 0; sb < 32; sb++)
    for (int c = 0; c < coded; c++)
      if (allocation(c, sb)) w.Put(f.scale[c][sb], 6);
  for (int t = 0; t < 12; t++)
    for (int sb = 0; sb < 32; sb++)
      for (int c = 0; c < (sb < bound ? 2 : 1); c++)
        if (const int n = f.allocation[c][sb]) w.Put(f.samples[t][c][sb], n + 1);
  return Finish(w, f.header);
}

// A Layer II frame over allocation table `table`: code[ch][sb] (the allocation code),
// scfsi[ch][sb], scale[ch][sb][part] and the sample codes (one grouped code or three samples
// per granule) samples[granule][ch][sb][0..2].
struct sLayer2Frame {
  sHeaderFields header = {kMpeg1Bits, 2, false, 11, 0, 0, 0, 0};
  int table = kLayer2TableB;
  int code[2][32] = {};
  int scfsi[2][32] = {};
  int scale[2][32][3] = {};
  int samples[12][2][32][3] = {};
};

// Bits per code word of a class (the decoder's numbering) and whether it is grouped.
inline int ClassBits(int cls) { return cls == 0 ? 5 : cls == 1 ? 7 : cls == 2 ? 10 : cls; }

inline std::vector<uint8_t> BuildLayer2(const sLayer2Frame& f) {
  const sLayer2Allocation& t = kLayer2Allocations[f.table];
  BitWriter w;
  PutHeader(w, f.header);
  const int bound = Layer12Bound(f.header, t.sblimit);
  const int coded = f.header.Channels();
  auto code = [&](int c, int sb) { return sb < bound ? f.code[c][sb] : f.code[0][sb]; };
  for (int sb = 0; sb < t.sblimit; sb++)
    for (int c = 0; c < (sb < bound ? 2 : 1); c++) w.Put(f.code[c][sb], t.nbal[sb]);
  for (int sb = 0; sb < t.sblimit; sb++)
    for (int c = 0; c < coded; c++)
      if (code(c, sb)) w.Put(f.scfsi[c][sb], 2);
  for (int sb = 0; sb < t.sblimit; sb++)
    for (int c = 0; c < coded; c++) {
      if (!code(c, sb)) continue;
      const int* s = f.scale[c][sb];
      switch (f.scfsi[c][sb]) {
        case 0: w.Put(s[0], 6), w.Put(s[1], 6), w.Put(s[2], 6); break;
        case 1: w.Put(s[0], 6), w.Put(s[2], 6); break;
        case 2: w.Put(s[0], 6); break;
        default: w.Put(s[0], 6), w.Put(s[1], 6); break;
      }
    }
  for (int g = 0; g < 12; g++)
    for (int sb = 0; sb < t.sblimit; sb++)
      for (int c = 0; c < (sb < bound ? 2 : 1); c++) {
        if (!f.code[c][sb]) continue;
        const int cls = t.classes[sb][f.code[c][sb]];
        if (cls <= 2)
          w.Put(f.samples[g][c][sb][0], ClassBits(cls));
        else
          for (int k = 0; k < 3; k++) w.Put(f.samples[g][c][sb][k], ClassBits(cls));
      }
  return Finish(w, f.header);
}

// A Layer III frame that carries silence: all side information zero.
inline std::vector<uint8_t> BuildSilentLayer3(const sHeaderFields& h) {
  BitWriter w;
  PutHeader(w, h);
  return Finish(w, h);
}

inline void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// An ID3v2 tag of the given major version with `body` bytes of content (a syncsafe size) and,
// for version 4, optionally a footer.
inline std::vector<uint8_t> Id3v2Tag(int major, const std::vector<uint8_t>& body,
                                     bool footer = false) {
  std::vector<uint8_t> tag = {'I', 'D', '3', uint8_t(major), 0, uint8_t(footer ? 0x10 : 0)};
  const uint32_t n = uint32_t(body.size());
  for (int shift : {21, 14, 7, 0}) tag.push_back(uint8_t((n >> shift) & 0x7F));
  tag.insert(tag.end(), body.begin(), body.end());
  if (footer) {
    std::vector<uint8_t> foot = {'3', 'D', 'I', uint8_t(major), 0, 0x10};
    for (int shift : {21, 14, 7, 0}) foot.push_back(uint8_t((n >> shift) & 0x7F));
    tag.insert(tag.end(), foot.begin(), foot.end());
  }
  return tag;
}
