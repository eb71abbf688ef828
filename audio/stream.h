// stream.h: buffered byte streams with a numbered control interface.
//
// WHAT IT DOES
//   sStream is one byte-stream interface over many devices: a disk file (sFileStream,
//   audio/file_stream.h), bytes in memory (sMemoryStream, audio/memory_stream.h), the sound
//   card's waveOut queue (sWaveOutStream, audio/waveout_stream.h) and the MPEG audio decoder
//   (sMpegStream, audio/mpeg.h). On top of the five small device operations a device supplies,
//   the base adds what every device shares:
//     - capabilities (readable, writable, random access) and a position and a length,
//     - short-read and short-write flags, and an optional fill byte for input that never came,
//     - optional buffering: a main buffer (a sequential reader's read-ahead, or the window of a
//       random-access stream) and, for sequential writers, a write buffer,
//     - bit fields of 1 to 25 bits in either bit order, integers of 8 to 64 bits in either byte
//       order, and zero-terminated or delimited text,
//     - forwarding of every operation to an attached child stream, and a tee stream that gets a
//       copy of everything read.
//
// HOW TO USE IT
//     sFileStream file;
//     if (file.Open("song.mp3", sFileStream::kRandomRead) != 0) { ...cannot open... }
//     uint32_t tag = PeekU32BE(file);          // position unchanged
//     uint8_t block[4096];
//     int got = file.Read(block, sizeof block);
//     if (file.Control(kControlTakeShortRead)) { ...fewer than asked arrived... }
//     file.Close();
//
//   A device derives from sStream and overrides the Do* operations it has. Its Open first
//   Close()s the stream, readies the device and then calls InitOpen with the capabilities the
//   device gives. Its DoClose calls ReleaseBuffers() before it lets go of the device. Its
//   destructor calls CloseAll(), so that its own DoClose runs (by the time the base destructor
//   runs, only the base's DoClose is left). A device with settings of its own adds Control codes:
//
//     using sStream::Control;                       // keep the short form visible
//     int Control(uint32_t code, void* pointer, int value) override {
//       if (!Child() && code == kMyCode) return ...;
//       return sStream::Control(code, pointer, value);  // every other code, and the child
//     }
//
// LIMITS AND CONVENTIONS
//   - Nothing is thrown and nothing is printed. Operations return byte counts, 1/0, or 0/-1 for
//     opening; trouble stays in flags that the caller takes through Control.
//   - Positions and lengths are signed 32-bit: a stream holds less than 2 GiB.
//   - A device count below 0 (a failed C runtime call, say) counts as 0 bytes.
//   - Buffers of 1 to 8 bytes live inside the object; larger ones on the heap. Reads and writes
//     at least as large as the buffer bypass it. Skipping reads through a 256-byte scratch area.
//   - A sequential reader's main buffer is topped up into the room behind its data; once every
//     byte in it has been consumed, a read that needs more refills it from the front. Peek moves
//     unread bytes to the front to make room; FlushBuffer(2) (kControlFlushDiscard) drops them.
//   - Bit-field widths above 25 are refused: reads return 0 and consume nothing, writes return 0.
//   - One thread at a time per stream; there are no locks.
//   - Linking: the CMake target varnelle_audio holds the streams and the decoder and needs only
//     the standard library; sWaveOutStream is in varnelle_audio_waveout, which also needs the
//     platform layer.
#pragma once

#include <cstdint>

// The flag word (Flags()).
enum : uint32_t {
  kStreamOpen = 1,
  kStreamReadable = 2,
  kStreamWritable = 4,
  kStreamRandomAccess = 8,    // seeks; one main buffer serves reading and writing
  kStreamReadWriteFile = 16,  // set only by sFileStream's read-write mode
};

// The base Control codes; codes without a name here return 0. Devices use 36 to 41 (file and
// waveOut streams) and 4096 up (the MPEG decoder).
enum : uint32_t {
  kControlPosition = 0,
  kControlWritten = 1,     // random access: the position; sequential: bytes written so far
  kControlInputDone = 2,   // 1 when nothing more can be read
  kControlOutputDone = 3,  // 1 when everything written has reached the device
  kControlLength = 4,
  kControlShortRead = 9,
  kControlTakeShortRead = 10,  // returns the flag, then clears it
  kControlShortWrite = 11,
  kControlTakeShortWrite = 12,  // returns the flag, then clears it
  kControlRemaining = 13,       // length - position
  // Code 14 answers as 13 does, on purpose: callers use the codes by number, and both numbers
  // are in use. Neither goes, and 14 takes no other meaning.
  kControlRemainingAlias = 14,
  kControlSetBufferSize = 15,  // SetBufferSize(value)
  kControlBufferSize = 16,
  kControlBuffered = 17,             // bytes in the main buffer not yet consumed
  kControlSetOutputBufferSize = 18,  // random access: SetBufferSize; sequential: SetWriteBufferSize
  kControlOutputBufferSize = 19,
  kControlOutputBuffered = 20,  // random access: the index in the window; sequential: write fill
  kControlSetFillByte = 21,     // value -1 for none; returns the old one
  kControlFillByte = 22,
  kControlSetReadBitOrder = 23,  // 0: least significant bit first; 1: most significant first
  kControlReadBitOrder = 24,
  kControlSetWriteBitOrder = 25,  // random access: the shared read bit order
  kControlWriteBitOrder = 26,
  kControlSetPadBits = 27,  // value != 0: partial bytes are completed with ones
  kControlPadBits = 28,
  kControlFlushKeep = 29,  // FlushBuffer(0), (1), (2)
  kControlFlushGiveUp = 30,
  kControlFlushDiscard = 31,
  kControlFlushWriteKeep = 32,  // FlushWriteBuffer(0), (1), (2)
  kControlFlushWriteGiveUp = 33,
  kControlFlushWriteDiscard = 34,
  kControlEndReading = 42,    // aligns and drops read-ahead; a sequential stream stops reading
  kControlEndWriting = 43,    // aligns, sends what waits, and stops writing
  kControlFlushWriting = 44,  // aligns and sends what waits
  kControlAtEnd = 49,         // 1 when the position is the length
  kControlWriteDrained = 50,  // sequential output completion test; the base answers 0
  kControlSetTee = 51,        // pointer: the sStream that gets a copy of every byte read
};

class sStream {
 public:
  sStream() = default;
  sStream(const sStream&) = delete;
  sStream& operator=(const sStream&) = delete;

  // ---- bytes (every public operation acts on the child instead, when one is attached) ----
  int Close();  // 0, or the device's negative result (the stream then stays as it was)
  int Read(void* buffer, int count);  // buffer null: skip count bytes
  int Peek(void* buffer, int count);  // the position does not move
  int Write(const void* buffer, int count);
  int32_t Seek(int32_t position);  // the position reached; sequential streams stay put
  int32_t Skip(int32_t delta);
  int32_t SeekFromEnd(int32_t delta);
  uint32_t Flags();
  int ReadAll(void* buffer, int count);         // 1 when all count bytes arrived
  int WriteAll(const void* buffer, int count);  // 1 when all count bytes were taken

  int Control(uint32_t code) { return Control(code, nullptr, 0); }

  // Makes this stream forward everything to child. In the child, position, written and length
  // take the given values where they are not -1, and the flag bits clearFlags are cleared.
  // With owns set, closing this stream deletes the child.
  void Attach(sStream* child, int owns, uint32_t clearFlags, int32_t position, int32_t written,
              int32_t length);

  // mode 0 keep: bytes the device does not take stay buffered; 1 give up: they are dropped
  // (FlushBuffer also sets short write); 2 discard: FlushBuffer also drops a sequential
  // reader's read-ahead, FlushWriteBuffer drops waiting bytes unsent.
  int FlushBuffer(int mode);
  int FlushWriteBuffer(int mode);
  int SetBufferSize(int size);  // refused (0) while bytes are buffered or without memory
  int SetWriteBufferSize(int size);

  // ---- bits: widths 0 to 25, in the orders of kControlSetReadBitOrder and
  // kControlSetWriteBitOrder ----
  uint32_t ReadByte();  // 0 when none arrives
  uint32_t PeekByte();
  int WriteByte(uint32_t byte);
  uint32_t ReadBit();
  uint32_t PeekBit();
  uint32_t ReadBits(int count);
  uint32_t PeekBits(int count);
  void SkipBits(int count);  // may go back on a random-access stream
  void AlignRead();
  int WriteBit(uint32_t bit);
  int WriteBits(uint32_t value, int count);
  int AlignWrite();  // completes a partial byte with the pad bits
  int ReadBitPosition();
  int WriteBitPosition();

  // ---- device interface, in slot order ----
 protected:
  virtual int DoClose();  // the base releases the buffers
  virtual int DoRead(void* buffer, int count);
  virtual int DoPeek(void* buffer, int count);
  virtual int DoWrite(const void* buffer, int count);
  virtual int32_t DoSeek(int32_t position);

 public:
  virtual int Control(uint32_t code, void* pointer, int value);
  virtual ~sStream();

 protected:
  // A device's Open calls this once the device is ready; a device's DoClose calls
  // ReleaseBuffers before it lets the device go.
  void InitOpen(uint32_t flags, int32_t position, int32_t length);
  void ReleaseBuffers();
  // What destructors call: closes the child, if any, and then this stream's own device.
  void CloseAll();
  sStream* Child() const { return child; }

 private:
  // The buffer engine's state, in this order. Devices reach it only through the operations
  // above; the stream tests' probe device (tests/stream/probe_stream.h) also reads where the
  // buffers lie, to check which bytes are held inside the object.
  friend class sProbeStream;

  uint8_t mainInline[8] = {};
  uint8_t* mainBuffer = nullptr;
  int32_t mainSize = 0;
  int32_t fill = 0;         // bytes of the main buffer that hold data
  int32_t index = 0;        // next byte of the main buffer to consume or overwrite
  int32_t windowStart = 0;  // stream position of mainBuffer[0]
  int32_t dirty = 0;        // the main buffer holds bytes the device has not received
  uint8_t writeInline[8] = {};
  uint8_t* writeBuffer = nullptr;
  int32_t writeSize = 0;
  int32_t writeFill = 0;
  int32_t readBitOrder = 0;
  int32_t readBitPos = 0;
  int32_t heldByte = 0;  // a sequential reader's partly read byte
  int32_t writeBitOrder = 0;
  int32_t writeBitCount = 0;
  int32_t writeBitBuffer = 0;
  int32_t padBits = 0;  // 0 or -1
  int32_t fillByte = -1;
  int32_t shortRead = 0;
  int32_t shortWrite = 0;
  int32_t position = 0;
  int32_t written = 0;
  int32_t length = 0;
  sStream* child = nullptr;
  int32_t ownsChild = 0;
  sStream* tee = nullptr;
  uint32_t flags = 0;
  int32_t devicePosition = 0;  // where the device stands: the window moves it only when needed

  int ReadCore(uint8_t* destination, int count);
  int DeviceRead(void* buffer, int count);
  int DeviceWrite(const void* buffer, int count);
  int32_t DeviceSeek(int32_t target);
  void PlaceDevice(int32_t target);
  void StoreFillByte(uint8_t* destination, int count);
  bool IsRandom() const { return (flags & kStreamRandomAccess) != 0; }
};

// ---- typed access: the value read, or 0 for bytes that did not arrive (the fill byte stands
// in for them when one is set). 8- and 16-bit results are sign- or zero-extended. ----
int32_t ReadS8(sStream& s);
int32_t ReadS16(sStream& s);
int32_t ReadS16BE(sStream& s);
int32_t ReadS32(sStream& s);
int32_t ReadS32BE(sStream& s);
int64_t ReadS64(sStream& s);
int64_t ReadS64BE(sStream& s);
uint32_t ReadU8(sStream& s);
uint32_t ReadU16(sStream& s);
uint32_t ReadU16BE(sStream& s);
uint32_t ReadU32(sStream& s);
uint32_t ReadU32BE(sStream& s);
uint64_t ReadU64(sStream& s);
uint64_t ReadU64BE(sStream& s);

int32_t PeekS8(sStream& s);
int32_t PeekS16(sStream& s);
int32_t PeekS16BE(sStream& s);
int32_t PeekS32(sStream& s);
int32_t PeekS32BE(sStream& s);
int64_t PeekS64(sStream& s);
int64_t PeekS64BE(sStream& s);
uint32_t PeekU8(sStream& s);
uint32_t PeekU16(sStream& s);
uint32_t PeekU16BE(sStream& s);
uint32_t PeekU32(sStream& s);
uint32_t PeekU32BE(sStream& s);
uint64_t PeekU64(sStream& s);
uint64_t PeekU64BE(sStream& s);

// 1 when every byte was taken.
int Write8(sStream& s, uint32_t value);
int Write16(sStream& s, uint32_t value);
int Write16BE(sStream& s, uint32_t value);
int Write32(sStream& s, uint32_t value);
int Write32BE(sStream& s, uint32_t value);
int Write64(sStream& s, uint64_t value);
int Write64BE(sStream& s, uint64_t value);

// ---- text ----
// Reads up to and including the delimiter (a zero byte for ReadCString), storing at most
// size - 1 bytes and always a terminating zero. A text too long for the buffer is cut and the
// rest consumed through the delimiter. 1 when the delimiter ended the text; 0 when the text was
// cut, size was not positive, or input ran short (the short-read flag is set, or was already).
int ReadUntil(sStream& s, char* buffer, int size, char delimiter);
int ReadCString(sStream& s, char* buffer, int size);
int WriteCString(sStream& s, const char* text);  // with its terminating zero
int WriteChars(sStream& s, const char* text);    // without
