// Every command that reads a file the user or a page names meets a named pipe where a deck, a
// sidecar or an export target should be: it answers at once with the path's usual error instead
// of waiting for a writer that never comes (the synchronous ones would freeze the window).

#include <gtest/gtest.h>

#include "lib/file_io.hpp"
#include "server/state.hpp"
#include "slides/library_fixture.hpp"
#include "support/named_pipe.hpp"

namespace tessavaron::slides {
namespace {

namespace fs = std::filesystem;
using testing::finish_bounded;
using testing::make_named_pipe;
using testing::write_file;

// Each test starts with a named pipe at scratch/pipe.html and never opens a writer on it.
class NamedPipeReaders : public testing::LibraryTest {
 protected:
  NamedPipeReaders() {
    fs::create_directories(scratch());
    make_named_pipe(pipe_deck());
  }
  fs::path pipe_deck() const { return scratch() / "pipe.html"; }

  // The call's reply, failing the test when it waited on one of the pipes.
  CommandReply bounded(std::string_view name, const json::Json& arguments,
                       const std::vector<fs::path>& pipes, const CommandContext& context = {}) {
    return finish_bounded(std::string(name), pipes, [&] { return call(name, arguments, context); });
  }
  // An error reply carries a JSON string, which text_of unwraps. Any other reply, such as an
  // object or false, comes back as its raw JSON text.
  static std::string text_of(const CommandReply& reply) {
    auto value = json::Json::parse(reply.json, nullptr, false);
    return value.is_string() ? value.get<std::string>() : reply.json;
  }
};

// The cases cover a pipe, a character device and a folder. Each must fail with its own cause and
// without blocking. A regular file then still reads back byte for byte.
TEST(ReadFileBytes, RefusesWhatIsNotARegularFileWithoutWaiting) {
  testing::TempDir folder;
  const fs::path pipe = folder.path() / "pipe";
  make_named_pipe(pipe);
  struct Case {
    fs::path path;
    std::string cause;
  };
  const Case cases[] = {
      {pipe, std::string(NOT_A_REGULAR_FILE)},
      {"/dev/zero", std::string(NOT_A_REGULAR_FILE)},
      {folder.path(), "Is a directory"},
  };
  for (const auto& c : cases) {
    // The pipe is passed along so that finish_bounded can tell a read stuck on it from one that
    // returned.
    auto bytes = finish_bounded(c.path.string(), {pipe}, [&] { return read_file_bytes(c.path); });
    ASSERT_FALSE(bytes.ok()) << c.path;
    EXPECT_NE(bytes.error().find(c.cause), std::string::npos) << c.path << ": " << bytes.error();
  }
  write_file(folder.path() / "deck.html", "<div class=\"slide\">x</div>");
  EXPECT_EQ(*read_file_bytes(folder.path() / "deck.html"), "<div class=\"slide\">x</div>");
}

// Both deck commands prefix the read error with "Failed to read file: ". start_presentation runs
// with a null context, and only its prefix is checked.
TEST_F(NamedPipeReaders, DeckCommandsAnswerTheReadErrorAtOnce) {
  for (const char* command : {"validate_presentation", "detect_file_format"}) {
    const CommandReply reply = bounded(command, {{"path", pipe_deck().string()}}, {pipe_deck()});
    EXPECT_FALSE(reply.ok) << command;
    EXPECT_EQ(text_of(reply), "Failed to read file: " + std::string(NOT_A_REGULAR_FILE)) << command;
  }
  const CommandContext context{nullptr, nullptr};
  const CommandReply started =
      bounded("start_presentation", {{"filePath", pipe_deck().string()}}, {pipe_deck()}, context);
  EXPECT_FALSE(started.ok);
  EXPECT_EQ(text_of(started).rfind("Failed to read file: ", 0), 0u) << started.json;
}

// The recent list keeps the pipe's entry but marks its format "unknown". The folder scan lists
// only real.html and leaves out pipe.html, though both sit in scratch.
TEST_F(NamedPipeReaders, LibraryListingsCallAPipeUnknownOrPassItOver) {
  ASSERT_TRUE(call("add_recent_file", {{"path", pipe_deck().string()}, {"slideCount", 3}}).ok);
  const CommandReply recent = bounded("get_recent_files", json::Json::object(), {pipe_deck()});
  ASSERT_TRUE(recent.ok) << recent.json;
  EXPECT_EQ(json::Json::parse(recent.json).at(0).at("format"), "unknown");

  write_file(scratch() / "real.html", "<div class=\"slide\">x</div>");
  ASSERT_TRUE(call("add_watched_folder", {{"folder", scratch().string()}}).ok);
  const CommandReply scan = bounded("scan_watched_folders", json::Json::object(), {pipe_deck()});
  ASSERT_TRUE(scan.ok) << scan.json;
  const json::Json found = json::Json::parse(scan.json);
  ASSERT_EQ(found.size(), 1u) << scan.json;
  EXPECT_EQ(found.at(0).at("name"), "real.html");
}

// The pipe here is either the deck itself or its sidecar talk.notes.json. Loading notes gives an
// empty object either way, reloading finds no notes, and has_sidecar_notes on the pipe deck
// answers false.
TEST_F(NamedPipeReaders, NotesOfAPipeDeckOrAPipeSidecarAreEmpty) {
  const fs::path deck = scratch() / "talk.html";
  write_file(deck, "<div class=\"slide\">x</div>");
  const fs::path sidecar = scratch() / "talk.notes.json";
  make_named_pipe(sidecar);
  const std::vector<fs::path> pipes{pipe_deck(), sidecar};

  const CommandReply of_pipe = bounded("load_notes", {{"filePath", pipe_deck().string()}}, pipes);
  EXPECT_TRUE(of_pipe.ok) << of_pipe.json;
  EXPECT_EQ(of_pipe.json, "{}");
  const CommandReply with_pipe = bounded("load_notes", {{"filePath", deck.string()}}, pipes);
  EXPECT_TRUE(with_pipe.ok) << with_pipe.json;
  EXPECT_EQ(with_pipe.json, "{}");
  const CommandReply reloaded =
      bounded("reload_sidecar_notes", {{"filePath", deck.string()}}, pipes);
  EXPECT_EQ(text_of(reloaded), "No embedded or sidecar notes found") << reloaded.json;
  const CommandReply has =
      bounded("has_sidecar_notes", {{"filePath", pipe_deck().string()}}, pipes);
  EXPECT_EQ(has.json, "false");
}

TEST_F(NamedPipeReaders, ExportingARecordingIntoAPipeFailsAtOnce) {
  // This first stores a recording for slide 0 of a deck path that need not exist, so that the
  // export has something to write.
  ASSERT_TRUE(call("save_audio", {{"filePath", "/decks/a.html"},
                                  {"slideIndex", 0},
                                  {"audioBase64", "GkXfow=="},
                                  {"durationMs", 10},
                                  {"ext", "webm"}})
                  .ok);
  const fs::path target = scratch() / "take.webm";
  make_named_pipe(target);
  // The export target is a pipe, so the export must fail at once with the "Failed to export audio:
  // " prefix.
  const CommandReply reply = bounded(
      "export_audio",
      {{"filePath", "/decks/a.html"}, {"slideIndex", 0}, {"destPath", target.string()}}, {target});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(text_of(reply).rfind("Failed to export audio: ", 0), 0u) << reply.json;
}

}  // namespace
}  // namespace tessavaron::slides
