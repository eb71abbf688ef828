// libFuzzer target of the stream library's bit reader and typed reads: a script of operations
// (bits of every width, bytes, peeks, typed values, text, skips and seeks, both bit orders) run
// against a stream over the rest of the input, random-access or sequential, with a buffer size
// and a fill byte taken from the script's head.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "audio/stream.h"
#include "fuzz/bytes_stream.h"

namespace {

constexpr size_t kHead = 4;        // settings
constexpr size_t kMaxScript = 64;  // operations, one byte each (plus an argument byte)

void Run(sStream& s, const uint8_t* script, size_t count) {
  char text[40];
  uint8_t bytes[64];
  for (size_t i = 0; i < count; i++) {
    const uint8_t op = script[i];
    const uint8_t argument = i + 1 < count ? script[i + 1] : 0;
    // clang-format off
    switch (op % 24) {
      case 0: s.ReadBits(argument % 26); i++; break;
      case 1: s.PeekBits(argument % 26); i++; break;
      case 2: s.ReadBit(); break;
      case 3: s.PeekBit(); break;
      case 4: s.SkipBits(int(int8_t(argument))); i++; break;
      case 5: s.AlignRead(); break;
      case 6: s.ReadByte(); s.PeekByte(); break;
      case 7: s.ReadBitPosition(); break;
      case 8: ReadU16(s); ReadS16BE(s); break;
      case 9: ReadU32(s); ReadS32BE(s); break;
      case 10: ReadU64BE(s); ReadS64(s); break;
      case 11: PeekU16BE(s); PeekS32(s); PeekU64(s); break;
      case 12: ReadS8(s); PeekS8(s); PeekU8(s); break;
      case 13: ReadUntil(s, text, argument % sizeof text, char(op >> 5)); i++; break;
      case 14: ReadCString(s, text, argument % sizeof text); i++; break;
      case 15: s.Read(bytes, argument % sizeof bytes); i++; break;
      case 16: s.Read(nullptr, argument); i++; break;
      case 17: s.Peek(bytes, argument % sizeof bytes); i++; break;
      case 18: s.Seek(argument); i++; break;
      case 19: s.Skip(int8_t(argument)); i++; break;
      case 20: s.SeekFromEnd(-int(argument)); i++; break;
      case 21: s.Control(kControlSetReadBitOrder, nullptr, argument & 1); i++; break;
      case 22: s.ReadAll(bytes, argument % sizeof bytes); i++; break;
      case 23: s.Control(kControlAtEnd); s.Control(kControlTakeShortRead); s.Flags(); break;
    }
    // clang-format on
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHead + 1) return 0;
  const uint8_t settings = data[0];
  const size_t scriptLength = std::min<size_t>(data[1] % (kMaxScript + 1), size - kHead);
  const uint8_t* script = data + kHead;
  const uint8_t* bytes = script + scriptLength;
  const size_t byteCount = size - kHead - scriptLength;

  sBytesStream stream(bytes, byteCount, (settings & 1) == 0);
  static const int kBufferSizes[4] = {0, 1, 7, 4096};
  stream.SetBufferSize(kBufferSizes[(settings >> 1) & 3]);
  if (settings & 8) stream.Control(kControlSetFillByte, nullptr, data[2]);
  if (settings & 16) stream.Control(kControlSetReadBitOrder, nullptr, 1);
  Run(stream, script, scriptLength);
  stream.Close();
  return 0;
}
