#pragma once

// Shared set-up of the library tests: a fresh home folder, a working directory of its own (so
// the samples-folder lookup sees only what a test puts there), and calls through the real
// command table.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/command_bridge.hpp"
#include "lib/json.hpp"
#include "support/command_call.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::testing {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      previous_ = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

class LibraryTest : public ::testing::Test {
 protected:
  LibraryTest() {
    // Two levels down, so that "../samples" also lies inside the test's own folder.
    work_dir_ = sandbox_.path() / "work" / "cwd";
    std::filesystem::create_directories(work_dir_);
    previous_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(work_dir_);
  }
  ~LibraryTest() override { std::filesystem::current_path(previous_dir_); }

  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path data_dir() const { return home_.data_dir(); }
  const std::filesystem::path& work_dir() const { return work_dir_; }
  // A scratch folder outside the home folder and the working directory.
  std::filesystem::path scratch() const { return sandbox_.path() / "scratch"; }

  // Calls a command through the bridge and answers its settled reply.
  static CommandReply call(std::string_view name,
                           const json::Json& arguments = json::Json::object(),
                           const CommandContext& context = {}) {
    return testing::call(name, arguments, context);
  }
  // The reply's JSON text when it succeeded; fails the test otherwise.
  static std::string ok_json(std::string_view name,
                             const json::Json& arguments = json::Json::object()) {
    CommandReply reply = call(name, arguments);
    EXPECT_TRUE(reply.ok) << name << ": " << reply.json;
    return reply.json;
  }
  // The error text when it failed; fails the test otherwise.
  static std::string error_text(std::string_view name,
                                const json::Json& arguments = json::Json::object()) {
    return rejected(name, arguments);
  }

 private:
  TempHome home_;
  TempDir sandbox_;
  std::filesystem::path work_dir_;
  std::filesystem::path previous_dir_;
};

}  // namespace tessavaron::testing
