#include "notes/notes_store.hpp"

#include <system_error>

#include "lib/data_dir.hpp"
#include "lib/file_io.hpp"
#include "notes/json_document.hpp"

namespace tessavaron::notes {
namespace {

constexpr std::string_view kFields[] = {"file_path", "slides"};
constexpr json::RecordReader::Shape kNotesFileShape{"NotesFile", kFields};

}  // namespace

Result<std::filesystem::path> notes_dir() {
  auto data = config_dir();
  if (!data) {
    return data.take_error();
  }
  return *data / "notes";
}

Result<std::filesystem::path> notes_store_path(std::string_view key) {
  auto folder = notes_dir();
  if (!folder) {
    return folder.take_error();
  }
  return *folder / (std::string(key) + ".json");
}

Result<NotesFile> parse_notes_file(std::string_view text) {
  auto value = parse_json_document(text);
  if (!value) {
    return value.take_error();
  }
  auto reader = json::RecordReader::open(*value, kNotesFileShape);
  if (!reader) {
    return reader.take_error();
  }
  auto file_path = reader->text("file_path");
  if (!file_path) {
    return file_path.take_error();
  }
  auto slides = reader->value("slides");
  if (!slides) {
    return slides.take_error();
  }
  if (!(*slides)->is_object()) {
    return fail("invalid type: " + json::describe_unexpected(**slides) +
                ", expected a map for field `slides`");
  }
  NotesFile file{std::move(*file_path), {}};
  for (auto it = (*slides)->begin(); it != (*slides)->end(); ++it) {
    auto text = json::as_text(it.value());
    if (!text) {
      return fail(text.error() + " for slide `" + it.key() + "` of field `slides`");
    }
    file.slides[it.key()] = std::move(*text);
  }
  return file;
}

Result<NotesFile> read_notes_file(const std::filesystem::path& path) {
  auto text = read_text_file(path);
  if (!text) {
    return fail("Failed to read notes file: " + text.error());
  }
  auto file = parse_notes_file(*text);
  if (!file) {
    return fail("Failed to parse notes file: " + file.error());
  }
  return file;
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
