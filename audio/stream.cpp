// sStream's byte core: opening and closing, the buffers, reading, peeking, writing, seeking and
// the child chain.
#include "audio/stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Skipping reads through this much stack, so that it never allocates.
constexpr int kSkipChunk = 256;

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

sStream::~sStream() {
  CloseAll();
  // A Close that failed leaves its buffers; nothing else will free them now.
  if (mainBuffer && mainBuffer != mainInline) delete[] mainBuffer;
  if (writeBuffer && writeBuffer != writeInline) delete[] writeBuffer;
}

void sStream::CloseAll() {
  Close();
  Close();  // after a child was let go, this stream's own device
}

// ---- device calls: every count the base sees is clamped to 0..count ----

int sStream::DeviceRead(void* buffer, int count) {
  int got = std::clamp(DoRead(buffer, count), 0, count);
  devicePosition += got;
  return got;
}

int sStream::DeviceWrite(const void* buffer, int count) {
  int got = std::clamp(DoWrite(buffer, count), 0, count);
  devicePosition += got;
  return got;
}

int32_t sStream::DeviceSeek(int32_t target) {
  devicePosition = std::max(DoSeek(target), 0);
  return devicePosition;
}

// The window's device reads and writes must happen at the stream positions of the bytes
// concerned; the device is moved only when it does not already stand there.
void sStream::PlaceDevice(int32_t target) {
  if (IsRandom() && devicePosition != target) DeviceSeek(target);
}

void sStream::StoreFillByte(uint8_t* destination, int count) {
  if (fillByte != -1 && count > 0) std::memset(destination, fillByte & 0xFF, count);
}

// ---- the base device: nothing ----

int sStream::DoClose() {
  ReleaseBuffers();
  return 0;
}
int sStream::DoRead(void*, int) { return 0; }
int sStream::DoPeek(void*, int) { return 0; }
int sStream::DoWrite(const void*, int) { return 0; }
int32_t sStream::DoSeek(int32_t) { return 0; }

// ---- life cycle ----

void sStream::InitOpen(uint32_t openFlags, int32_t openPosition, int32_t openLength) {
  // A device whose DoClose skipped ReleaseBuffers would otherwise leak them here.
  if (mainBuffer && mainBuffer != mainInline) delete[] mainBuffer;
  if (writeBuffer && writeBuffer != writeInline) delete[] writeBuffer;
  flags = openFlags | kStreamOpen;
  position = openPosition;
  devicePosition = openPosition;
  length = openLength;
  written = 0;
  mainBuffer = nullptr;
  mainSize = fill = index = windowStart = dirty = 0;
  writeBuffer = nullptr;
  writeSize = writeFill = 0;
  readBitOrder = readBitPos = heldByte = 0;
  writeBitOrder = writeBitCount = writeBitBuffer = 0;
  padBits = 0;
  shortRead = shortWrite = 0;
  child = nullptr;
  ownsChild = 0;
  tee = nullptr;
  fillByte = -1;
}

int sStream::Close() {
  if (child) {
    int result = child->Close();
    if (result < 0) return result;
    if (ownsChild) delete child;
    child = nullptr;
    ownsChild = 0;
    return 0;
  }
  if (flags == 0) return 0;
  int result = DoClose();
  if (result >= 0) {
    flags = 0;
    position = 0;
    length = 0;
    child = nullptr;
  }
  return result;
}

void sStream::ReleaseBuffers() {
  AlignWrite();
  FlushBuffer(1);
  fill = 0;
  SetBufferSize(0);
  if (IsRandom()) {
    PlaceDevice(position);
  } else {
    FlushWriteBuffer(1);
    SetWriteBufferSize(0);
  }
}

void sStream::Attach(sStream* newChild, int owns, uint32_t clearFlags, int32_t childPosition,
                     int32_t childWritten, int32_t childLength) {
  child = newChild;
  ownsChild = owns;
  if (!newChild) return;
  if (childPosition != -1) newChild->position = childPosition;
  if (childWritten != -1) newChild->written = childWritten;
  if (childLength != -1) newChild->length = childLength;
  newChild->flags &= ~clearFlags;
}

// ---- buffers ----

int sStream::FlushBuffer(int mode) {
  int result = 1;
  if (dirty) {
    PlaceDevice(windowStart);
    int got = DeviceWrite(mainBuffer, fill);
    if (got < fill) {
      if (mode == 0) {
        // Only bytes behind the index may leave the window, so that the position stays in it;
        // bytes between are written again later, to the same place.
        int gone = std::min(got, index);
        std::memmove(mainBuffer, mainBuffer + gone, fill - gone);
        fill -= gone;
        index -= gone;
        windowStart += gone;
        return 0;
      }
      shortWrite = 1;
      if (windowStart + fill == length) {
        length = windowStart + got;
        position = std::min(position, length);
      }
      result = 0;
    }
    dirty = 0;
  }
  if (!IsRandom()) {
    // A sequential reader's buffer keeps unconsumed bytes; once all are consumed it is emptied,
    // so that the next read refills it from the front.
    if (mode == 2) {
      result = fill == 0 ? 1 : 0;
    } else {
      if (index < fill) return 0;
      result = 1;
    }
  }
  windowStart = position;
  index = fill = 0;
  return result;
}

int sStream::FlushWriteBuffer(int mode) {
  if (IsRandom()) return FlushBuffer(mode);
  if (writeFill == 0) return 1;
  if (mode == 2) {
    writeFill = 0;
    return 0;
  }
  int waiting = writeFill;
  int got = DeviceWrite(writeBuffer, waiting);
  if (mode == 0) {
    std::memmove(writeBuffer, writeBuffer + got, waiting - got);
    writeFill = waiting - got;
  } else {
    writeFill = 0;
  }
  return got == waiting ? 1 : 0;
}

namespace {

// Points buffer at inline storage for sizes 1 to 8, at a new heap block above; 0 when the
// allocation failed.
int ResizeBuffer(uint8_t*& buffer, int32_t& size, uint8_t* inlineStorage, int newSize) {
  if (buffer && buffer != inlineStorage) delete[] buffer;
  buffer = nullptr;
  size = 0;
  if (newSize <= 0) return 1;
  if (newSize <= 8) {
    buffer = inlineStorage;
  } else {
    buffer = new (std::nothrow) uint8_t[newSize];
    if (!buffer) return 0;
  }
  size = newSize;
  return 1;
}

}  // namespace

int sStream::SetBufferSize(int size) {
  FlushBuffer(0);
  if (fill != 0) return 0;
  index = 0;
  windowStart = position;
  PlaceDevice(position);  // unbuffered reads and writes go where the stream stands
  return ResizeBuffer(mainBuffer, mainSize, mainInline, size);
}

int sStream::SetWriteBufferSize(int size) {
  FlushWriteBuffer(0);
  if (writeFill != 0) return 0;
  return ResizeBuffer(writeBuffer, writeSize, writeInline, size);
}

// ---- reading ----

// Delivers up to count bytes into destination (never null) from the main buffer and the
// device, advancing the position.
int sStream::ReadCore(uint8_t* destination, int count) {
  if (!mainBuffer) {
    int got = DeviceRead(destination, count);
    position += got;
    if (got != count) {
      shortRead = 1;
      StoreFillByte(destination + got, count - got);
    }
    return got;
  }

  // Top up only when what the buffer lacks is smaller than the buffer: larger rests go
  // straight to the destination below.
  const int buffered = fill - index;
  if (count > buffered && fill < mainSize && count - buffered < mainSize) {
    PlaceDevice(windowStart + fill);
    fill += DeviceRead(mainBuffer + fill, mainSize - fill);
  }
  int first = std::min(count, fill - index);
  std::memcpy(destination, mainBuffer + index, first);
  index += first;
  position += first;
  if (first == count) return count;

  int rest = count - first;
  int second = 0;
  FlushBuffer(0);
  if (index == 0) {
    if (rest >= mainSize) {
      PlaceDevice(windowStart);
      second = DeviceRead(destination + first, rest);
      windowStart += second;
    } else {
      PlaceDevice(windowStart + fill);
      fill += DeviceRead(mainBuffer + fill, mainSize - fill);
      second = std::min(rest, fill - index);
      std::memcpy(destination + first, mainBuffer + index, second);
      index += second;
    }
  }
  if (second < rest) {
    shortRead = 1;
    StoreFillByte(destination + first + second, rest - second);
  }
  position += second;
  return first + second;
}

int sStream::Read(void* buffer, int count) {
  if (child) return child->Read(buffer, count);
  if (!(flags & kStreamReadable) || count <= 0) return 0;
  if (buffer) {
    int got = ReadCore(static_cast<uint8_t*>(buffer), count);
    if (tee) tee->Write(buffer, got);
    return got;
  }
  uint8_t scratch[kSkipChunk];
  int total = 0;
  while (total < count) {
    int got = ReadCore(scratch, std::min(kSkipChunk, count - total));
    if (tee) tee->Write(scratch, got);
    total += got;
    if (got < kSkipChunk) break;
  }
  return total;
}

int sStream::Peek(void* buffer, int count) {
  if (child) return child->Peek(buffer, count);
  if (!(flags & kStreamReadable) || count < 1 || !buffer) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);

  if (IsRandom()) {
    int got = ReadCore(out, count);
    Skip(-got);
    return got;
  }

  if (mainBuffer) {
    if (fill - index < count) {
      std::memmove(mainBuffer, mainBuffer + index, fill - index);
      fill -= index;
      windowStart += index;
      index = 0;
      fill += DeviceRead(mainBuffer + fill, mainSize - fill);
      if (fill < count) {
        shortRead = 1;
        StoreFillByte(out + fill, count - fill);
        count = fill;
      }
    }
    std::memcpy(out, mainBuffer + index, count);
    return count;
  }

  int got = std::clamp(DoPeek(out, count), 0, count);
  StoreFillByte(out + got, count - got);
  if (got != count) shortRead = 1;
  return got;
}

int sStream::ReadAll(void* buffer, int count) { return Read(buffer, count) == count ? 1 : 0; }

// ---- writing ----

int sStream::Write(const void* buffer, int count) {
  if (child) return child->Write(buffer, count);
  if (!(flags & kStreamWritable) || count <= 0) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);

  if (IsRandom() ? !mainBuffer : !writeBuffer) {
    int got = DeviceWrite(in, count);
    if (got != count) shortWrite = 1;
    if (IsRandom()) {
      position += got;
      length = std::max(length, position);
    } else {
      written += got;
    }
    return got;
  }

  if (!IsRandom()) {
    int first = std::min(count, writeSize - writeFill);
    std::memcpy(writeBuffer + writeFill, in, first);
    writeFill += first;
    written += first;
    if (first == count) return count;
    FlushWriteBuffer(0);
    int rest = count - first;
    int second;
    if (writeFill == 0 && rest > writeSize) {
      second = DeviceWrite(in + first, rest);
    } else {
      second = std::min(rest, writeSize - writeFill);
      std::memcpy(writeBuffer + writeFill, in + first, second);
      writeFill += second;
    }
    if (second < rest) shortWrite = 1;
    written += second;
    return first + second;
  }

  int first = count < mainSize ? count : 0;
  if (first > mainSize - index) {
    if (!dirty)
      FlushBuffer(0);
    else
      first = mainSize - index;
  }
  if (first) {
    std::memcpy(mainBuffer + index, in, first);
    index += first;
    fill = std::max(fill, index);
    dirty = 1;
    position += first;
    length = std::max(length, position);
    if (first == count) return count;
  }
  FlushBuffer(0);
  int rest = count - first;
  int second;
  if (index == 0 && rest >= mainSize) {
    PlaceDevice(windowStart);
    second = DeviceWrite(in + first, rest);
    windowStart += second;
  } else {
    // After a write-back that the device took only in part, what does not fit behind the
    // index is reported as a short write rather than copied past the buffer's end.
    second = std::min(rest, mainSize - index);
    std::memcpy(mainBuffer + index, in + first, second);
    index += second;
    if (second) dirty = 1;
    fill = std::max(fill, index);
  }
  if (second < rest) shortWrite = 1;
  position += second;
  length = std::max(length, position);
  return first + second;
}

int sStream::WriteAll(const void* buffer, int count) {
  return Write(buffer, count) == count ? 1 : 0;
}

// ---- positioning ----

int32_t sStream::Seek(int32_t target) {
  if (child) return child->Seek(target);
  if (!IsRandom() || target == position) return position;
  target = std::max(target, 0);
  if (!mainBuffer) {
    position = DeviceSeek(target);
  } else if (windowStart <= target && target < windowStart + fill) {
    index = target - windowStart;
    position = target;
  } else {
    FlushBuffer(1);
    target = std::min(target, length);
    position = DeviceSeek(target);
    windowStart = position;
  }
  if (tee) tee->Seek(position);
  return position;
}

int32_t sStream::Skip(int32_t delta) {
  if (child) return child->Skip(delta);
  return Seek(ClampToInt32(int64_t{position} + delta));
}

int32_t sStream::SeekFromEnd(int32_t delta) {
  if (child) return child->SeekFromEnd(delta);
  return Seek(ClampToInt32(int64_t{length} + delta));
}

uint32_t sStream::Flags() { return child ? child->Flags() : flags; }
