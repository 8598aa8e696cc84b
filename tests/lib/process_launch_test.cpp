/*
 * Checks three ways of starting a program. run_program_within waits for an exit status within a
 * time limit. start_program_detached leaves the program running in its own session.
 * start_program_watched watches for a while and then leaves it running. Long-running cases use a
 * shell script that records its process id and runs while a marker file exists. Each such test
 * reads that id, checks the session, removes the marker and expects the process reaped. A program
 * that cannot be started is reported with the system's error text.
 */
#include "lib/process_launch.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_home.hpp"
#include "support/wait.hpp"

namespace tessavaron {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::is_reaped;
using testing::wait_for_file;

const std::string MISSING_PROGRAM = "tessavaron-no-such-program";
// The expected failure text: the system message followed by its error number in the form "(os
// error 2)".
const std::string NOT_FOUND = "No such file or directory (os error 2)";

// A shell script that writes its process id to `pid_file` (atomically), then keeps running while
// `running` exists (ten seconds at most).
std::string records_pid_and_runs_while(const fs::path& pid_file, const fs::path& running) {
  // The rename makes pid_file appear only when complete, so a reader never sees a partial number.
  // 200 rounds of 0.05 s give the ten-second cap.
  return "echo $$ > '" + pid_file.string() + ".tmp' && mv '" + pid_file.string() + ".tmp' '" +
         pid_file.string() + "'\ni=0; while [ -e '" + running.string() +
         "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n";
}

// std::stoi skips the newline that echo leaves after the number.
pid_t pid_in(const fs::path& pid_file) { return std::stoi(testing::read_file(pid_file)); }

// The three standard streams of the started shell, checked from inside it.
const std::string STREAMS_ARE_DEV_NULL =
    "for fd in 0 1 2; do [ \"$(readlink /proc/$$/fd/$fd)\" = /dev/null ] || exit 1; done";

TEST(RunProgramWithin, AnswersTheExitStatusOrWhyItDidNotRun) {
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    Result<int> expected;
  };
  // A death by signal is reported as 128 plus the signal, here 137 for signal 9.
  const Case cases[] = {
      {"sh", {"-c", "exit 0"}, 0},
      {"sh", {"-c", "exit 3"}, 3},
      {"sh", {"-c", "kill -9 $$"}, 128 + 9},
      // Each argument arrives whole, with no shell reading it on the way.
      {"sh", {"-c", "[ \"$1\" = 'a b' ] && [ \"$2\" = '$HOME;*' ]", "script", "a b", "$HOME;*"}, 0},
      {"sh", {"-c", STREAMS_ARE_DEV_NULL}, 0},
      {MISSING_PROGRAM, {}, fail(NOT_FOUND)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? c.program : c.arguments[1]);
    const Result<int> ran = run_program_within(c.program, c.arguments, std::chrono::seconds(10));
    ASSERT_EQ(ran.ok(), c.expected.ok()) << (ran ? "" : ran.error());
    if (ran) {
      EXPECT_EQ(*ran, *c.expected);
    } else {
      EXPECT_EQ(ran.error(), c.expected.error());
    }
  }
}

TEST(RunProgramWithin, AProgramStillRunningAtTheLimitIsKilledAndReaped) {
  testing::TempDir dir;
  const fs::path pid_file = dir.path() / "pid";
  const auto start = std::chrono::steady_clock::now();
  const Result<int> ran = run_program_within(
      "sh", {"-c", "echo $$ > '" + pid_file.string() + "'; exec sleep 30"}, milliseconds(1000));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "timed out");
  // sleep would run 30 seconds; finishing well under 10 shows it was killed rather than waited
  // out.
  EXPECT_LT(took, std::chrono::seconds(10));
  ASSERT_TRUE(fs::exists(pid_file));
  // Reaped before the call returned: no process and no zombie is left at all.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid_in(pid_file))));
}

TEST(ProcessLaunch, TheProgramInheritsNoDescriptorButTheStandardStreams) {
  // A socket as the server opens them, without close-on-exec: a program left running must not
  // hold the presentation server's port or its viewers' connections.
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  // A number of 3 or more keeps the socket apart from the standard streams.
  ASSERT_GE(socket, 3);
  // The shell exits 0 only if that descriptor number is absent from its own descriptor table.
  const std::string closed = "[ ! -e /proc/$$/fd/" + std::to_string(socket) + " ]";
  EXPECT_EQ(run_program_within("sh", {"-c", closed}, std::chrono::seconds(10)).value(), 0);
  // The same check runs for the watched start, where exit status 0 counts as success.
  const Status watched = start_program_watched("sh", {"-c", closed}, std::chrono::seconds(10));
  EXPECT_TRUE(watched) << watched.error();
  ::close(socket);
}

TEST(StartProgramDetached, LeavesTheProgramRunningInItsOwnSessionAndReapsItWhenItEnds) {
  testing::TempDir dir;
  const fs::path pid_file = dir.path() / "pid";
  const fs::path running = dir.path() / "running";
  testing::write_file(running, "");
  ASSERT_TRUE(start_program_detached("sh", {"-c", records_pid_and_runs_while(pid_file, running)}));
  ASSERT_TRUE(wait_for_file(pid_file));
  const pid_t child = pid_in(pid_file);
  // A session id equal to the process id means the child leads its own session.
  EXPECT_EQ(::getsid(child), child);
  // Removing the marker ends the script's loop; is_reaped then expects the ended child to be gone.
  fs::remove(running);
  EXPECT_TRUE(is_reaped(child));

  const Status missing = start_program_detached(MISSING_PROGRAM, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), NOT_FOUND);
}

TEST(StartProgramWatched, AnEarlyEndIsSuccessOnlyWithStatusZero) {
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    std::string error;  // empty: started
  };
  const Case cases[] = {
      {"sh", {"-c", "exit 0"}, ""},
      {"sh", {"-c", "exit 3"}, "exited with status 3"},
      {"sh", {"-c", "kill -9 $$"}, "ended by signal 9"},
      {"sh", {"-c", STREAMS_ARE_DEV_NULL}, ""},
      {MISSING_PROGRAM, {}, NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? c.program : c.arguments[1]);
    const Status started = start_program_watched(c.program, c.arguments, std::chrono::seconds(10));
    // A successful start is compared as an empty string, matching the cases' empty error.
    EXPECT_EQ(started ? "" : started.error(), c.error);
  }
}

TEST(StartProgramWatched, AProgramStillRunningAfterTheWatchIsLeftInItsOwnSessionAndReaped) {
  testing::TempDir dir;
  const fs::path pid_file = dir.path() / "pid";
  const fs::path running = dir.path() / "running";
  testing::write_file(running, "");
  const Status started = start_program_watched(
      "sh", {"-c", records_pid_and_runs_while(pid_file, running)}, milliseconds(300));
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(wait_for_file(pid_file));
  const pid_t child = pid_in(pid_file);
  EXPECT_EQ(::getsid(child), child);
  fs::remove(running);
  EXPECT_TRUE(is_reaped(child));
}

}  // namespace
}  // namespace tessavaron
