#include "slides/program_launch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "lib/file_io.hpp"

extern char** environ;  // NOLINT: the process environment, handed on to the program

namespace tessavaron::slides {
namespace {

enum class Session { Ours, OwnSession };

Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& arguments,
                    Session session) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (session == Session::OwnSession) {
    // Out of our session and process group: a terminal's Ctrl+C or hang-up aimed at the
    // application does not reach a file manager it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  }
  pid_t child = 0;
  const int spawned =
      posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return fail(system_error_text(spawned));
  }
  return child;
}

int exit_code_of(int status) {
  if (WIFSIGNALED(status)) {
    return 128 + WTERMSIG(status);
  }
  return WEXITSTATUS(status);
}

}  // namespace

Result<int> run_program_within(const std::string& program,
                               const std::vector<std::string>& arguments,
                               std::chrono::milliseconds limit) {
  auto child = spawn(program, arguments, Session::Ours);
  if (!child) {
    return child.take_error();
  }
  // Polled rather than waited on with a signal or a second thread: the caller is the window's
  // thread, and a few milliseconds of latency cost nothing next to a program start.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(*child, &status, WNOHANG);
    if (done == *child) {
      return exit_code_of(status);
    }
    if (done < 0 && errno != EINTR) {
      return fail(system_error_text(errno));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(*child, SIGKILL);
      while (::waitpid(*child, &status, 0) < 0 && errno == EINTR) {
      }
      return fail("timed out");
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

Status start_program_detached(const std::string& program,
                              const std::vector<std::string>& arguments) {
  auto child = spawn(program, arguments, Session::OwnSession);
  if (!child) {
    return child.take_error();
  }
  std::thread([pid = *child] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace tessavaron::slides
