// filekit: output files that appear whole or not at all. A file is written under a temporary
// name in the folder it is meant for and renamed into place once it is complete, so that a
// write that fails (a full disk, a folder that cannot be written) or a program that ends half
// way never leaves a half file under the real name; the temporary file is removed. Every
// failure is one line that names the file and gives the system's reason:
//
//   sFileOut out("shots/001000.png");
//   if (!out.Open() || !out.Write(bytes.data(), bytes.size()) || !out.Commit())
//     Fail(out.Error());   // "cannot write shots/001000.png: No space left on device"
//
// What is already there and no plain file (/dev/null, /dev/full, a pipe) is written to
// directly, never replaced; a symbolic link is followed, and the file it names is replaced.
//
// A program that ends on a signal calls RemoveUnfinishedFiles() on its way out: the temporary
// files of every sFileOut not yet committed go, from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace filekit {

class sFileOut {
 public:
  explicit sFileOut(std::string path);
  ~sFileOut();  // an unfinished file is removed
  sFileOut(const sFileOut&) = delete;
  sFileOut& operator=(const sFileOut&) = delete;

  // Creates the temporary file; false, with the reason in Error(), when it cannot.
  bool Open();
  // All of the bytes, or false with the reason; after a failure every later call fails too.
  bool Write(const void* bytes, size_t count);
  // Makes the file complete and puts it in its place; false, with the reason, when that fails
  // (the temporary file is then gone).
  bool Commit();
  // Gives the file up: the temporary file goes, nothing appears.
  void Abandon();

  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  bool Fail(const char* step, int error);

  std::string path_, place_, temporary_;  // place_: where the file goes, a link followed
  int descriptor_ = -1;
  bool direct_ = false;  // written straight to what is there (a device, a pipe)
  std::string error_;
};

// The whole file at once; false with the reason in error.
bool WriteWholeFile(const std::string& path, const void* bytes, size_t count, std::string& error);
inline bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes,
                           std::string& error) {
  return WriteWholeFile(path, bytes.data(), bytes.size(), error);
}

// Removes the temporary file of every sFileOut that is open and not committed, and makes later
// Opens fail: for a program that is ending now. Any thread.
void RemoveUnfinishedFiles();

}  // namespace filekit
