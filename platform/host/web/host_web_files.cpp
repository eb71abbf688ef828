// The web host's files. The page fetched the data files in one go into the runtime's file
// system, which lives on the browser's own thread: every read from a worker would be a round trip
// to it, some 940 of them before the show starts. So a file opened for reading is copied into
// the program's memory on its first open, in one round trip, and read from there. The link
// (web/web_host.cmake) routes the program's open, read, lseek, fstat and close through here, for
// the stand-in's files and the audio library's streams alike; other files and descriptors go on
// to the runtime as before.
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

extern "C" {
int __real_open(const char* name, int flags, ...);
ssize_t __real_read(int descriptor, void* buffer, size_t count);
off_t __real_lseek(int descriptor, off_t offset, int whence);
int __real_fstat(int descriptor, struct stat* status);
int __real_close(int descriptor);
}

namespace {

struct sHeldFile {
  const uint8_t* bytes = nullptr;  // null: not a file the runtime holds
  int64_t size = 0;
};

struct sOpenFile {
  const sHeldFile* file;
  int64_t position = 0;
};

// Well above the runtime's own descriptors.
constexpr int kFirstDescriptor = 1 << 24;

// Never destroyed: files may be read while the process ends.
std::mutex& Lock = *new std::mutex;
std::map<std::string, sHeldFile>& Held = *new std::map<std::string, sHeldFile>;
std::map<int, sOpenFile>& Open = *new std::map<int, sOpenFile>;
int NextDescriptor = kFirstDescriptor;

// The file's bytes, copied from the runtime's file system on the first call (Lock held).
const sHeldFile& HeldFile(const char* name) {
  auto it = Held.find(name);
  if (it != Held.end()) return it->second;
  sHeldFile file;
  int32_t length = -1;
  // Plain files only; the copy goes into memory that the page allocates.
  const int address = MAIN_THREAD_EM_ASM_INT(
      {
        var data;
        try {
          var path = UTF8ToString($0);
          if (!FS.isFile(FS.stat(path).mode)) return 0;
          data = FS.readFile(path);
        } catch (error) { return 0; }
        var at = _malloc(Math.max(data.length, 1));
        if (!at) return 0;
        HEAPU8.set(data, at);
        HEAP32[$1 >> 2] = data.length;
        return at;
      },
      name, &length);
  if (address && length >= 0) {
    file.bytes = reinterpret_cast<const uint8_t*>(uintptr_t(uint32_t(address)));
    file.size = length;
  }
  return Held.emplace(name, file).first->second;
}

sOpenFile* Opened(int descriptor) {
  auto it = Open.find(descriptor);
  return it == Open.end() ? nullptr : &it->second;
}

}  // namespace

extern "C" {

int __wrap_open(const char* name, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  const bool readOnly =
      (flags & O_ACCMODE) == O_RDONLY && !(flags & (O_CREAT | O_TRUNC | O_DIRECTORY | O_TMPFILE));
  if (name && *name && readOnly) {
    std::lock_guard guard(Lock);
    const sHeldFile& file = HeldFile(name);
    if (file.bytes) {
      const int descriptor = NextDescriptor++;
      Open.emplace(descriptor, sOpenFile{&file});
      return descriptor;
    }
  }
  return __real_open(name, flags, mode);
}

ssize_t __wrap_read(int descriptor, void* buffer, size_t count) {
  if (descriptor < kFirstDescriptor) return __real_read(descriptor, buffer, count);
  std::lock_guard guard(Lock);
  sOpenFile* open = Opened(descriptor);
  if (!open) {
    errno = EBADF;
    return -1;
  }
  const int64_t left = std::max<int64_t>(open->file->size - open->position, 0);
  const auto got = std::min<int64_t>(int64_t(std::min<size_t>(count, SSIZE_MAX)), left);
  if (got > 0) std::memcpy(buffer, open->file->bytes + open->position, size_t(got));
  open->position += got;
  return ssize_t(got);
}

off_t __wrap_lseek(int descriptor, off_t offset, int whence) {
  if (descriptor < kFirstDescriptor) return __real_lseek(descriptor, offset, whence);
  std::lock_guard guard(Lock);
  sOpenFile* open = Opened(descriptor);
  if (!open) {
    errno = EBADF;
    return -1;
  }
  int64_t from;
  switch (whence) {
    case SEEK_SET: from = 0; break;
    case SEEK_CUR: from = open->position; break;
    case SEEK_END: from = open->file->size; break;
    default: errno = EINVAL; return -1;
  }
  const int64_t target = from + int64_t(offset);
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  open->position = target;
  return off_t(target);
}

int __wrap_fstat(int descriptor, struct stat* status) {
  if (descriptor < kFirstDescriptor) return __real_fstat(descriptor, status);
  std::lock_guard guard(Lock);
  sOpenFile* open = Opened(descriptor);
  if (!open) {
    errno = EBADF;
    return -1;
  }
  std::memset(status, 0, sizeof *status);
  status->st_mode = S_IFREG | 0444;
  status->st_nlink = 1;
  status->st_size = off_t(open->file->size);
  return 0;
}

int __wrap_close(int descriptor) {
  if (descriptor < kFirstDescriptor) return __real_close(descriptor);
  std::lock_guard guard(Lock);
  if (!Open.erase(descriptor)) {
    errno = EBADF;
    return -1;
  }
  return 0;
}

}  // extern "C"
