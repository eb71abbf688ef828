// File handles over POSIX descriptors. Sharing modes are not enforced (POSIX has no mandatory
// locks); a directory cannot be opened as a file, as on the old system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/handle_object.h"
#include "platform/machine.h"

namespace {

// Owns one descriptor. CloseHandle deletes the object through the base class's virtual destructor,
// and that closes the descriptor; -1 means there is none to close.
struct FileHandle : HandleObject {
  int descriptor = -1;
  ~FileHandle() override {
    if (descriptor >= 0) close(descriptor);
  }
};

// Gives -1 both for a handle that is not listed and for a listed one of another kind, since the
// lookup casts dynamically. Callers test for a negative value before they use the descriptor.
int Descriptor(HANDLE file) {
  auto* handle = LookUpHandle<FileHandle>(file);
  return handle ? handle->descriptor : -1;
}

// Turns the access bits and the disposition into open() flags, or -1 for an unknown disposition,
// which CreateFileA refuses. Access with neither the read nor the write bit opens read-only.
int OpenFlags(DWORD access, DWORD creationDisposition) {
  int flags = O_CLOEXEC;
  bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
  if (reads && writes)
    flags |= O_RDWR;
  else if (writes)
    flags |= O_WRONLY;
  else
    flags |= O_RDONLY;
  switch (creationDisposition) {
    // O_EXCL makes open() fail if the name already exists, so an existing file is left alone.
    case CREATE_NEW: return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS: return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING: return flags;
    case OPEN_ALWAYS: return flags | O_CREAT;
    case TRUNCATE_EXISTING: return flags | O_TRUNC;
  }
  return -1;
}

// The distance of a low and an optional high word.
int64_t Distance(LONG low, const LONG* high) {
  if (!high) return low;
  // Both halves pass through uint32_t so that the sign of the low word does not spill into the
  // high one: high 0 with low -1 is 4294967295, while high -1 with low -1 is -1.
  const uint64_t highBits = static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32;
  return static_cast<int64_t>(highBits | static_cast<uint32_t>(low));
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  int flags = OpenFlags(access, creationDisposition);
  if (!name || flags < 0) return INVALID_HANDLE_VALUE;
  int descriptor;
  do descriptor = open(name, flags, 0666);
  while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return INVALID_HANDLE_VALUE;
  struct stat status;
  // open() accepts a directory for reading, so the kind is checked on the descriptor. No
  // FileHandle owns it yet, hence the explicit close.
  if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(descriptor);
    return INVALID_HANDLE_VALUE;
  }
  auto* handle = new FileHandle;
  handle->descriptor = descriptor;
  return AddHandle(handle);
}

// One blocking call delivers everything asked for, up to the end of the file.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD countRead, LPOVERLAPPED overlapped) {
  // Cleared before the checks, so a refused call reports 0 bytes.
  if (countRead) *countRead = 0;
  int descriptor = Descriptor(file);
  if (descriptor < 0 || (!buffer && count) || Machine().readFileFails) return FALSE;
  DWORD total = 0;
  while (total < count) {
    // read() may return less than asked: for 100 bytes it can give 60, and the next round asks for
    // 40 at offset 60. At the end of the file the loop stops and the call succeeds with a short
    // count.
    ssize_t got = read(descriptor, static_cast<char*>(buffer) + total, count - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FALSE;
    if (got == 0) break;
    total += static_cast<DWORD>(got);
    if (countRead) *countRead = total;
  }
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD countWritten,
               LPOVERLAPPED overlapped) {
  if (countWritten) *countWritten = 0;
  int descriptor = Descriptor(file);
  if (descriptor < 0 || (!buffer && count)) return FALSE;
  DWORD total = 0;
  while (total < count) {
    ssize_t put = write(descriptor, static_cast<const char*>(buffer) + total, count - total);
    if (put < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too, or the loop could repeat without progress. Bytes
    // written before it stay reported in countWritten.
    if (put <= 0) return FALSE;
    total += static_cast<DWORD>(put);
    if (countWritten) *countWritten = total;
  }
  return TRUE;
}

// Without a high word the distance is a signed 32-bit value and the result must fit 32 bits.
DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD moveMethod) {
  int descriptor = Descriptor(file);
  if (descriptor < 0 || Machine().setFilePointerFails) return INVALID_SET_FILE_POINTER;
  int whence;
  switch (moveMethod) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return INVALID_SET_FILE_POINTER;
  }
  const int64_t offset = Distance(distance, distanceHigh);
  // A move whose result cannot be reported puts the descriptor back where it was.
  off_t current = lseek(descriptor, 0, SEEK_CUR);
  if (current < 0) return INVALID_SET_FILE_POINTER;
  off_t target = lseek(descriptor, static_cast<off_t>(offset), whence);
  // 0xFFFFFFFF is kept for failure, so 0xFFFFFFFE is the highest position reported without a high
  // word.
  if (target < 0 || (!distanceHigh && target > 0xFFFFFFFE)) {
    lseek(descriptor, current, SEEK_SET);
    return INVALID_SET_FILE_POINTER;
  }
  // Position 0x100000005 stores 1 here and returns 5.
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  return static_cast<DWORD>(target);
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  int descriptor = Descriptor(file);
  struct stat status;
  if (descriptor < 0 || fstat(descriptor, &status) != 0) return 0xFFFFFFFFu;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(status.st_size) >> 32);
  return static_cast<DWORD>(status.st_size);
}
