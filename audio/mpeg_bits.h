// mpeg_bits.h: the bit reader of the decoder's inner loops: the next bits kept in a register,
// most significant first, and topped up from memory a whole number of bytes at a time, so that
// a read is a shift and a top-up a load. It may load up to 8 bytes past the bits it hands out.
#pragma once

#include <cstdint>
#include <cstring>

struct sMpegBitRegister {
  const uint8_t* data;
  const uint8_t* next;  // the byte that the next top-up starts with
  uint64_t bits = 0;    // the valid bits at the top, zeros below
  int count = 0;        // valid bits

  // Reads data from bit position pos on.
  sMpegBitRegister(const uint8_t* bytes, int32_t pos) : data(bytes), next(bytes + (pos >> 3)) {
    Refill();
    Skip(pos & 7);
  }
  // At least 56 valid bits afterwards.
  void Refill() {
    uint64_t word;
    std::memcpy(&word, next, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap64(word);
#else
    word = 0;
    for (int k = 0; k < 8; k++) word = word << 8 | next[k];
#endif
    bits |= word >> count;
    next += (63 - count) >> 3;
    count |= 56;
  }
  uint32_t Peek(int n) const { return uint32_t(bits >> (64 - n)); }  // 1 <= n <= 32
  void Skip(int n) {
    bits <<= n;
    count -= n;
  }
  uint32_t Get(int n) {  // 1 <= n <= 32, with n bits valid
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  int32_t Position() const { return int32_t(8 * (next - data) - count); }
};
