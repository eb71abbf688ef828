#include "tools/filekit/file_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace filekit {

namespace {

// The temporary files not yet complete. Never destroyed: a signal may end the program while
// other threads still write.
std::mutex& UnfinishedLock = *new std::mutex;
std::set<std::string>& Unfinished = *new std::set<std::string>;
bool Ending;  // RemoveUnfinishedFiles has run

}  // namespace

sFileOut::sFileOut(std::string path) : path_(std::move(path)) {}

sFileOut::~sFileOut() { Abandon(); }

bool sFileOut::Fail(const char* step, int error) {
  if (error_.empty())
    error_ = "cannot " + std::string(step) + " " + path_ + ": " + std::strerror(error);
  Abandon();
  return false;
}

bool sFileOut::Open() {
  if (descriptor_ >= 0 || !error_.empty()) return error_.empty();
  // What is there already and no plain file (a device such as /dev/null, a pipe) is written to
  // as it is: a rename would put a file in its place.
  struct stat status;
  if (stat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    descriptor_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor_ < 0) error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    direct_ = descriptor_ >= 0;
    return direct_;
  }
  // A link is followed: the file it names is replaced, and the link stays.
  std::string place = path_;
  if (lstat(path_.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    if (char* resolved = realpath(path_.c_str(), nullptr)) {
      place = resolved;
      std::free(resolved);
    }
  }
  place_ = place;
  std::lock_guard hold(UnfinishedLock);
  if (Ending) {
    error_ = "cannot write " + path_ + ": the program is ending";
    return false;
  }
  // Beside the file, so that the rename stays within one file system.
  for (int attempt = 0;; attempt++) {
    temporary_ = place + ".part" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    descriptor_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) break;
    if (errno != EEXIST || attempt == 100) {
      const int error = errno;
      temporary_.clear();
      error_ = "cannot write " + path_ + ": " + std::strerror(error);
      return false;
    }
  }
  Unfinished.insert(temporary_);
  return true;
}

bool sFileOut::Write(const void* bytes, size_t count) {
  if (descriptor_ < 0) return Fail("write", EBADF);
  const auto* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t put = write(descriptor_, at, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return Fail("write", put < 0 ? errno : ENOSPC);
    at += put;
    count -= size_t(put);
  }
  return true;
}

bool sFileOut::Commit() {
  if (descriptor_ < 0) return Fail("write", EBADF);
  // Some file systems report a failed write only here.
  const int closed = close(descriptor_);
  descriptor_ = -1;
  if (closed != 0) return Fail("write", errno);
  if (direct_) return true;
  std::lock_guard hold(UnfinishedLock);
  if (!Unfinished.count(temporary_)) {
    error_ = "cannot write " + path_ + ": the program is ending";
    temporary_.clear();
    return false;
  }
  if (std::rename(temporary_.c_str(), place_.c_str()) != 0) {
    const int error = errno;
    unlink(temporary_.c_str());
    Unfinished.erase(temporary_);
    temporary_.clear();
    error_ = "cannot write " + path_ + ": " + std::strerror(error);
    return false;
  }
  Unfinished.erase(temporary_);
  temporary_.clear();
  return true;
}

void sFileOut::Abandon() {
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
  if (temporary_.empty()) return;
  std::lock_guard hold(UnfinishedLock);
  if (Unfinished.erase(temporary_)) unlink(temporary_.c_str());
  temporary_.clear();
}

bool WriteWholeFile(const std::string& path, const void* bytes, size_t count, std::string& error) {
  sFileOut out(path);
  if (out.Open() && out.Write(bytes, count) && out.Commit()) return true;
  error = out.Error();
  return false;
}

void RemoveUnfinishedFiles() {
  std::lock_guard hold(UnfinishedLock);
  Ending = true;
  for (const std::string& temporary : Unfinished) unlink(temporary.c_str());
  Unfinished.clear();
}

}  // namespace filekit
