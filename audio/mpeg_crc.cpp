// mpeg_crc.cpp: the CRC check of frames that carry one. The 16-bit CRC (polynomial 0x8005,
// started at all ones) covers the header's last two bytes and then, behind the CRC word, the
// bits that a damaged frame would most mislead the decoder with: Layer I the bit allocation,
// Layer II the bit allocation and the scale factor selection, Layer III the side information.
#include <algorithm>

#include "audio/mpeg_frame.h"
#include "audio/mpeg_layer12.h"
#include "audio/mpeg_tables.h"

namespace {

class sCrc16 {
 public:
  void Bits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) {
      const uint32_t top = ((crc >> 15) ^ (value >> i)) & 1;
      crc = uint16_t(crc << 1) ^ (top ? 0x8005 : 0);
    }
  }
  uint16_t Value() const { return crc; }

 private:
  uint16_t crc = 0xFFFF;
};

// Joint stereo codes both channels apart only below the bound; one channel has no second.
int32_t Bound(int mode, int modeExtension, int32_t limit) {
  if (mode == kModeJointStereo) return std::min(limit, 4 * modeExtension + 4);
  return mode == kModeSingleChannel ? 0 : limit;
}

}  // namespace

bool sMpegFrameReader::CrcFails(int32_t at) {
  if (!choices.checkCrc || !crcPresent) return false;
  const uint8_t* h = inputBuffer + at;
  int32_t pos = (at + 6) * 8;  // the protected bits follow the CRC word
  sMpegBitReader bits{inputBuffer, &pos};
  sCrc16 crc;
  crc.Bits(h[2], 8);
  crc.Bits(h[3], 8);
  const int nch = Channels();
  if (layer == kMpegLayer3) {
    for (int32_t n = 0; n < MpegSideInfoBytes(version, nch); n++) crc.Bits(bits.GetBits(8), 8);
  } else if (layer == kMpegLayer1) {
    const int32_t bound = Bound(mode, modeExtension, 32);
    for (int sb = 0; sb < 32; sb++)
      for (int c = 0; c < (sb < bound ? 2 : 1); c++) crc.Bits(bits.GetBits(4), 4);
  } else {
    const sLayer2Allocation& table =
        kLayer2Allocations[Layer2TableFor(version, rateIndex, Kbps(), nch)];
    const int32_t bound = Bound(mode, modeExtension, table.sblimit);
    bool allocated[2][32] = {};
    for (int sb = 0; sb < table.sblimit; sb++) {
      const int nbal = table.nbal[sb];
      for (int c = 0; c < (sb < bound ? 2 : 1); c++) {
        const uint32_t code = bits.GetBits(nbal);
        crc.Bits(code, nbal);
        allocated[c][sb] = code != 0;
      }
      if (sb >= bound) allocated[1][sb] = nch == 2 && allocated[0][sb];
    }
    for (int sb = 0; sb < table.sblimit; sb++)
      for (int c = 0; c < nch; c++)
        if (allocated[c][sb]) crc.Bits(bits.GetBits(2), 2);
  }
  crcFrames++;
  const bool fails = crc.Value() != (h[4] << 8 | h[5]);
  crcMismatches += fails;
  return fails;
}
