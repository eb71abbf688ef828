// sFileStream over open/read/write/lseek.
#include "audio/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

int AccessFlags(int access) {
  switch (access) {
    case sFileStream::kSequentialRead:
    case sFileStream::kRandomRead: return O_RDONLY;
    case sFileStream::kAppend: return O_WRONLY;
    default: return O_RDWR;
  }
}

int CreationFlags(int creation) {
  switch (creation) {
    case sFileStream::kCreate: return O_CREAT;
    case sFileStream::kCreateOrTruncate: return O_CREAT | O_TRUNC;
    case sFileStream::kCreateNew: return O_CREAT | O_EXCL;
    default: return 0;
  }
}

uint32_t StreamFlags(int access) {
  switch (access) {
    case sFileStream::kSequentialRead: return kStreamReadable;
    case sFileStream::kAppend: return kStreamWritable;
    case sFileStream::kRandomRead: return kStreamReadable | kStreamRandomAccess;
    default: return kStreamReadable | kStreamWritable | kStreamRandomAccess | kStreamReadWriteFile;
  }
}

// Narrows a file offset to the 32-bit range of stream positions: an lseek failure stays -1, and an
// offset of 3 GiB becomes INT32_MAX instead of wrapping to a negative number.
int32_t ToPosition(off_t offset) {
  return static_cast<int32_t>(std::clamp<off_t>(offset, -1, INT32_MAX));
}

}  // namespace

// Closing happens here because virtual calls from the base destructor would no longer reach this
// class's DoClose.
sFileStream::~sFileStream() { CloseAll(); }

int sFileStream::Open(const char* name, int mode) {
  Close();
  // The mode packs two fields: 11, for example, splits into 3 (kRandomReadWrite) and 8
  // (kCreateOrTruncate).
  const int access = mode & 3;
  int fd;
  do {
    fd = open(name, AccessFlags(access) | CreationFlags(mode & 12) | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  // A directory opens for reading here but is no file to read.
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return -1;
  }
  descriptor = fd;
  // A pipe, FIFO, terminal or socket only reads forwards, whatever the caller asked for; a
  // stream that claimed to seek on one would lose data on its first seek.
  const bool device = S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode);
  // The type is tested as well as lseek, since some character devices, such as /dev/null on Linux,
  // accept an lseek that moves nothing.
  seekable = !device && lseek(fd, 0, SEEK_CUR) >= 0;
  peeked.clear();

  int32_t fileLength = 0;
  if (access == kAppend) {
    lseek(fd, 0, SEEK_END);
  } else if (seekable) {
    // Seeking to the end gives the length; a failure's -1 counts as 0. The next call returns to
    // the start, or the first read would find the end.
    fileLength = std::max(ToPosition(lseek(fd, 0, SEEK_END)), 0);
    lseek(fd, 0, SEEK_SET);
  }
  const uint32_t streamFlags =
      StreamFlags(access) & (seekable ? ~0u : ~uint32_t(kStreamRandomAccess));
  InitOpen(streamFlags, 0, fileLength);
  update = 0;
  return 0;
}

int sFileStream::Control(uint32_t code, void* pointer, int value) {
  if (!Child()) {
    if (code == kControlSetUpdate) {
      int old = update;
      update = value != 0 && (Flags() & kStreamReadWriteFile) ? 1 : 0;
      return old;
    }
    if (code == kControlUpdate) return update;
  }
  return sStream::Control(code, pointer, value);
}

int sFileStream::DoClose() {
  ReleaseBuffers();
  close(descriptor);
  descriptor = -1;
  peeked.clear();
  return 0;
}

namespace {

int ReadDescriptor(int descriptor, void* buffer, int count) {
  ssize_t got;
  do got = read(descriptor, buffer, count);
  while (got < 0 && errno == EINTR);
  return static_cast<int>(got);
}

}  // namespace

// Bytes held back by DoPeek go out first, and the descriptor supplies the rest: with 3 held and 10
// wanted, 3 are copied and 7 requested. If that request fails, the 3 are still returned, without
// the error.
int sFileStream::DoRead(void* buffer, int count) {
  if (peeked.empty() || count <= 0) return ReadDescriptor(descriptor, buffer, count);
  const int kept = std::min<int>(count, int(peeked.size()));
  std::copy_n(peeked.begin(), kept, static_cast<uint8_t*>(buffer));
  peeked.erase(peeked.begin(), peeked.begin() + kept);
  if (kept == count) return kept;
  const int more = ReadDescriptor(descriptor, static_cast<uint8_t*>(buffer) + kept, count - kept);
  return kept + std::max(more, 0);
}

int sFileStream::DoPeek(void* buffer, int count) {
  if (seekable) {
    int got = ReadDescriptor(descriptor, buffer, count);
    // Steps back over what was read. Without the test, a failed read's -1 would move the file one
    // byte forward.
    if (got > 0) lseek(descriptor, -got, SEEK_CUR);
    return got;
  }
  const size_t wanted = size_t(std::max(count, 0));
  if (peeked.size() < wanted) {
    const size_t held = peeked.size();
    // Tops up the held bytes to the wanted count, then trims to what arrived: 4 held, 10 wanted
    // and 2 read leave 6. A failed read leaves the 4.
    peeked.resize(wanted);
    const int got = ReadDescriptor(descriptor, peeked.data() + held, int(wanted - held));
    peeked.resize(held + size_t(std::max(got, 0)));
  }
  const int shown = std::min<int>(count, int(peeked.size()));
  std::copy_n(peeked.begin(), shown, static_cast<uint8_t*>(buffer));
  return shown;
}

// Only an interrupted call is repeated; a short count goes back to the caller as it is.
int sFileStream::DoWrite(const void* buffer, int count) {
  ssize_t got;
  do got = write(descriptor, buffer, count);
  while (got < 0 && errno == EINTR);
  return static_cast<int>(got);
}

int32_t sFileStream::DoSeek(int32_t target) {
  peeked.clear();
  return ToPosition(lseek(descriptor, target, SEEK_SET));
}
