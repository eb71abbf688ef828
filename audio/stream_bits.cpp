// Bytes and bit fields on any sStream, built only from its byte operations.
//
// Bit order 0 takes the least significant bit of a byte first, and a field's first bit is its
// least significant; bit order 1 takes bit 7 first, and a field's first bit is its most
// significant (as in MPEG headers). A random-access stream keeps its partly used byte in the
// stream (the position stays on it) and shares one bit position for reading and writing; a
// sequential reader keeps the consumed byte as its held byte, a sequential writer collects bits
// in its write bit buffer.
#include <cstring>

#include "audio/stream.h"

namespace {

// Position plus width must fit in the 32-bit word that a field is assembled in.
constexpr int kMaxBitWidth = 25;

bool WidthAllowed(int count) { return count >= 0 && count <= kMaxBitWidth; }

uint32_t LowBits(int count) { return static_cast<uint32_t>((uint64_t{1} << count) - 1); }

uint32_t LoadLE(const uint8_t* b) {
  return b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

void StoreLE(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; i++) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Reverse(uint32_t v) { return __builtin_bswap32(v); }

uint32_t BitOf(uint32_t byte, int order, int p) { return (byte >> (order ? 7 - p : p)) & 1; }

// The field of count bits that starts at bit p of the little-endian word.
uint32_t Field(uint32_t word, int order, int p, int count) {
  uint32_t v = order ? Reverse(word) >> (32 - p - count) : word >> p;
  return v & LowBits(count);
}

}  // namespace

uint32_t sStream::ReadByte() {
  uint8_t b = 0;
  Read(&b, 1);
  return b;
}

uint32_t sStream::PeekByte() {
  uint8_t b = 0;
  Peek(&b, 1);
  return b;
}

int sStream::WriteByte(uint32_t byte) {
  uint8_t b = static_cast<uint8_t>(byte);
  return Write(&b, 1) == 1 ? 1 : 0;
}

uint32_t sStream::ReadBit() {
  if (child) return child->ReadBit();
  uint32_t byte;
  if (IsRandom()) {
    byte = readBitPos == 7 ? ReadByte() : PeekByte();
  } else {
    if (readBitPos == 0) heldByte = static_cast<int32_t>(ReadByte());
    byte = static_cast<uint32_t>(heldByte);
  }
  uint32_t bit = BitOf(byte, readBitOrder, readBitPos);
  readBitPos = (readBitPos + 1) & 7;
  return bit;
}

uint32_t sStream::PeekBit() {
  if (child) return child->PeekBit();
  uint32_t byte = IsRandom() || readBitPos == 0 ? PeekByte() : static_cast<uint32_t>(heldByte);
  return BitOf(byte, readBitOrder, readBitPos);
}

uint32_t sStream::ReadBits(int count) {
  if (child) return child->ReadBits(count);
  if (!WidthAllowed(count) || count == 0) return 0;
  const int p = readBitPos;
  uint8_t word[5] = {};
  if (IsRandom()) {
    if (ReadAll(word, (p + count + 7) / 8) && (p + count) % 8 != 0) Skip(-1);
  } else {
    word[0] = static_cast<uint8_t>(heldByte);
    if (p != 0)
      Read(word + 1, (p + count - 1) / 8);
    else
      Read(word, (count + 7) / 8);
    heldByte = word[(p + count) / 8];
  }
  readBitPos = (p + count) % 8;
  return Field(LoadLE(word), readBitOrder, p, count);
}

uint32_t sStream::PeekBits(int count) {
  if (child) return child->PeekBits(count);
  if (!WidthAllowed(count) || count == 0) return 0;
  const int p = readBitPos;
  uint8_t word[4] = {};
  if (IsRandom()) {
    Peek(word, (p + count + 7) / 8);
  } else {
    word[0] = static_cast<uint8_t>(heldByte);
    if (p != 0)
      Peek(word + 1, (p + count - 1) / 8);
    else
      Peek(word, (count + 7) / 8);
  }
  return Field(LoadLE(word), readBitOrder, p, count);
}

void sStream::SkipBits(int count) {
  if (child) return child->SkipBits(count);
  if (IsRandom()) {
    int64_t bits = int64_t{readBitPos} + count;
    Skip(static_cast<int32_t>(bits >> 3));
    readBitPos = static_cast<int32_t>(bits & 7);
    return;
  }
  if (count < 0) return;  // a sequential reader cannot go back
  int64_t bits = int64_t{readBitPos} + count;
  int64_t whole = bits / 8 + (readBitPos == 0 ? 1 : 0);
  int next = static_cast<int>(bits % 8);
  if (whole != 0) {
    Read(nullptr, static_cast<int>(whole - 1));
    if (next != 0) heldByte = static_cast<int32_t>(ReadByte());
  }
  readBitPos = next;
}

void sStream::AlignRead() {
  if (child) return child->AlignRead();
  SkipBits((8 - readBitPos) % 8);
}

// A random-access bit write changes bits of the bytes in place: it peeks them (past the end of
// the stream the pad byte stands in) and writes them back. The peek is not a read the caller
// made, so it leaves the short-read flag as it was.
int sStream::WriteBit(uint32_t bit) {
  if (child) return child->WriteBit(bit);
  if (!(flags & kStreamWritable)) return 0;
  if (IsRandom()) {
    const int32_t savedFill = fillByte, savedShort = shortRead;
    fillByte = padBits & 0xFF;
    uint32_t byte = PeekByte();
    fillByte = savedFill;
    shortRead = savedShort;
    uint32_t mask = 1u << (readBitOrder ? 7 - readBitPos : readBitPos);
    byte = bit ? byte | mask : byte & ~mask;
    int ok = WriteByte(byte);
    readBitPos = (readBitPos + 1) & 7;
    if (readBitPos != 0 && ok) Skip(-1);
    return ok;
  }
  if (bit) writeBitBuffer |= 1 << (writeBitOrder ? 7 - writeBitCount : writeBitCount);
  if (++writeBitCount < 8) return 1;
  int ok = WriteByte(static_cast<uint32_t>(writeBitBuffer));
  writeBitBuffer = 0;
  writeBitCount = 0;
  return ok;
}

int sStream::WriteBits(uint32_t value, int count) {
  if (child) return child->WriteBits(value, count);
  if (!(flags & kStreamWritable) || !WidthAllowed(count)) return 0;
  if (count == 0) return 1;
  value &= LowBits(count);
  if (IsRandom()) {
    const int p = readBitPos;
    const int bytes = (p + count + 7) / 8;
    uint8_t b[4] = {};
    const int32_t savedFill = fillByte, savedShort = shortRead;
    fillByte = padBits & 0xFF;
    Peek(b, bytes);
    fillByte = savedFill;
    shortRead = savedShort;
    uint32_t word = LoadLE(b);
    if (readBitOrder) {
      const int shift = 32 - p - count;
      word = Reverse((Reverse(word) & ~(LowBits(count) << shift)) | value << shift);
    } else {
      word = (word & ~(LowBits(count) << p)) | value << p;
    }
    StoreLE(b, word);
    int ok = WriteAll(b, bytes);
    readBitPos = (p + count) % 8;
    if (readBitPos != 0 && ok) Skip(-1);
    return ok;
  }
  const int c = writeBitCount;
  uint64_t word = writeBitOrder ? Reverse(value << (32 - c - count)) : uint64_t{value} << c;
  word |= static_cast<uint32_t>(writeBitBuffer);
  const int total = c + count;
  const int bytes = total / 8;
  uint8_t b[4];
  StoreLE(b, static_cast<uint32_t>(word));
  int ok = WriteAll(b, bytes);
  writeBitBuffer = static_cast<int32_t>((word >> (8 * bytes)) & 0xFF);
  writeBitCount = total % 8;
  return ok;
}

int sStream::AlignWrite() {
  if (child) return child->AlignWrite();
  if (IsRandom()) {
    if (readBitPos != 0) {
      Skip(1);
      readBitPos = 0;
    }
    return 1;
  }
  if (writeBitCount == 0) return 1;
  return WriteBits(static_cast<uint32_t>(padBits), 8 - writeBitCount);
}

int sStream::ReadBitPosition() { return child ? child->ReadBitPosition() : readBitPos; }

int sStream::WriteBitPosition() {
  if (child) return child->WriteBitPosition();
  return IsRandom() ? readBitPos : writeBitCount;
}
