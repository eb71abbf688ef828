// Whole files in and out, for the asset tools.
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

sError FileError(const std::string& what, const std::string& path) {
  return sError("cannot " + what + " \"" + path + "\": " + std::strerror(errno));
}

}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) throw FileError("open", path);
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  if (std::ferror(f.get())) throw FileError("read", path);
  return bytes;
}

// Written beside the target and renamed into place, so that a failed write never leaves a
// half file that a build would take for finished.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temporary = path + ".part" + std::to_string(getpid());
  FILE* raw = std::fopen(temporary.c_str(), "wb");
  if (!raw) throw FileError("create", path);
  FilePtr f(raw);
  bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), raw) == bytes.size();
  // A full disk often shows only when the buffer is flushed.
  written = std::fclose(f.release()) == 0 && written;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    sError error = FileError("write", path);
    std::remove(temporary.c_str());
    throw error;
  }
}

}  // namespace assetkit
