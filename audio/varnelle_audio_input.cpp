// varnelle_audio_input.cpp: callbacks, a file through stdio, and the push-mode queue as streams.
#include "audio/varnelle_audio_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The decoder buffers less than this per read from a push stream: what it holds stays small, so
// that the bytes still queued say how far it can go.
constexpr int kPushReadBytes = 2048;
// A compaction is worth its copy once this much has been read.
constexpr size_t kCompactBytes = 65536;

}  // namespace

// ---- callbacks ----

sVaCallbackStream::~sVaCallbackStream() { CloseAll(); }

void sVaCallbackStream::Open(va_read_fn read, va_seek_fn seek, int64_t bytes, void* userData) {
  Close();
  readFn = read;
  seekFn = seek;
  user = userData;
  size = bytes;
  failed = false;
  replay.clear();
  replayAt = 0;
  const bool random = seek && bytes >= 0 && bytes <= kVaLargestInput;
  InitOpen(kStreamReadable | (random ? uint32_t(kStreamRandomAccess) : 0u), 0,
           random ? int32_t(bytes) : -1);
}

void sVaCallbackStream::Replay(const uint8_t* bytes, size_t count) {
  replay.insert(replay.end(), bytes, bytes + count);
}

int sVaCallbackStream::DoClose() {
  ReleaseBuffers();
  readFn = nullptr;
  seekFn = nullptr;
  replay.clear();
  return 0;
}

int sVaCallbackStream::DoRead(void* buffer, int count) {
  if (count <= 0 || !readFn) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int got = 0;
  if (replayAt < replay.size()) {
    got = int(std::min<size_t>(size_t(count), replay.size() - replayAt));
    std::memcpy(out, replay.data() + replayAt, size_t(got));
    replayAt += size_t(got);
    if (got == count) return got;
  }
  // A stream without a size ends where positions end.
  const int64_t room = kVaLargestInput - Control(kControlPosition) - got;
  const int want = int(std::min<int64_t>(count - got, room));
  if (want <= 0) return got;
  const int64_t n = readFn(user, out + got, size_t(want));
  if (n < 0) failed = true;
  const int taken = int(std::clamp<int64_t>(n, 0, want));  // a callback that says too much
  return got + taken;
}

int32_t sVaCallbackStream::DoSeek(int32_t target) {
  if (!seekFn) return 0;
  const int64_t at = seekFn(user, target, SEEK_SET);
  if (at < 0) {
    failed = true;
    return 0;
  }
  return int32_t(std::clamp<int64_t>(at, 0, kVaLargestInput));
}

// ---- push ----

sVaPushStream::~sVaPushStream() { CloseAll(); }

void sVaPushStream::Open() {
  Close();
  queue.clear();
  tail.clear();
  head = mark = 0;
  marked = ended = starved = false;
  InitOpen(kStreamReadable, 0, -1);
}

void sVaPushStream::Feed(const uint8_t* bytes, size_t count) {
  if (!marked && head >= kCompactBytes && head * 2 >= queue.size()) {
    queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(head));
    head = 0;
  }
  queue.insert(queue.end(), bytes, bytes + count);
  // An ID3v1 tag is the last 128 bytes.
  if (count >= 128) {
    tail.assign(bytes + count - 128, bytes + count);
  } else {
    tail.insert(tail.end(), bytes, bytes + count);
    if (tail.size() > 128) tail.erase(tail.begin(), tail.end() - 128);
  }
}

void sVaPushStream::Mark() {
  mark = head;
  marked = true;
}

void sVaPushStream::Rewind() {
  if (marked) head = mark;
  marked = false;
}

int sVaPushStream::Control(uint32_t code, void* pointer, int value) {
  // The end of the data is the end of what was fed, once the feeder said so.
  if (code == kControlAtEnd) return ended && Queued() == 0;
  return sStream::Control(code, pointer, value);
}

int sVaPushStream::DoClose() {
  ReleaseBuffers();
  queue.clear();
  head = 0;
  return 0;
}

int sVaPushStream::DoRead(void* buffer, int count) {
  // The base's position counts what was read before a rewind too: it is what must not overflow.
  const int64_t room = kVaLargestInput - Control(kControlPosition);
  const int n = int(std::min<int64_t>({int64_t(count), int64_t(Queued()), kPushReadBytes, room}));
  if (n <= 0) {
    if (!ended) starved = true;
    return 0;
  }
  std::memcpy(buffer, queue.data() + head, size_t(n));
  head += size_t(n);
  return n;
}

// ---- a file through stdio, 64-bit offsets ----

struct sVaFile {
  std::FILE* f;
  bool seekable;
};

sVaFile* VaOpenFile(const char* path) {
  std::FILE* f = std::fopen(path, "rbe");  // e: not inherited by programs started later
  if (!f) return nullptr;
  // A directory opens for reading but is no file; a pipe, FIFO, terminal or socket only reads
  // forwards, even where lseek claims otherwise.
  struct stat info;
  if (fstat(fileno(f), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(f);
    errno = EISDIR;
    return nullptr;
  }
  const bool device = S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode);
  sVaFile* file = new (std::nothrow) sVaFile{f, !device};
  if (!file) std::fclose(f), errno = ENOMEM;
  return file;
}

void VaCloseFile(sVaFile* file) {
  if (!file) return;
  std::fclose(file->f);
  delete file;
}

int64_t VaFileRead(void* file, void* buffer, size_t size) {
  std::FILE* f = static_cast<sVaFile*>(file)->f;
  const size_t got = std::fread(buffer, 1, size, f);
  if (got == 0 && std::ferror(f)) return -1;
  return int64_t(got);
}

int64_t VaFileSeek(void* file, int64_t offset, int whence) {
  if (!static_cast<sVaFile*>(file)->seekable) return -1;
  std::FILE* f = static_cast<sVaFile*>(file)->f;
  if (fseeko(f, off_t(offset), whence) != 0) return -1;
  return int64_t(ftello(f));
}
