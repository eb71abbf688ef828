// sStream's byte core over the memory device: reads, peeks, writes, seeks, the buffers, the
// child chain, the tee and the control codes.
#include <gtest/gtest.h>

#include <vector>

#include "tests/stream/probe_stream.h"

namespace {

using Calls = std::vector<std::string>;
constexpr uint32_t kRandomRead = kStreamReadable | kStreamRandomAccess;
constexpr uint32_t kRandomReadWrite = kStreamReadable | kStreamWritable | kStreamRandomAccess;

TEST(StreamRead, RefusesNothingToDoAndMissingCapability) {
  sProbeStream s;
  s.Open(kStreamWritable, sProbeStream::Counting(10));
  uint8_t b[4] = {9, 9, 9, 9};
  EXPECT_EQ(s.Read(b, 4), 0);  // not readable
  s.Open(kStreamReadable, sProbeStream::Counting(10));
  EXPECT_EQ(s.Read(b, 0), 0);
  EXPECT_EQ(s.Read(b, -3), 0);
  EXPECT_EQ(b[0], 9);
  EXPECT_EQ(s.Control(kControlPosition), 0);
  EXPECT_EQ(s.Control(kControlShortRead), 0);
  // A refused read is not a short one: it leaves the flag down, the buffer untouched and the
  // device unasked.
  EXPECT_TRUE(s.calls.empty());
}

TEST(StreamRead, ShortReadSetsFlagAndFillsMissingBytes) {
  // -1 turns filling off, so the six missing bytes keep the 7 put there beforehand; 85 overwrites
  // them.
  for (int fillByte : {-1, 85}) {
    SCOPED_TRACE(fillByte);
    sProbeStream s;
    s.Open(kStreamReadable, sProbeStream::Counting(4));
    // This has to follow Open, which puts the fill byte back to -1.
    s.Control(kControlSetFillByte, nullptr, fillByte);
    uint8_t b[10];
    std::memset(b, 7, sizeof b);
    EXPECT_EQ(s.Read(b, 10), 4);
    EXPECT_EQ(s.Control(kControlPosition), 4);
    EXPECT_EQ(b[3], 3);
    for (int i = 4; i < 10; i++) EXPECT_EQ(b[i], fillByte == -1 ? 7 : 85) << i;
    // The flag stays up until it is taken. Taking returns it and clears it, so the second call
    // gives 0.
    EXPECT_EQ(s.Control(kControlTakeShortRead), 1);
    EXPECT_EQ(s.Control(kControlTakeShortRead), 0);
  }
}

// A device error is treated as zero bytes moved. Adding the -1 would push the position and the
// written count below zero; instead both stay at 0 and only the short flags tell of the failure.
TEST(StreamRead, NegativeDeviceCountIsNothing) {
  sProbeStream s;
  s.Open(kStreamReadable | kStreamWritable, sProbeStream::Counting(8));
  s.maxRead = -1;
  s.maxWrite = -1;
  uint8_t b[4] = {};
  EXPECT_EQ(s.Read(b, 4), 0);
  EXPECT_EQ(s.Peek(b, 4), 0);
  EXPECT_EQ(s.Write(b, 4), 0);
  EXPECT_EQ(s.Control(kControlPosition), 0);
  EXPECT_EQ(s.Control(kControlWritten), 0);
  EXPECT_EQ(s.Control(kControlShortRead), 1);
  EXPECT_EQ(s.Control(kControlShortWrite), 1);
}

// A skip still has to fetch the bytes, because a sequential device cannot jump and the tee must
// receive them. 1000 bytes make three chunks of 256 and one of 232.
TEST(StreamRead, SkipReadsIn256ByteChunksAndFeedsTheTee) {
  sProbeStream s, tee;
  s.Open(kStreamReadable, sProbeStream::Counting(2000));
  tee.Open(kStreamWritable);
  s.Control(kControlSetTee, &tee, 0);
  EXPECT_EQ(s.Read(nullptr, 1000), 1000);
  EXPECT_EQ(s.calls, (Calls{"read 256", "read 256", "read 256", "read 232"}));
  EXPECT_EQ(s.Control(kControlPosition), 1000);
  ASSERT_EQ(tee.bytes.size(), 1000u);
  EXPECT_EQ(tee.bytes[999], static_cast<uint8_t>(999));

  s.ClearCalls();
  // 1000 bytes are left: three full chunks make 768 and the fourth brings only 232. That short
  // chunk ends the loop, although 5000 were asked for.
  EXPECT_EQ(s.Read(nullptr, 5000), 1000);  // stops at the first short chunk
  EXPECT_EQ(s.calls.back(), "read 256");
  EXPECT_EQ(s.Control(kControlShortRead), 1);
}

TEST(StreamPeek, RandomAccessLeavesThePosition) {
  sProbeStream s;
  s.Open(kRandomRead, sProbeStream::Counting(10));
  s.Seek(3);
  uint8_t b[4] = {};
  EXPECT_EQ(s.Peek(b, 4), 4);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[3], 6);
  EXPECT_EQ(s.Control(kControlPosition), 3);
  // Reads a real byte to show that the device stands at 3 again, not just the reported position.
  EXPECT_EQ(s.ReadByte(), 3u);
  EXPECT_EQ(s.Peek(b, 0), 0);
}

// Without a buffer there is nowhere to keep bytes read ahead, so the peek goes to DoPeek, which
// leaves the device where it is. The two bytes it cannot deliver get the fill byte, and the next
// read still starts at 0.
TEST(StreamPeek, SequentialUnbufferedAsksTheDevice) {
  sProbeStream s;
  s.Open(kStreamReadable, sProbeStream::Counting(3));
  s.Control(kControlSetFillByte, nullptr, 0xEE);
  uint8_t b[5] = {};
  EXPECT_EQ(s.Peek(b, 5), 3);
  EXPECT_EQ(s.calls, (Calls{"peek 5"}));
  EXPECT_EQ(b[2], 2);
  EXPECT_EQ(b[3], 0xEE);
  EXPECT_EQ(b[4], 0xEE);
  EXPECT_EQ(s.Control(kControlShortRead), 1);
  EXPECT_EQ(s.Control(kControlPosition), 0);
  EXPECT_EQ(s.ReadByte(), 0u);
}

// The device has already moved past the buffered bytes, so a peek that needs more must keep the
// unread ones and append behind them. Dropping 6 and 7 here would lose them for good.
TEST(StreamPeek, SequentialBufferedMovesUnreadBytesToTheFront) {
  sProbeStream s;
  s.Open(kStreamReadable, sProbeStream::Counting(20));
  ASSERT_EQ(s.SetBufferSize(8), 1);
  uint8_t b[8] = {};
  EXPECT_EQ(s.Read(b, 6), 6);  // buffer holds 0..7, index 6
  EXPECT_EQ(s.Peek(b, 4), 4);  // 6, 7 kept, 8..13 read behind them
  EXPECT_EQ(b[0], 6);
  EXPECT_EQ(b[3], 9);
  EXPECT_EQ(s.Control(kControlPosition), 6);
  // Bytes 6 to 13 now wait: the two kept ones and the six read behind them.
  EXPECT_EQ(s.Control(kControlBuffered), 8);
  EXPECT_EQ(s.Read(b, 8), 8);
  EXPECT_EQ(b[0], 6);
  EXPECT_EQ(b[7], 13);

  s.Control(kControlSetFillByte, nullptr, 0x55);
  uint8_t big[12] = {};
  EXPECT_EQ(s.Peek(big, 12), 6);  // the device has 14..19 left
  EXPECT_EQ(big[5], 19);
  EXPECT_EQ(big[6], 0x55);
  EXPECT_EQ(s.Control(kControlShortRead), 1);
}

TEST(StreamRead, SequentialBufferRefillsOnceUsedUp) {
  sProbeStream s;
  s.Open(kStreamReadable, sProbeStream::Counting(40));
  ASSERT_EQ(s.SetBufferSize(16), 1);
  uint8_t b[40] = {};
  EXPECT_EQ(s.Read(b, 10), 10);
  EXPECT_EQ(s.Read(b + 10, 10), 10);  // 6 from the buffer, then a refill from the front
  EXPECT_EQ(s.Read(b + 20, 20), 20);
  for (int i = 0; i < 40; i++) ASSERT_EQ(b[i], i);
  // The third refill asks for 16 and gets only the last 8 bytes, yet no flag goes up. The flag
  // reports what the caller missed, and each call here got its full count.
  EXPECT_EQ(s.Control(kControlShortRead), 0);
  // The first refill serves 10 bytes and then 6, the second 4 and then 12, and the third the last
  // 8.
  EXPECT_EQ(s.calls, (Calls{"read 16", "read 16", "read 16"}));
}

TEST(StreamSeek, SequentialStreamsStayPutAndRandomOnesStopAtTheStart) {
  sProbeStream seq;
  seq.Open(kStreamReadable, sProbeStream::Counting(10));
  seq.Read(nullptr, 4);
  seq.ClearCalls();
  // On a sequential stream a seek is no error: it returns the unchanged position and leaves the
  // device alone. Callers must compare the result with their target.
  EXPECT_EQ(seq.Seek(1), 4);
  EXPECT_EQ(seq.Skip(2), 4);
  EXPECT_TRUE(seq.calls.empty());

  sProbeStream s;
  s.Open(kRandomRead, sProbeStream::Counting(10));
  EXPECT_EQ(s.Seek(6), 6);
  // A target before the start is moved to 0 instead of being refused.
  EXPECT_EQ(s.Seek(-5), 0);
  EXPECT_EQ(s.Skip(3), 3);
  EXPECT_EQ(s.SeekFromEnd(-2), 8);
  EXPECT_EQ(s.Skip(INT32_MIN), 0);  // no overflow, just the start
  s.ClearCalls();
  EXPECT_EQ(s.Seek(0), 0);  // already there: no device call
  EXPECT_TRUE(s.calls.empty());
}

TEST(StreamBuffer, InlineUpToEightBytesAndRefusals) {
  sProbeStream s;
  s.Open(kStreamReadable, sProbeStream::Counting(32));
  ASSERT_EQ(s.SetBufferSize(8), 1);
  EXPECT_TRUE(s.MainBufferInline());
  EXPECT_EQ(s.Control(kControlBufferSize), 8);
  // Nine bytes no longer fit the inline array, so the buffer moves out of the object.
  ASSERT_EQ(s.Control(kControlSetBufferSize, nullptr, 9), 1);
  EXPECT_TRUE(s.HasMainBuffer());
  EXPECT_FALSE(s.MainBufferInline());
  EXPECT_EQ(s.ReadByte(), 0u);  // 8 bytes wait unconsumed
  // Resizing is refused while unread bytes wait, because a sequential device could not deliver
  // them a second time. The old size of 9 stays in force.
  EXPECT_EQ(s.SetBufferSize(4), 0);
  EXPECT_EQ(s.Control(kControlBufferSize), 9);
  EXPECT_EQ(s.SetBufferSize(1 << 30), 0);         // unconsumed bytes still
  EXPECT_EQ(s.Control(kControlFlushDiscard), 0);  // drops them
  // With nothing waiting, size 0 is accepted and removes the buffer.
  EXPECT_EQ(s.SetBufferSize(0), 1);
  EXPECT_FALSE(s.HasMainBuffer());

  sProbeStream w;
  w.Open(kStreamWritable);
  ASSERT_EQ(w.Control(kControlSetOutputBufferSize, nullptr, 8), 1);
  EXPECT_TRUE(w.WriteBufferInline());
  EXPECT_EQ(w.Control(kControlOutputBufferSize), 8);
  ASSERT_EQ(w.SetWriteBufferSize(100), 1);
  EXPECT_FALSE(w.WriteBufferInline());
  w.maxWrite = 0;
  // The write succeeds although the device takes nothing, since the three bytes only go as far as
  // the buffer.
  EXPECT_EQ(w.Write("abc", 3), 3);
  EXPECT_EQ(w.SetWriteBufferSize(4), 0);  // the device takes nothing: the bytes still wait
  EXPECT_EQ(w.Control(kControlOutputBuffered), 3);
}

TEST(StreamWindow, ReadsGoThroughTheWindowAndLargeOnesBypassIt) {
  sProbeStream s;
  s.Open(kRandomRead, sProbeStream::Counting(100));
  ASSERT_EQ(s.SetBufferSize(16), 1);
  s.ClearCalls();
  uint8_t b[64] = {};
  EXPECT_EQ(s.Read(b, 4), 4);
  EXPECT_EQ(s.Read(b + 4, 4), 4);
  // One device read of 16 serves both small reads.
  EXPECT_EQ(s.calls, (Calls{"read 16"}));
  // The request is larger than the buffer, but after the 8 bytes left in the window only 12
  // remain. That is below 16, so they come through a new window and not straight from the device.
  EXPECT_EQ(s.Read(b + 8, 20), 20);  // 8 from the window, 12 from a new one at 16
  for (int i = 0; i < 28; i++) ASSERT_EQ(b[i], i);
  EXPECT_EQ(s.Control(kControlPosition), 28);

  s.ClearCalls();
  // The window now covers 16 to 31, so moving to 20 needs no device call.
  EXPECT_EQ(s.Seek(20), 20);  // inside the window
  EXPECT_TRUE(s.calls.empty());
  EXPECT_EQ(s.ReadByte(), 20u);
  EXPECT_EQ(s.Seek(60), 60);
  EXPECT_EQ(s.Read(b, 32), 32);  // at least the buffer's size: straight from the device
  EXPECT_EQ(b[0], 60);
  EXPECT_EQ(b[31], 91);
  EXPECT_EQ(s.calls, (Calls{"seek 60", "read 32"}));
  EXPECT_EQ(s.Seek(500), 100);  // a buffered stream stops at its length
}

TEST(StreamWindow, WritesReachTheDeviceAtTheirPlaces) {
  sProbeStream s;
  s.Open(kRandomReadWrite, std::vector<uint8_t>(32, '.'));
  ASSERT_EQ(s.SetBufferSize(8), 1);
  s.ClearCalls();
  EXPECT_EQ(s.Write("abcd", 4), 4);
  EXPECT_TRUE(s.calls.empty());
  // The four bytes live only in the window; the dirty mark is what gets them written back before
  // the window moves on.
  EXPECT_EQ(s.Dirty(), 1);
  EXPECT_EQ(s.Seek(20), 20);
  EXPECT_EQ(s.ReadByte(), uint32_t{'.'});
  // ReadByte consumed offset 20, so "xy" lands at 21 and 22.
  EXPECT_EQ(s.Write("xy", 2), 2);
  EXPECT_EQ(s.SeekFromEnd(0), 32);
  EXPECT_EQ(s.Write("END", 3), 3);
  // 32 + 3 = 35: the length already counts bytes that still wait in the window.
  EXPECT_EQ(s.Control(kControlLength), 35);
  EXPECT_EQ(s.Write("0123456789", 10), 10);  // at least the buffer: straight through
  EXPECT_EQ(s.Control(kControlLength), 45);
  // Offset 2 was first written through a window since replaced, so the byte has to come back from
  // the device as 'c'.
  EXPECT_EQ(s.Seek(2), 2);
  EXPECT_EQ(s.ReadByte(), uint32_t{'c'});
  // The close sends what the window still holds, so it must come before the comparison. The probe
  // keeps its bytes until the next Open.
  EXPECT_EQ(s.Close(), 0);
  EXPECT_EQ(std::string(s.bytes.begin(), s.bytes.end()),
            "abcd.................xy.........END0123456789");
}

TEST(StreamWindow, WriteBackTheDeviceTakesOnlyInPart) {
  sProbeStream s;
  s.Open(kRandomReadWrite, std::vector<uint8_t>(16, '.'));
  ASSERT_EQ(s.SetBufferSize(8), 1);
  EXPECT_EQ(s.Write("abcdef", 6), 6);
  s.maxWrite = 2;
  // Keep means that bytes the device refuses stay in the window. "ab" goes out, the window then
  // starts at 2 with "cdef" in it, and the position remains 2 + 4 = 6.
  EXPECT_EQ(s.Control(kControlFlushKeep), 0);  // two bytes went, four still wait
  EXPECT_EQ(s.Dirty(), 1);
  EXPECT_EQ(s.WindowStart(), 2);
  EXPECT_EQ(s.Control(kControlPosition), 6);
  s.maxWrite = 100;
  EXPECT_EQ(s.Control(kControlFlushKeep), 1);
  EXPECT_EQ(std::string(s.bytes.begin(), s.bytes.begin() + 8), "abcdef..");
  // Nothing was lost, only delayed, so the partial write-back leaves the flag down.
  EXPECT_EQ(s.Control(kControlShortWrite), 0);
}

// Giving up throws away what the device refuses. Six bytes were accepted and two arrive, so length
// and position fall back to 2; otherwise the stream would claim four bytes that the device does
// not hold.
TEST(StreamWindow, GiveUpAtTheEndCutsTheLength) {
  sProbeStream s;
  s.Open(kRandomReadWrite);
  ASSERT_EQ(s.SetBufferSize(8), 1);
  EXPECT_EQ(s.Write("abcdef", 6), 6);
  EXPECT_EQ(s.Control(kControlLength), 6);
  s.maxWrite = 2;
  EXPECT_EQ(s.Control(kControlFlushGiveUp), 0);
  // Unlike the flush that keeps its bytes, this one loses data the caller was told was written, so
  // the flag goes up.
  EXPECT_EQ(s.Control(kControlShortWrite), 1);
  EXPECT_EQ(s.Control(kControlLength), 2);
  EXPECT_EQ(s.Control(kControlPosition), 2);
  EXPECT_EQ(s.Dirty(), 0);
}

TEST(StreamWindow, RestOfAWriteAfterAPartialWriteBackNeverPassesTheBuffer) {
  sProbeStream s;
  s.Open(kRandomReadWrite);
  ASSERT_EQ(s.SetBufferSize(8), 1);
  EXPECT_EQ(s.Write("abcdef", 6), 6);
  s.maxWrite = 1;
  EXPECT_EQ(s.Write("ghijk", 5), 3);  // 2 fit, the write-back moves 1 byte out, 1 more fits
  // 'j' and 'k' found no room. Writing them anyway would run past the 8-byte buffer.
  EXPECT_EQ(s.Control(kControlTakeShortWrite), 1);
  // 6 + 3 accepted bytes make 9, although only 'a' has reached the device.
  EXPECT_EQ(s.Control(kControlPosition), 9);
  s.maxWrite = 100;
  EXPECT_EQ(s.Control(kControlFlushKeep), 1);
  EXPECT_EQ(std::string(s.bytes.begin(), s.bytes.end()), "abcdefghi");
}

TEST(StreamWrite, SequentialWriteBuffer) {
  sProbeStream s;
  s.Open(kStreamWritable);
  ASSERT_EQ(s.Control(kControlSetOutputBufferSize, nullptr, 4), 1);
  EXPECT_EQ(s.Write("ab", 2), 2);
  EXPECT_TRUE(s.calls.empty());
  EXPECT_EQ(s.Control(kControlOutputBuffered), 2);
  // The count covers bytes accepted from the caller, including those still in the buffer.
  EXPECT_EQ(s.Control(kControlWritten), 2);
  EXPECT_EQ(s.Write("cdefgh", 6), 6);
  EXPECT_EQ(s.Write("0123456789", 10), 10);  // larger than the buffer: straight through
  // "cd" completes the first block of four and "efgh" makes the second. Both must leave before the
  // ten bytes go straight through, or the output would be out of order.
  EXPECT_EQ(s.calls, (Calls{"write 4", "write 4", "write 10"}));
  EXPECT_EQ(s.Write("xyz", 3), 3);
  EXPECT_EQ(s.Control(kControlOutputDone), 0);  // the base cannot tell; devices can
  // Ending sends the waiting "xyz" and only then takes the writable flag away. After that Write
  // returns 0 and the output counts as done.
  EXPECT_EQ(s.Control(kControlEndWriting), 1);
  EXPECT_EQ(std::string(s.bytes.begin(), s.bytes.end()), "abcdefgh0123456789xyz");
  EXPECT_EQ(s.Flags() & kStreamWritable, 0u);
  EXPECT_EQ(s.Write("more", 4), 0);
  EXPECT_EQ(s.Control(kControlOutputDone), 1);
  // 2 + 6 + 10 + 3 = 21; the refused "more" adds nothing.
  EXPECT_EQ(s.Control(kControlWritten), 21);
}

// Three ways to empty the write buffer when the device takes two bytes a call. Keep sends "ab" and
// holds "cdef"; give up sends "cd" and drops "ef"; discard drops "gh" without sending it.
TEST(StreamWrite, SequentialFlushModes) {
  sProbeStream s;
  s.Open(kStreamWritable);
  ASSERT_EQ(s.SetWriteBufferSize(8), 1);
  s.Write("abcdef", 6);
  s.maxWrite = 2;
  EXPECT_EQ(s.Control(kControlFlushWriteKeep), 0);
  EXPECT_EQ(s.Control(kControlOutputBuffered), 4);
  EXPECT_EQ(s.Control(kControlFlushWriteGiveUp), 0);
  EXPECT_EQ(s.Control(kControlOutputBuffered), 0);
  EXPECT_EQ(std::string(s.bytes.begin(), s.bytes.end()), "abcd");
  s.Write("gh", 2);
  // The device would have taken both bytes, so the result 0 and the empty buffer come from
  // dropping them.
  EXPECT_EQ(s.Control(kControlFlushWriteDiscard), 0);
  EXPECT_EQ(s.Control(kControlOutputBuffered), 0);
  EXPECT_EQ(s.Control(kControlShortWrite), 0);      // write buffer flushes set no flag
  EXPECT_EQ(s.Control(kControlFlushWriteKeep), 1);  // nothing waits
  s.maxWrite = 0;
  // Eight bytes exactly fill the buffer and are kept there, so the next byte can enter only if the
  // device makes room.
  s.Write("12345678", 8);
  EXPECT_EQ(s.Write("9", 1), 0);  // full, and the device takes nothing
  EXPECT_EQ(s.Control(kControlShortWrite), 1);
}

// A memory stream that tells when it is deleted.
struct sWatchedStream : sProbeStream {
  // Borrowed: the flag must outlive the stream, because the destructor writes through it.
  bool* deleted;
  explicit sWatchedStream(bool* flag) : deleted(flag) {}
  ~sWatchedStream() override { *deleted = true; }
};

TEST(StreamChild, EveryOperationActsOnTheChild) {
  sProbeStream parent, child;
  parent.Open(kRandomReadWrite, Bytes("parent"));
  child.Open(kRandomReadWrite, Bytes("child bytes"));
  // The 0 leaves ownership with the caller, as the child is a local here. kStreamWritable is the
  // flag taken away from the child, and 6 is where the child is made to stand.
  parent.Attach(&child, 0, kStreamWritable, 6, -1, -1);
  parent.ClearCalls();

  EXPECT_EQ(parent.Flags(), child.Flags());
  EXPECT_EQ(parent.Flags() & kStreamWritable, 0u);
  EXPECT_EQ(parent.Control(kControlPosition), 6);
  EXPECT_EQ(parent.Control(kControlLength), 11);
  EXPECT_EQ(parent.Seek(1), 1);
  EXPECT_EQ(ReadU8(parent), uint32_t{'h'});
  EXPECT_EQ(PeekU8(parent), uint32_t{'i'});
  EXPECT_EQ(parent.Write("X", 1), 0);  // the child is no longer writable
  EXPECT_EQ(parent.Control(kControlSetFillByte, nullptr, 3), -1);
  // The setting made through the parent has landed in the child, as did the read position: after
  // 'h' the next byte is 'i'.
  EXPECT_EQ(child.Control(kControlFillByte), 3);
  EXPECT_EQ(parent.ReadBits(8), uint32_t{'i'});
  EXPECT_TRUE(parent.calls.empty());

  // Closing acts on the child and detaches it. The parent then works on its own device again, from
  // its own untouched position 0. The child is destroyed before the parent here, so the parent
  // must no longer refer to it by then.
  EXPECT_EQ(parent.Close(), 0);
  EXPECT_EQ(child.closes, 1);
  EXPECT_EQ(parent.closes, 0);  // the parent's own device is left alone
  EXPECT_NE(parent.Flags() & kStreamOpen, 0u);
  EXPECT_EQ(ReadU8(parent), uint32_t{'p'});
}

TEST(StreamChild, OwnedChildIsDeletedAndAFailedCloseKeepsIt) {
  bool deleted = false;
  auto* child = new sWatchedStream(&deleted);
  child->Open(kStreamReadable, Bytes("x"));
  sProbeStream parent;
  parent.Open(kStreamReadable);
  // The 1 hands the child to the parent, which deletes it after a successful close.
  parent.Attach(child, 1, 0, -1, -1, -1);
  child->closeResult = -7;
  // The child's error comes back to the caller and the child stays attached and alive, so the
  // close can be tried again.
  EXPECT_EQ(parent.Close(), -7);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(ReadU8(parent), uint32_t{'x'});  // still attached
  child->closeResult = 0;
  EXPECT_EQ(parent.Close(), 0);
  EXPECT_TRUE(deleted);
}

TEST(StreamChild, DestroyingTheParentClosesChildAndOwnDevice) {
  bool deleted = false;
  // Both strings stand outside the block because they receive the bytes while the streams are
  // being destroyed.
  std::string parentAtClose, childAtClose;
  {
    sProbeStream parent;
    parent.Open(kStreamWritable);
    parent.contentAtClose = &parentAtClose;
    // Written before the attach, so it goes to the parent's own device; "kid" comes after it and
    // goes to the child.
    parent.Write("own", 3);
    auto* child = new sWatchedStream(&deleted);
    child->Open(kStreamWritable);
    child->contentAtClose = &childAtClose;
    parent.Attach(child, 1, 0, -1, -1, -1);
    parent.Write("kid", 3);
  }
  EXPECT_TRUE(deleted);
  EXPECT_EQ(childAtClose, "kid");
  EXPECT_EQ(parentAtClose, "own");
}

TEST(StreamTee, GetsEveryByteReadAndEverySeek) {
  sProbeStream s, tee;
  s.Open(kRandomRead, Bytes("abcdefgh"));
  // The tee needs random access here, since a sequential stream would stay put when the seek is
  // passed on.
  tee.Open(kStreamWritable | kStreamRandomAccess | kStreamReadable);
  EXPECT_EQ(s.Control(kControlSetTee, &tee, 0), 0);
  uint8_t b[3];
  s.Read(b, 3);
  uint8_t peeked[2];
  s.Peek(peeked, 2);  // a peek is not a read
  EXPECT_EQ(std::string(tee.bytes.begin(), tee.bytes.end()), "abc");
  s.Seek(1);
  // The seek has moved the tee to 1 as well. Without that, the next two bytes would be appended
  // and the tee would hold "abcbc".
  EXPECT_EQ(tee.Control(kControlPosition), 1);
  s.Read(b, 2);
  EXPECT_EQ(std::string(tee.bytes.begin(), tee.bytes.end()), "abc");  // overwrote "bc"
  s.Control(kControlSetTee, nullptr, 0);
  s.Read(b, 3);
  // Once detached, the tee stays at 3 while the source reads on to 6.
  EXPECT_EQ(tee.Control(kControlPosition), 3);
}

TEST(StreamClose, LifeCycle) {
  sProbeStream s;
  EXPECT_EQ(s.Close(), 0);  // never opened: the device is not asked
  EXPECT_EQ(s.closes, 0);
  s.Open(kRandomRead, sProbeStream::Counting(10));
  s.Seek(5);
  s.closeResult = -2;
  // A failed close changes nothing: position and flags survive, and a later Close can still
  // succeed.
  EXPECT_EQ(s.Close(), -2);
  EXPECT_EQ(s.Control(kControlPosition), 5);
  EXPECT_NE(s.Flags(), 0u);
  s.closeResult = 0;
  EXPECT_EQ(s.Close(), 0);
  EXPECT_EQ(s.Flags(), 0u);
  EXPECT_EQ(s.Control(kControlPosition), 0);
  EXPECT_EQ(s.Control(kControlLength), 0);
  // Settings made on a closed stream do not last, because the next Open puts them back to their
  // defaults.
  s.Control(kControlSetFillByte, nullptr, 1);
  s.Control(kControlSetReadBitOrder, nullptr, 1);
  s.Open(kStreamReadable, sProbeStream::Counting(3));  // and it opens again, as new
  EXPECT_EQ(s.Control(kControlFillByte), -1);
  EXPECT_EQ(s.Control(kControlReadBitOrder), 0);
  EXPECT_EQ(s.ReadByte(), 0u);

  // Destroyed while open: its DoClose runs and sends the bytes still waiting.
  std::string atClose;
  {
    // The probe's own destructor has to call CloseAll: once the base destructor runs, a virtual
    // call no longer reaches the probe's DoClose, and the waiting bytes would be lost.
    sProbeStream open;
    open.Open(kStreamWritable);
    open.contentAtClose = &atClose;
    open.SetWriteBufferSize(64);
    open.Write("late", 4);
    EXPECT_TRUE(open.calls.empty());
  }
  EXPECT_EQ(atClose, "late");
}

// The unfinished byte must be padded and placed behind "ab" before the buffer goes out, so a
// single write carries three bytes. It is logged after "close" because DoClose is what releases
// the buffers.
TEST(StreamClose, ReleaseBuffersSendsWhatWaits) {
  sProbeStream s;
  s.Open(kStreamWritable);
  s.SetWriteBufferSize(16);
  s.Control(kControlSetPadBits, nullptr, 1);
  s.Write("ab", 2);
  s.WriteBits(0, 3);
  EXPECT_EQ(s.Close(), 0);
  ASSERT_EQ(s.bytes.size(), 3u);
  // In bit order 0 the three zeros take bits 0 to 2 and the five pad ones take bits 3 to 7, which
  // gives 11111000.
  EXPECT_EQ(s.bytes[2], 0xF8);  // 3 zero bits, then pad ones
  EXPECT_EQ(s.calls, (Calls{"close", "write 3"}));
}

TEST(StreamControl, PositionsLengthsAndFlags) {
  sProbeStream r;
  r.Open(kRandomReadWrite, sProbeStream::Counting(10));
  r.Seek(4);
  EXPECT_EQ(r.Control(kControlPosition), 4);
  // A random-access stream has one position for both directions, so the written count follows the
  // seek although nothing was written.
  EXPECT_EQ(r.Control(kControlWritten), 4);
  EXPECT_EQ(r.Control(kControlLength), 10);
  EXPECT_EQ(r.Control(kControlRemaining), 6);
  EXPECT_EQ(r.Control(kControlRemainingAlias), 6);
  EXPECT_EQ(r.Control(kControlAtEnd), 0);
  EXPECT_EQ(r.Control(kControlInputDone), 0);
  EXPECT_EQ(r.Control(kControlOutputDone), 0);
  r.SeekFromEnd(0);
  EXPECT_EQ(r.Control(kControlAtEnd), 1);
  EXPECT_EQ(r.Control(kControlInputDone), 1);
  EXPECT_EQ(r.Control(kControlOutputDone), 1);
  EXPECT_EQ(r.Control(kControlWriteDrained), 0);
  for (uint32_t code : {5u, 8u, 35u, 36u, 41u, 45u, 48u, 52u, 60u, 4096u})
    EXPECT_EQ(r.Control(code, nullptr, 1), 0) << code;

  sProbeStream s;
  s.Open(kStreamReadable | kStreamWritable, sProbeStream::Counting(10));
  // The probe has one offset for both directions, but a sequential sStream counts reading and
  // writing apart: 3 bytes written, 2 read.
  s.Write("abc", 3);
  s.Read(nullptr, 2);
  EXPECT_EQ(s.Control(kControlPosition), 2);
  EXPECT_EQ(s.Control(kControlWritten), 3);
  // kControlWriteDrained decides for a sequential stream.
  EXPECT_EQ(s.Control(kControlOutputDone), 0);

  sProbeStream w;
  w.Open(kStreamWritable);
  EXPECT_EQ(w.Control(kControlInputDone), 1);  // not readable
}

TEST(StreamControl, InputDoneLooksAtTheBufferFirst) {
  sProbeStream s;
  s.Open(kStreamReadable, sProbeStream::Counting(4));
  s.SetBufferSize(4);
  s.ReadByte();  // the buffer holds all 4 bytes, 1 consumed
  s.Control(kControlPosition);
  EXPECT_EQ(s.Control(kControlBuffered), 3);
  // The device is used up, but three bytes still wait in the buffer, so the input is not done
  // until those are read as well.
  EXPECT_EQ(s.Control(kControlInputDone), 0);
  s.Read(nullptr, 3);
  EXPECT_EQ(s.Control(kControlBuffered), 0);
  EXPECT_EQ(s.Control(kControlInputDone), 1);
}

TEST(StreamControl, SettingsReturnTheOldValue) {
  sProbeStream r, s;
  r.Open(kRandomReadWrite);
  s.Open(kStreamReadable | kStreamWritable);
  for (sProbeStream* m : {&r, &s}) {
    EXPECT_EQ(m->Control(kControlSetFillByte, nullptr, 0x41), -1);
    EXPECT_EQ(m->Control(kControlFillByte), 0x41);
    EXPECT_EQ(m->Control(kControlSetFillByte, nullptr, -1), 0x41);
    // Bit orders are stored as 0 or 1, so 5 comes back as 1.
    EXPECT_EQ(m->Control(kControlSetReadBitOrder, nullptr, 5), 0);
    EXPECT_EQ(m->Control(kControlReadBitOrder), 1);
    // Pad bits are stored as a whole mask: a set value reads back as -1, with every bit one,
    // whatever number was passed.
    EXPECT_EQ(m->Control(kControlSetPadBits, nullptr, 9), 0);
    EXPECT_EQ(m->Control(kControlPadBits), -1);
    EXPECT_EQ(m->Control(kControlSetPadBits, nullptr, 0), -1);
  }
  // Random access shares one bit order for reading and writing.
  EXPECT_EQ(r.Control(kControlSetWriteBitOrder, nullptr, 0), 1);
  EXPECT_EQ(r.Control(kControlReadBitOrder), 0);
  EXPECT_EQ(r.Control(kControlWriteBitOrder), 0);
  // On a sequential stream the two orders are separate. The loop changed only the one for reading,
  // so the old value for writing is still 0.
  EXPECT_EQ(s.Control(kControlSetWriteBitOrder, nullptr, 1), 0);
  EXPECT_EQ(s.Control(kControlReadBitOrder), 1);
  EXPECT_EQ(s.Control(kControlWriteBitOrder), 1);

  s.Write("x", 0);
  r.SetBufferSize(16);
  r.Write("abc", 3);
  EXPECT_EQ(r.Control(kControlOutputBuffered), 3);  // the index in the window
  EXPECT_EQ(r.Control(kControlOutputBufferSize), 16);
  // On random access the output buffer and the main buffer are the same window, so setting one
  // changes the other. The three waiting bytes are sent before the window shrinks to 4.
  EXPECT_EQ(r.Control(kControlSetOutputBufferSize, nullptr, 4), 1);  // flushed first
  EXPECT_EQ(r.Control(kControlBufferSize), 4);
  EXPECT_EQ(r.bytes.size(), 3u);
}

TEST(StreamControl, EndReadingAndWriting) {
  sProbeStream seq;
  seq.Open(kStreamReadable, sProbeStream::Counting(4));
  EXPECT_EQ(seq.Control(kControlEndReading), 1);
  EXPECT_EQ(seq.Flags() & kStreamReadable, 0u);
  uint8_t b[2];
  EXPECT_EQ(seq.Read(b, 2), 0);

  sProbeStream buffered;
  buffered.Open(kStreamReadable, sProbeStream::Counting(8));
  buffered.SetBufferSize(8);
  buffered.ReadByte();
  // The 0 tells the caller that seven unread bytes were thrown away. In that case the stream also
  // stays readable.
  EXPECT_EQ(buffered.Control(kControlEndReading), 0);  // read-ahead was dropped
  EXPECT_NE(buffered.Flags() & kStreamReadable, 0u);
  EXPECT_EQ(buffered.Control(kControlBuffered), 0);

  sProbeStream r;
  r.Open(kRandomRead, sProbeStream::Counting(4));
  // Three bits leave the position at byte 0 with the byte partly used; ending the reading moves on
  // to byte 1.
  r.ReadBits(3);
  EXPECT_EQ(r.Control(kControlEndReading), 1);
  EXPECT_NE(r.Flags() & kStreamReadable, 0u);  // random access keeps reading
  EXPECT_EQ(r.Control(kControlPosition), 1);   // aligned past the partly read byte

  sProbeStream w;
  w.Open(kStreamWritable);
  w.SetWriteBufferSize(8);
  w.Write("ab", 2);
  w.WriteBits(1, 1);
  EXPECT_EQ(w.Control(kControlFlushWriting), 1);
  // The single bit was padded to a full byte and sent behind "ab".
  EXPECT_EQ(w.bytes.size(), 3u);
  EXPECT_NE(w.Flags() & kStreamWritable, 0u);
  w.Write("c", 1);
  w.maxWrite = 0;
  // While 'c' cannot be delivered, the writable flag stays, so the caller may try again. The
  // second try sends it, which makes the fourth byte.
  EXPECT_EQ(w.Control(kControlEndWriting), 0);  // the device took nothing
  EXPECT_NE(w.Flags() & kStreamWritable, 0u);
  w.maxWrite = 100;
  EXPECT_EQ(w.Control(kControlEndWriting), 1);
  EXPECT_EQ(w.Flags() & kStreamWritable, 0u);
  EXPECT_EQ(w.bytes.size(), 4u);
}

}  // namespace
