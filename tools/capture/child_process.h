// Another program run by varnelle-capture (ffmpeg), started from an argument list with no shell
// in between, so that file names reach it exactly as given.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

// A frame is 900 KB, and a pipe holds 64 KB unless asked: with room for a whole frame the
// writer and the reader take turns once a frame instead of fifteen times. Does nothing to
// anything but a pipe, and a pipe that cannot grow stays as it is.
void WidenPipe(int fd);

// The full path of a program found on PATH; empty when there is none.
std::string FindProgram(const std::string& name);

// Any thread: asks every child still running to end (SIGTERM), for a program that is ending;
// with force, kills them (SIGKILL) and returns once they are gone, so that none still writes
// into what is removed next.
void StopChildProcesses(bool force = false);

class sChildProcess {
 public:
  sChildProcess() = default;
  ~sChildProcess();  // waits for a child still running
  sChildProcess(const sChildProcess&) = delete;
  sChildProcess& operator=(const sChildProcess&) = delete;

  // Starts program (a path) with the arguments, args[0] being the name it is called by. With
  // feed, its standard input is a pipe that Input() writes to; otherwise it gets /dev/null.
  // Returns the reason when it cannot be started, else an empty string.
  std::string Start(const std::string& program, const std::vector<std::string>& args, bool feed);
  // The pipe into the child's standard input; null without feed.
  std::FILE* Input() const { return input_; }
  // Closes the input and waits for the child: its exit status, or -1 when a signal ended it.
  int Wait();

 private:
  pid_t child_ = -1;
  std::FILE* input_ = nullptr;
};
