// Files in and out, for the asset tools.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tools/assetkit/assetkit.h"

namespace assetkit {

namespace {

struct sFileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, sFileCloser>;

sError FileError(const std::string& what, const std::string& path, int error) {
  return sError("cannot " + what + " \"" + path + "\": " + std::strerror(error));
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

constexpr size_t kPiece = 1 << 16;  // bytes copied at a time

}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) throw FileError("open", path, errno);
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  if (std::ferror(f.get())) throw FileError("read", path, errno);
  return bytes;
}

// Written beside the target and renamed into place, so that a failed write never leaves a
// half file that a build would take for finished.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (!filekit::WriteWholeFile(path, bytes, error)) throw sError(error);
}

sInputFile::sInputFile(std::string path) : path_(std::move(path)) {
  // Without waiting: a pipe would otherwise hold the open until someone writes to it.
  descriptor_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor_ < 0) throw FileError("open", path_, errno);
  struct stat status;
  if (fstat(descriptor_, &status) != 0) {
    const int error = errno;
    close(descriptor_);
    throw FileError("read", path_, error);
  }
  if (!S_ISREG(status.st_mode)) {
    close(descriptor_);
    throw sError("cannot pack \"" + path_ + "\": it is " + KindOf(status.st_mode) +
                 ", not a regular file");
  }
  fcntl(descriptor_, F_SETFL, fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK);
  size_ = uint64_t(status.st_size);
}

sInputFile::sInputFile(sInputFile&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(other.descriptor_), size_(other.size_) {
  other.descriptor_ = -1;
}

sInputFile::~sInputFile() {
  if (descriptor_ >= 0) close(descriptor_);
}

void sInputFile::CopyTo(filekit::sFileOut& out) {
  std::vector<uint8_t> piece(kPiece);
  uint64_t copied = 0;
  for (;;) {
    const ssize_t got = read(descriptor_, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileError("read", path_, errno);
    if (got == 0) break;
    copied += uint64_t(got);
    // Its place in the pack was made for the size it had.
    if (copied > size_) break;
    if (!out.Write(piece.data(), size_t(got))) throw sError(out.Error());
  }
  if (copied != size_)
    throw sError("cannot pack \"" + path_ + "\": it changed its size while being packed");
}

}  // namespace assetkit
