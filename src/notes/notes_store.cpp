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
  auto value = TRY(json::parse_strict(text));
  auto reader = TRY(json::RecordReader::open(value, NOTES_FILE_SHAPE));
  auto file_path = TRY(reader.text("file_path"));
  auto slides = TRY(reader.value("slides"));
  if (!slides->is_object()) {
    return fail("invalid type: " + json::describe_unexpected(*slides) +
                ", expected a map for field `slides`");
  }
  NotesFile file{std::move(file_path), {}};
  for (auto it = slides->begin(); it != slides->end(); ++it) {
    auto text = json::as_text(it.value());
    if (!text) {
      return fail(text.error() + " for slide `" + it.key() + "` of field `slides`");
    }
    file.slides[it.key()] = std::move(*text);
  }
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
