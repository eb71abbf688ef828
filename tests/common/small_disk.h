// A program run against a file system of its own: a small tmpfs (full after a megabyte), or a
// read-only one, mounted over a folder in a mount namespace that only the run sees. The
// namespace needs root or user namespaces; without either the run does not happen (mounted
// false) and the test skips. What the program leaves in the folder is copied out before the
// namespace goes, for the test to look at.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

struct sSmallDiskRun {
  bool mounted = false;
  int status = -1;             // the program's exit status, -1 when it did not exit by itself
  std::string err;             // its standard error
  std::filesystem::path left;  // a copy of what it left in the folder
};

namespace small_disk {

inline bool WriteText(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  return written;
}

// In the child: a mount namespace of its own, with nothing going back to the parent's.
inline bool OwnMounts() {
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteText("/proc/self/setgroups", "deny");
    if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace small_disk

// Runs arguments (a path, then its arguments) with folder made a tmpfs of `size` ("1m"), read
// only when asked; scratch is a folder of the test's own, outside folder, for the results.
inline sSmallDiskRun RunOnSmallDisk(const std::vector<std::string>& arguments,
                                    const std::filesystem::path& folder,
                                    const std::filesystem::path& scratch, const char* size,
                                    bool readOnly = false) {
  namespace fs = std::filesystem;
  sSmallDiskRun run;
  const fs::path errors = scratch / "small-disk-stderr", status = scratch / "small-disk-status";
  run.left = scratch / "small-disk-left";
  fs::remove_all(run.left);
  fs::remove(status);
  fs::create_directories(folder);
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string options = std::string("size=") + size;
  const pid_t child = fork();
  if (child == 0) {
    if (!small_disk::OwnMounts() ||
        mount("none", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) != 0)
      _exit(3);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t program;
    int raw = -1;
    if (posix_spawn(&program, argv[0], &actions, nullptr, argv.data(), environ) == 0)
      waitpid(program, &raw, 0);
    std::error_code ignored;
    fs::copy(folder, run.left, fs::copy_options::recursive, ignored);
    std::ofstream(status) << (WIFEXITED(raw) ? WEXITSTATUS(raw) : -1);
    _exit(0);
  }
  int raw = 0;
  if (child < 0 || waitpid(child, &raw, 0) != child || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0)
    return run;
  run.mounted = true;
  std::ifstream(status) >> run.status;
  std::ifstream in(errors);
  run.err.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

// The names of what lies in folder and below it, relative to it, sorted.
inline std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
       it != std::filesystem::recursive_directory_iterator(); ++it)
    if (!it->is_directory())
      names.push_back(std::filesystem::relative(it->path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}
