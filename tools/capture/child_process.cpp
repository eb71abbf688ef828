#include "tools/capture/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

extern char** environ;

namespace {

// The children started and not yet reaped. Never destroyed: a signal may end the program while
// a child is still waited for.
std::mutex& ChildrenLock = *new std::mutex;
std::set<pid_t>& Children = *new std::set<pid_t>;

}  // namespace

void StopChildProcesses(bool force) {
  std::lock_guard hold(ChildrenLock);
  // Only children not yet reaped: their numbers cannot have gone to another process.
  for (pid_t child : Children) kill(child, force ? SIGKILL : SIGTERM);
  if (!force) return;
  // Gone, but left for their Wait to reap.
  for (pid_t child : Children) {
    siginfo_t ended;
    while (waitid(P_PID, id_t(child), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
  }
}

void WidenPipe(int fd) {
  struct stat info;
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t colon = folders.find(':', start);
    // An empty entry is the current folder.
    const size_t length = (colon == std::string::npos ? folders.size() : colon) - start;
    const std::string candidate =
        (length ? folders.substr(start, length) : std::string(".")) + "/" + name;
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

sChildProcess::~sChildProcess() {
  if (child_ > 0) Wait();
}

std::string sChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                                 bool feed) {
  int pipe[2] = {-1, -1};
  if (feed && pipe2(pipe, O_CLOEXEC) != 0)
    return std::string("cannot make a pipe: ") + std::strerror(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (feed)
    posix_spawn_file_actions_adddup2(&actions, pipe[0], STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // varnelle-capture ignores SIGPIPE to hear of a child gone as a failed write; the child
  // starts with the usual signals.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Nor does it inherit the quit signals blocked, as this program's threads hold them.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::unique_lock hold(ChildrenLock);
  const int failed =
      posix_spawn(&child_, program.c_str(), &actions, &attributes, argv.data(), environ);
  if (!failed) Children.insert(child_);
  hold.unlock();
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (feed) close(pipe[0]);
  if (failed) {
    child_ = -1;
    if (feed) close(pipe[1]);
    return "cannot start " + program + ": " + std::strerror(failed);
  }
  if (feed) {
    WidenPipe(pipe[1]);
    input_ = fdopen(pipe[1], "wb");
  }
  return "";
}

int sChildProcess::Wait() {
  if (input_) {
    std::fclose(input_);
    input_ = nullptr;
  }
  if (child_ <= 0) return -1;
  // Waited for without reaping it, so that StopChildProcesses may still reach it meanwhile.
  siginfo_t ended;
  while (waitid(P_PID, id_t(child_), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
  int status = 0;
  {
    std::lock_guard hold(ChildrenLock);
    Children.erase(child_);
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
  }
  child_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
