// The base codes of sStream::Control. kControlInputDone, kControlOutputDone and
// kControlEndReading to kControlFlushWriting ask the others through the virtual call, so a device
// that answers kControlBuffered, kControlFlushDiscard to kControlFlushWriteGiveUp, kControlAtEnd
// or kControlWriteDrained itself changes them too.
#include "audio/stream.h"

// With a child set, the whole call goes to it, so setters change the child's fields and leave this
// object's alone. Set codes answer the old value; an unknown code answers 0, which a caller can't
// tell from a real 0.
int sStream::Control(uint32_t code, void* pointer, int value) {
  if (child) return child->Control(code, pointer, value);
  const bool random = IsRandom();
  int old;
  switch (code) {
    case kControlPosition: return position;
    case kControlWritten: return random ? position : written;
    case kControlInputDone:
      if (!(flags & kStreamReadable)) return 1;
      // Bytes fetched but not yet consumed keep the input from being done, so the end test is
      // asked only once the buffer is empty.
      if (Control(kControlBuffered, nullptr, 0) != 0) return 0;
      return Control(kControlAtEnd, nullptr, 0);
    case kControlOutputDone:
      if (!(flags & kStreamWritable)) return 1;
      if (random) return length == position && !(flags & kStreamReadWriteFile) ? 1 : 0;
      return Control(kControlWriteDrained, nullptr, 0);
    case kControlLength: return length;
    case kControlShortRead: return shortRead;
    // Answers and clears in one step, so the next query tells only of a shortfall since this one.
    case kControlTakeShortRead:
      old = shortRead;
      shortRead = 0;
      return old;
    case kControlShortWrite: return shortWrite;
    case kControlTakeShortWrite:
      old = shortWrite;
      shortWrite = 0;
      return old;
    case kControlRemaining:
    case kControlRemainingAlias: return length - position;
    case kControlSetBufferSize: return SetBufferSize(value);
    case kControlBufferSize: return mainSize;
    case kControlBuffered: return fill - index;
    case kControlSetOutputBufferSize:
      // Random access uses one buffer for both directions, so this resizes the read buffer as
      // well.
      return random ? SetBufferSize(value) : SetWriteBufferSize(value);
    case kControlOutputBufferSize: return random ? mainSize : writeSize;
    case kControlOutputBuffered: return random ? index : writeFill;
    case kControlSetFillByte:
      old = fillByte;
      fillByte = value;
      return old;
    case kControlFillByte: return fillByte;
    case kControlSetReadBitOrder:
      old = readBitOrder;
      readBitOrder = value != 0;
      return old;
    case kControlReadBitOrder: return readBitOrder;
    case kControlSetWriteBitOrder: {
      // Random-access bit writes use readBitOrder, so setting the write order there also changes
      // how bits are read.
      int32_t& order = random ? readBitOrder : writeBitOrder;
      old = order;
      order = value != 0;
      return old;
    }
    case kControlWriteBitOrder: return random ? readBitOrder : writeBitOrder;
    case kControlSetPadBits:
      old = padBits;
      // Any nonzero value becomes all ones, so padding of any width can be cut from it: 3 bits
      // give 7, a whole byte 0xFF.
      padBits = value != 0 ? -1 : 0;
      return old;
    case kControlPadBits: return padBits;
    case kControlFlushKeep:
    case kControlFlushGiveUp:
    // The mode is the distance from kControlFlushKeep, so the numeric order of these codes must
    // match the modes FlushBuffer takes.
    case kControlFlushDiscard: return FlushBuffer(static_cast<int>(code - kControlFlushKeep));
    case kControlFlushWriteKeep:
    case kControlFlushWriteGiveUp:
    case kControlFlushWriteDiscard:
      return FlushWriteBuffer(static_cast<int>(code - kControlFlushWriteKeep));
    case kControlEndReading:
      if (flags & kStreamReadable) {
        AlignRead();
        // A failed flush leaves the readable flag set, so the input doesn't count as ended.
        if (Control(kControlFlushDiscard, nullptr, 0) == 0) return 0;
        if (!random) flags &= ~kStreamReadable;
      }
      return 1;
    case kControlEndWriting:
      if (flags & kStreamWritable) {
        // Must come before the flush: a sequential writer with 3 bits pending adds 5 pad bits
        // here, and only then does the byte reach the byte buffer.
        if (AlignWrite() == 0) return 0;
        if (Control(kControlFlushWriteKeep, nullptr, 0) == 0) return 0;
        flags &= ~kStreamWritable;
      }
      return 1;
    case kControlFlushWriting:
      if (flags & kStreamWritable) {
        // Unlike kControlEndWriting, the stream stays writable, and the answer is 1 whatever these
        // two steps return.
        AlignWrite();
        Control(kControlFlushWriteGiveUp, nullptr, 0);
      }
      return 1;
    case kControlAtEnd: return length == position ? 1 : 0;
    case kControlWriteDrained: return 0;
    case kControlSetTee: tee = static_cast<sStream*>(pointer); return 0;
    default: return 0;
  }
}
