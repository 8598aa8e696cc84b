#include "lib/process_launch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

#include "lib/file_io.hpp"

extern char** environ;  // NOLINT: the process environment, handed on to the program

namespace tessavaron {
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

  // Its output stays out of our error stream, which carries only the application's own lines.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Nothing else of ours goes with it. The program's own sockets are opened close-on-exec, but a
  // descriptor a library opened without that flag would stay open for as long as a program left
  // running does.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (session == Session::OwnSession) {
    // Out of our session and process group: a terminal's Ctrl+C or hang-up aimed at the
    // application does not reach a program it left running, nor does that program end with us.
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

// The child's wait status once it has ended within `limit`, nothing when it is still running
// then, or the system's text when it cannot be waited for. Polled rather than waited on with a
// signal or a second thread: callers include the window's thread, and a few milliseconds of
// latency cost nothing next to a program start.
Result<std::optional<int>> wait_within(pid_t child, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) {
      return std::optional<int>(status);
    }
    if (done < 0 && errno != EINTR) {
      return fail(system_error_text(errno));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::optional<int>();
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

void reap(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// Someone must collect a child's exit status, or it stays behind as a zombie until we end.
void reap_in_background(pid_t child) {
  std::thread([child] { reap(child); }).detach();
}

int exit_code_of(int status) {
  if (WIFSIGNALED(status)) {
    return 128 + WTERMSIG(status);
  }
  return WEXITSTATUS(status);
}

std::string describe_exit(int status) {
  if (WIFSIGNALED(status)) {
    return "ended by signal " + std::to_string(WTERMSIG(status));
  }
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

Result<int> run_program_within(const std::string& program,
                               const std::vector<std::string>& arguments,
                               std::chrono::milliseconds limit) {
  auto child = TRY(spawn(program, arguments, Session::Ours));
  auto ended = TRY(wait_within(child, limit));
  const std::optional<int> status = ended;
  if (!status) {
    ::kill(child, SIGKILL);
    reap(child);
    return fail("timed out");
  }
  return exit_code_of(*status);
}

Status start_program_detached(const std::string& program,
                              const std::vector<std::string>& arguments) {
  auto child = TRY(spawn(program, arguments, Session::OwnSession));
  reap_in_background(child);
  return {};
}

Status start_program_watched(const std::string& program, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds watch) {
  auto child = TRY(spawn(program, arguments, Session::OwnSession));
  // A program that cannot do its work (no display, a part it lacks) usually ends at once with an
  // error; one that ends cleanly has handed the work to an instance already running.
  auto ended = TRY(wait_within(child, watch));
  const std::optional<int> status = ended;
  if (!status) {
    reap_in_background(child);
    return {};
  }
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
    return {};
  }
  return fail(describe_exit(*status));
}

}  // namespace tessavaron
