// Starting a program from a test with an argument list, never through a shell: every name
// reaches the program exactly as written, spaces and quotes included.
//
//     EXPECT_EQ(RunProgram({MP3DEC_PATH, "--info", mp3}, {.out = info}), 0);
//
// Standard input, output and error can come from and go to files; input and output can also
// pass through a pipe, as `cat in | program | cat >out` would, so the program meets an end that
// cannot seek.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

// Whether a program of that name can be started from the folders of PATH (to skip a test that
// needs a tool the machine does not have).
inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    if (end > start &&
        access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

// Where a program's standard streams go; an empty name leaves the test's own.
struct sProgramIo {
  std::string in = {};
  std::string out = {};
  std::string err = {};
  bool pipeIn = false;   // `in` is fed through a pipe
  bool pipeOut = false;  // standard output is collected through a pipe into `out`
};

// A program started on construction. Found on PATH when the name has no slash.
class sProgram {
 public:
  explicit sProgram(const std::vector<std::string>& arguments, const sProgramIo& io = {})
      : inName(io.pipeIn ? io.in : std::string()), outName(io.pipeOut ? io.out : std::string()) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    if (io.pipeIn) {
      // A program that stops reading early must not take the test down with SIGPIPE; the
      // program itself gets the default back.
      ::signal(SIGPIPE, SIG_IGN);
      sigset_t defaults;
      sigemptyset(&defaults);
      sigaddset(&defaults, SIGPIPE);
      posix_spawnattr_setsigdefault(&attributes, &defaults);
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
      if (::pipe2(inPipe, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
        ::fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
      }
    } else if (!io.in.empty()) {
      posix_spawn_file_actions_addopen(&actions, 0, io.in.c_str(), O_RDONLY, 0);
    }
    if (io.pipeOut) {
      if (::pipe2(outPipe, O_CLOEXEC) == 0)
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    } else if (!io.out.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, io.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    }
    if (!io.err.empty())
      posix_spawn_file_actions_addopen(&actions, 2, io.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);

    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!arguments.empty() &&
        posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
      pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    // Only our ends stay open here, so the program sees end of input when we close ours.
    CloseFd(inPipe[0]);
    CloseFd(outPipe[1]);
    feed = inPipe[1];
    collect = outPipe[0];
  }
  ~sProgram() { Wait(); }
  sProgram(const sProgram&) = delete;
  sProgram& operator=(const sProgram&) = delete;

  // Feeds and collects the pipes, then waits: the exit status, or -1 when the program did not
  // start or did not exit by itself.
  int Wait() {
    Pump();
    if (pid > 0) {
      int raw = 0;
      while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {}
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      pid = -1;
    }
    return status;
  }

 private:
  static void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // Both pipes at once: a program that writes while it still reads must never wait on us.
  void Pump() {
    if (feed < 0 && collect < 0) return;
    std::vector<uint8_t> input;
    if (feed >= 0) {
      std::ifstream file(inName, std::ios::binary);
      input.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::ofstream output;
    if (collect >= 0) output.open(outName, std::ios::binary | std::ios::trunc);
    size_t sent = 0;
    if (feed >= 0 && input.empty()) CloseFd(feed);
    while (feed >= 0 || collect >= 0) {
      pollfd ends[2];
      nfds_t count = 0;
      if (feed >= 0) ends[count++] = {feed, POLLOUT, 0};
      if (collect >= 0) ends[count++] = {collect, POLLIN, 0};
      if (::poll(ends, count, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (nfds_t i = 0; i < count; i++) {
        if (!ends[i].revents) continue;
        if (ends[i].fd == feed) {
          const ssize_t n =
              ::write(feed, input.data() + sent, std::min<size_t>(input.size() - sent, 65536));
          if (n > 0) sent += size_t(n);
          if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == input.size()) CloseFd(feed);
        } else {
          char chunk[65536];
          const ssize_t n = ::read(collect, chunk, sizeof chunk);
          if (n > 0)
            output.write(chunk, n);
          else if (n == 0 || errno != EINTR)
            CloseFd(collect);
        }
      }
    }
    CloseFd(feed);
    CloseFd(collect);
  }

  pid_t pid = -1;
  int feed = -1, collect = -1;  // our ends of the pipes
  std::string inName, outName;
  int status = -1;
};

// Runs a program to its end: its exit status, or -1.
inline int RunProgram(const std::vector<std::string>& arguments, const sProgramIo& io = {}) {
  return sProgram(arguments, io).Wait();
}

// The arguments joined by spaces, for failure messages.
inline std::string CommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& a : arguments) line += (line.empty() ? "" : " ") + a;
  return line;
}
