// An X display of the test's own (Xvfb), so that no other test's window takes the keyboard
// focus, and so that a test may take the display away under a program.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

class sOwnDisplay {
 public:
  sOwnDisplay() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);  // the copy stays open in Xvfb
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* arguments[] = {"Xvfb",        "-displayfd", "3",   "-screen", "0",
                               "1024x768x24", "-nolisten",  "tcp", nullptr};
    if (posix_spawnp(&server, "Xvfb", &actions, nullptr, const_cast<char* const*>(arguments),
                     environ) != 0)
      server = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // Xvfb writes its display number once it takes connections; at its end the pipe closes.
    std::string number;
    char c;
    while (server && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name = ":" + number;
  }
  ~sOwnDisplay() { Kill(SIGTERM); }
  sOwnDisplay(const sOwnDisplay&) = delete;
  sOwnDisplay& operator=(const sOwnDisplay&) = delete;

  // Ends the server, with its clients' connections.
  void Kill(int signal) {
    if (!server) return;
    kill(server, signal);
    waitpid(server, nullptr, 0);
    server = 0;
  }

  std::string name;  // empty when Xvfb could not start

 private:
  pid_t server = 0;
};
