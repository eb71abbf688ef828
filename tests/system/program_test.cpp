// The real program on the SDL host: it opens its window on the display the tests run on and
// ends cleanly when the window is closed, whatever the show is doing at that moment. The close
// comes as SIGTERM, which SDL turns into the same quit request as the window manager's close.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace {

struct sRun {
  int status = -1;
  std::string errors;
};

// Starts the program, closes it after closeAfter unless it has ended, and waits for it.
sRun RunProgram(std::chrono::milliseconds closeAfter) {
  sRun run;
  std::string program = std::string(VARNELLE_RUN_DIR) + "/varnelle";
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, VARNELLE_RUN_DIR);
  setenv("VARNELLE_NO_MESSAGEBOX", "1", 1);
  setenv("VARNELLE_WINDOWED", "1", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  char* arguments[] = {program.data(), nullptr};
  pid_t child;
  int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe[1]);
  if (failed) {
    close(pipe[0]);
    return run;
  }
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t got; (got = read(pipe[0], buffer, sizeof buffer)) > 0;)
      run.errors.append(buffer, static_cast<size_t>(got));
  });

  auto deadline = std::chrono::steady_clock::now() + closeAfter;
  int status;
  pid_t done = 0;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    kill(child, SIGTERM);
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {  // hung: record it and do not leave it behind
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      run.errors += "(hung after the close)";
      status = -1;
    }
  }
  reader.join();
  close(pipe[0]);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return run;
}

class Program : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
      GTEST_SKIP() << "no display to open the window on";
    if (access((std::string(VARNELLE_RUN_DIR) + "/varnelle").c_str(), X_OK) != 0)
      GTEST_SKIP() << "varnelle is not built";
  }
};

TEST_F(Program, ClosingTheWindowEndsTheProcessCleanly) {
  for (int closeAfterMs : {1500, 4000}) {
    sRun run = RunProgram(std::chrono::milliseconds(closeAfterMs));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;
  }
}

}  // namespace
