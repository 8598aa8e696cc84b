// Path arguments holding a NUL byte: the system calls would see only the part before it, so
// every command that takes a path refuses such a text before it touches any file.

#include <gtest/gtest.h>

#include "slides/library_fixture.hpp"

namespace tessavaron::slides {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// Adds nothing to the shared library fixture. The tests use its scratch folder, its data folder
// and error_text, which returns the message of a failed command.
class PathArguments : public testing::LibraryTest {};

TEST_F(PathArguments, DeleteFileRefusesANulByteAndLeavesTheFileBeforeIt) {
  const fs::path thesis = scratch() / "thesis.odt";
  write_file(thesis, "years of work");
  // The text ends in .html, which delete_file accepts, so only the NUL check stops the call from
  // acting on thesis.odt, the part a system call would see.
  const std::string hostile = thesis.string() + std::string(1, '\0') + ".html";

  const std::string error = error_text("delete_file", {{"path", hostile}});

  EXPECT_NE(error.find("`path`"), std::string::npos) << error;
  EXPECT_NE(error.find("delete_file"), std::string::npos) << error;
  EXPECT_NE(error.find("NUL"), std::string::npos) << error;
  // The file still existing shows that the refusal came before any file operation.
  EXPECT_TRUE(fs::exists(thesis));
}

TEST_F(PathArguments, EveryCommandThatTakesAPathRefusesANulByteNamingTheKey) {
  // Built once under scratch. The byte after the NUL gives the text a tail that a system call
  // would silently drop.
  const std::string nul_path = (scratch() / "deck.html").string() + std::string(1, '\0') + "x";
  struct Case {
    const char* command;
    const char* key;
    json::Json others;
  };
  // Each row supplies the other arguments its command needs, so the NUL in the named key is the
  // only fault. The error must quote that key in backticks.
  const Case cases[] = {
      {"start_presentation", "filePath", json::Json::object()},
      {"validate_presentation", "path", json::Json::object()},
      {"detect_file_format", "path", json::Json::object()},
      {"add_recent_file", "path", {{"slideCount", 1}}},
      {"remove_recent_file", "path", json::Json::object()},
      {"delete_file", "path", json::Json::object()},
      {"add_watched_folder", "folder", json::Json::object()},
      {"remove_watched_folder", "folder", json::Json::object()},
      {"reveal_in_folder", "path", json::Json::object()},
      {"load_notes", "filePath", json::Json::object()},
      {"save_note", "filePath", {{"slideIndex", 0}, {"text", ""}}},
      {"has_sidecar_notes", "filePath", json::Json::object()},
      {"reload_sidecar_notes", "filePath", json::Json::object()},
      {"save_audio",
       "filePath",
       {{"slideIndex", 0}, {"audioBase64", "AAAA"}, {"durationMs", 1}, {"ext", "webm"}}},
      {"load_audio", "filePath", {{"slideIndex", 0}}},
      {"delete_audio", "filePath", {{"slideIndex", 0}}},
      {"export_audio", "filePath", {{"slideIndex", 0}, {"destPath", "/tmp/x.webm"}}},
      {"delete_all_audio", "filePath", json::Json::object()},
      {"list_audio_slides", "filePath", json::Json::object()},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row, so adding the path key never changes the table.
    json::Json arguments = c.others;
    arguments[c.key] = nul_path;
    const std::string error = error_text(c.command, arguments);
    EXPECT_NE(error.find(std::string("`") + c.key + "`"), std::string::npos)
        << c.command << ": " << error;
    EXPECT_NE(error.find("NUL"), std::string::npos) << c.command << ": " << error;
  }
  // The export's destination is a path too.
  const std::string error = error_text(
      "export_audio", {{"filePath", "/decks/a.html"}, {"slideIndex", 0}, {"destPath", nul_path}});
  // filePath is a plain path here, so only destPath can be the one refused, and the reply must
  // name it rather than the first path key.
  EXPECT_NE(error.find("`destPath`"), std::string::npos) << error;
  // Nothing was written on the way: no data folder, no recent list.
  EXPECT_FALSE(fs::exists(data_dir()));
}

}  // namespace
}  // namespace tessavaron::slides
