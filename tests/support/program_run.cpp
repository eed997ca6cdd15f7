/*
 * Forks a child that sets up its environment and folder and then becomes the program, while the
 * parent polls for its end until a deadline.
 */
#include "tests/support/program_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

int ProgramRun(const std::string& folder, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, int limitSeconds) {
  if (args.empty()) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // The caller's variables go in first; the two defaults below do not overwrite, so a platform
    // or audio driver that is already set wins.
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Done before execv, so a relative args[0] is looked up from folder.
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise stay behind as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
