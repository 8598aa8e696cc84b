#include "notes/notes_store.hpp"

#include <system_error>

#include "lib/data_dir.hpp"
#include "lib/file_io.hpp"
#include "lib/json.hpp"
#include "lib/store_file.hpp"

namespace tessavaron::notes {
namespace {

constexpr std::string_view FIELDS[] = {"file_path", "slides"};
constexpr json::RecordReader::Shape NOTES_FILE_SHAPE{"NotesFile", FIELDS};

}  // namespace

Result<std::filesystem::path> notes_dir() {
  auto data = TRY(config_dir());
  return data / "notes";
}

Result<std::filesystem::path> notes_store_path(std::string_view key) {
  auto folder = TRY(notes_dir());
  return folder / (std::string(key) + ".json");
}

Result<NotesFile> parse_notes_file(std::string_view text) {
  NotesFile file;
  file.file_path = TRY(read_deck_record(
      text, NOTES_FILE_SHAPE, [&](const std::string& key, const json::Json& value) -> Status {
        auto note = json::as_text(value);
        if (!note) {
          return fail(note.error() + " for slide `" + key + "` of field `slides`");
        }
        file.slides[key] = std::move(*note);
        return {};
      }));
  return file;
}

Result<NotesFile> read_notes_file(const std::filesystem::path& path) {
  return read_store_file(path, "notes file", parse_notes_file);
}

std::string notes_file_text(const NotesFile& file) {
  json::OrderedJson object = json::OrderedJson::object();
  object["file_path"] = file.file_path;
  object["slides"] = note_map_json(file.slides);
  return json::write_pretty(object);
}

Status write_notes_file(const std::filesystem::path& path, const NotesFile& file) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) {
    return fail("Failed to create notes directory: " + system_error_text(error.value()));
  }
  if (auto written = write_file_atomic(path, notes_file_text(file)); !written) {
    return fail("Failed to write notes file: " + written.error());
  }
  return {};
}

}  // namespace tessavaron::notes
