// Integers of 8 to 64 bits in either byte order, and text, on any sStream.
//
// A value is assembled from a zeroed local, so bytes that do not arrive count as 0, unless the
// stream has a fill byte, which the byte core then stores in their place.
#include <cstring>

#include "audio/stream.h"

namespace {

// Byte i of the value, counted from the least significant, comes from index i, or from N - 1 - i
// for big endian. Bytes 12 34 (hex) give 0x3412 little endian and 0x1234 big endian.
template <int N>
uint64_t Assemble(const uint8_t (&b)[N], bool bigEndian) {
  uint64_t v = 0;
  // Each byte is widened to 64 bits before the shift, which reaches 56 for N = 8 and would
  // overflow an int.
  for (int i = 0; i < N; i++) v |= uint64_t{b[bigEndian ? N - 1 - i : i]} << (8 * i);
  return v;
}

// The count Read returns is dropped, so a caller learns of missing bytes from kControlShortRead.
// Without a fill byte, a lone 0x12 read as 16 bits gives 0x0012 little endian but 0x1200 big
// endian.
template <int N>
uint64_t ReadRaw(sStream& s, bool bigEndian) {
  uint8_t b[N] = {};
  s.Read(b, N);
  return Assemble(b, bigEndian);
}

template <int N>
uint64_t PeekRaw(sStream& s, bool bigEndian) {
  uint8_t b[N] = {};
  s.Peek(b, N);
  return Assemble(b, bigEndian);
}

// Stores the low N bytes of v and drops higher bits, so Write8 of 0x1FF writes 0xFF. The result is
// that of WriteAll.
template <int N>
int WriteRaw(sStream& s, uint64_t v, bool bigEndian) {
  uint8_t b[N];
  for (int i = 0; i < N; i++) b[bigEndian ? N - 1 - i : i] = static_cast<uint8_t>(v >> (8 * i));
  return s.WriteAll(b, N);
}

}  // namespace

// The signed readers narrow to the exact width first, so the top bit read becomes the sign: byte
// 0xFF gives -1, where ReadU8 gives 255.
int32_t ReadS8(sStream& s) { return static_cast<int8_t>(ReadRaw<1>(s, false)); }
int32_t ReadS16(sStream& s) { return static_cast<int16_t>(ReadRaw<2>(s, false)); }
int32_t ReadS16BE(sStream& s) { return static_cast<int16_t>(ReadRaw<2>(s, true)); }
int32_t ReadS32(sStream& s) { return static_cast<int32_t>(ReadRaw<4>(s, false)); }
int32_t ReadS32BE(sStream& s) { return static_cast<int32_t>(ReadRaw<4>(s, true)); }
int64_t ReadS64(sStream& s) { return static_cast<int64_t>(ReadRaw<8>(s, false)); }
int64_t ReadS64BE(sStream& s) { return static_cast<int64_t>(ReadRaw<8>(s, true)); }
uint32_t ReadU8(sStream& s) { return static_cast<uint32_t>(ReadRaw<1>(s, false)); }
uint32_t ReadU16(sStream& s) { return static_cast<uint32_t>(ReadRaw<2>(s, false)); }
uint32_t ReadU16BE(sStream& s) { return static_cast<uint32_t>(ReadRaw<2>(s, true)); }
uint32_t ReadU32(sStream& s) { return static_cast<uint32_t>(ReadRaw<4>(s, false)); }
uint32_t ReadU32BE(sStream& s) { return static_cast<uint32_t>(ReadRaw<4>(s, true)); }
uint64_t ReadU64(sStream& s) { return ReadRaw<8>(s, false); }
uint64_t ReadU64BE(sStream& s) { return ReadRaw<8>(s, true); }

// The peeks convert just as the reads above do, but leave the bytes to be read again.
int32_t PeekS8(sStream& s) { return static_cast<int8_t>(PeekRaw<1>(s, false)); }
int32_t PeekS16(sStream& s) { return static_cast<int16_t>(PeekRaw<2>(s, false)); }
int32_t PeekS16BE(sStream& s) { return static_cast<int16_t>(PeekRaw<2>(s, true)); }
int32_t PeekS32(sStream& s) { return static_cast<int32_t>(PeekRaw<4>(s, false)); }
int32_t PeekS32BE(sStream& s) { return static_cast<int32_t>(PeekRaw<4>(s, true)); }
int64_t PeekS64(sStream& s) { return static_cast<int64_t>(PeekRaw<8>(s, false)); }
int64_t PeekS64BE(sStream& s) { return static_cast<int64_t>(PeekRaw<8>(s, true)); }
uint32_t PeekU8(sStream& s) { return static_cast<uint32_t>(PeekRaw<1>(s, false)); }
uint32_t PeekU16(sStream& s) { return static_cast<uint32_t>(PeekRaw<2>(s, false)); }
uint32_t PeekU16BE(sStream& s) { return static_cast<uint32_t>(PeekRaw<2>(s, true)); }
uint32_t PeekU32(sStream& s) { return static_cast<uint32_t>(PeekRaw<4>(s, false)); }
uint32_t PeekU32BE(sStream& s) { return static_cast<uint32_t>(PeekRaw<4>(s, true)); }
uint64_t PeekU64(sStream& s) { return PeekRaw<8>(s, false); }
uint64_t PeekU64BE(sStream& s) { return PeekRaw<8>(s, true); }

int Write8(sStream& s, uint32_t value) { return WriteRaw<1>(s, value, false); }
int Write16(sStream& s, uint32_t value) { return WriteRaw<2>(s, value, false); }
int Write16BE(sStream& s, uint32_t value) { return WriteRaw<2>(s, value, true); }
int Write32(sStream& s, uint32_t value) { return WriteRaw<4>(s, value, false); }
int Write32BE(sStream& s, uint32_t value) { return WriteRaw<4>(s, value, true); }
int Write64(sStream& s, uint64_t value) { return WriteRaw<8>(s, value, false); }
int Write64BE(sStream& s, uint64_t value) { return WriteRaw<8>(s, value, true); }

// Returns 1 only when the delimiter arrives while the text fits; it is consumed but not stored.
// With size 4, "abc" and its delimiter give 1, while "abcde" leaves "abc" in the buffer and gives
// 0 with the delimiter consumed. A size of 0 or less consumes nothing and leaves the buffer
// untouched.
int ReadUntil(sStream& s, char* buffer, int size, char delimiter) {
  if (size <= 0) return 0;
  // Both sides of the comparison are int8_t, so delimiters from 0x80 up match whether plain char
  // is signed or not.
  const auto terminator = static_cast<int8_t>(delimiter);
  for (;;) {
    const auto b = static_cast<int8_t>(ReadU8(s));
    *buffer = 0;
    // Tested before the delimiter: a missing byte reads as 0 or the fill byte, and the end of the
    // stream could otherwise pass for a terminator, above all in ReadCString.
    if (s.Control(kControlShortRead)) return 0;
    if (b == terminator) return 1;
    if (size == 1) {
      // No room left: the rest of the text is consumed through its terminator.
      for (;;) {
        const auto rest = static_cast<int8_t>(ReadU8(s));
        if (s.Control(kControlShortRead)) return 0;
        if (rest == terminator) return 0;
      }
    }
    *buffer++ = static_cast<char>(b);
    // size counts the room left including the closing 0, so at 1 no further character fits.
    size--;
  }
}

int ReadCString(sStream& s, char* buffer, int size) { return ReadUntil(s, buffer, size, 0); }

namespace {

// The cap of INT32_MAX - 1 leaves room for WriteCString to add 1 without overflowing an int.
int TextLength(const char* text) {
  size_t n = std::strlen(text);
  return n > INT32_MAX - 1 ? INT32_MAX - 1 : static_cast<int>(n);
}

}  // namespace

// The extra byte is the text's own closing 0, on which ReadCString stops: "ab" writes 3 bytes.
int WriteCString(sStream& s, const char* text) { return s.WriteAll(text, TextLength(text) + 1); }

// No terminator is written, so a reader must know the length some other way.
int WriteChars(sStream& s, const char* text) { return s.WriteAll(text, TextLength(text)); }
