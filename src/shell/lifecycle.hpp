#pragma once

// The end of the event loop: its exit code, and the restart that follows it.
//
// Thread use: main thread only.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.hpp"
#include "lib/update/installer.hpp"

namespace tessavaron::shell {

class Lifecycle {
 public:
  // `program` is the running program's file, found at start (it may be replaced by an update).
  Lifecycle(std::filesystem::path program, std::vector<std::string> arguments)
      : program_(std::move(program)), arguments_(std::move(arguments)) {}

  // Ends the event loop; the process then exits with `code`.
  void exit(int code);
  // Starts a new copy of the program, then ends the event loop with code 0. After an update that
  // replaced the program's file, the previous file is let go once the new copy has started, and
  // put back when it cannot be started (this copy then goes on running).
  Status restart();
  // The previous program file of an installed update, kept until the restart.
  void keep_previous_program(update::PreviousProgram previous) { previous_ = std::move(previous); }

  int exit_code() const { return exit_code_; }
  const std::filesystem::path& program() const { return program_; }

 private:
  std::filesystem::path program_;
  std::vector<std::string> arguments_;
  int exit_code_ = 0;
  bool ending_ = false;
  std::optional<update::PreviousProgram> previous_;
};

}  // namespace tessavaron::shell
