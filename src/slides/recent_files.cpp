/*
 * Keeps the recent-files list in recent.json: records become ordered JSON objects and back, and
 * each command reads the whole file, edits the vector and writes it back through
 * store_recent_files. The commands that write (add, remove, delete) read leniently, so an
 * unparsable file is overwritten. get_recent_files reads through read_store_file instead and then
 * fills each entry's format from the format cache. add_recent_file puts the new entry first and
 * trims the list to RECENT_FILES_LIMIT. delete_file unlinks the deck and then drops it from the
 * list.
 */
#include "slides/recent_files.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "deck/format_cache.hpp"
#include "lib/data_dir.hpp"
#include "lib/file_io.hpp"
#include "lib/store_file.hpp"
#include "lib/timestamp.hpp"
#include "slides/path_text.hpp"

namespace tessavaron::slides {
namespace {

constexpr std::array<std::string_view, 5> RECENT_FILE_FIELDS = {"path", "name", "last_opened",
                                                                "slide_count", "format"};
// min_array_length 4 lets the array form leave out its fifth value, format, which
// reader.optional_text below accepts as absent.
const json::RecordReader::Shape RECENT_FILE_SHAPE{
    .type_name = "RecentFile",
    .fields = RECENT_FILE_FIELDS,
    .accepts_array_form = true,
    .min_array_length = 4,
};

// Whole seconds, truncated by duration_cast. A clock before 1970 is refused, because casting its
// negative count to unsigned would wrap to a huge value.
Result<std::uint64_t> seconds_now() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) {
    return fail("the system clock is set before 1970");
  }
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

}  // namespace

json::OrderedJson recent_file_json(const RecentFile& file) {
  json::OrderedJson out = json::OrderedJson::object();
  out["path"] = file.path;
  out["name"] = file.name;
  out["last_opened"] = file.last_opened;
  out["slide_count"] = file.slide_count;
  // A missing format is written as JSON null rather than left out, so every object carries all
  // five keys in RECENT_FILE_FIELDS order.
  out["format"] = file.format ? json::OrderedJson(*file.format) : json::OrderedJson(nullptr);
  return out;
}

json::OrderedJson recent_files_json(const std::vector<RecentFile>& files) {
  json::OrderedJson out = json::OrderedJson::array();
  for (const auto& file : files) {
    out.push_back(recent_file_json(file));
  }
  return out;
}

Result<RecentFile> read_recent_file(const json::Json& value) {
  auto reader = TRY(json::RecordReader::open(value, RECENT_FILE_SHAPE));
  RecentFile file;
  auto path = TRY(reader.text("path"));
  auto name = TRY(reader.text("name"));
  auto last_opened = TRY(reader.text("last_opened"));
  auto slide_count = TRY(reader.uint("slide_count"));
  auto format = TRY(reader.optional_text("format"));
  // Fields are moved into the record only after all five reads succeeded; the first failing read
  // returns its error.
  file.path = std::move(path);
  file.name = std::move(name);
  file.last_opened = std::move(last_opened);
  file.slide_count = slide_count;
  file.format = std::move(format);
  return file;
}

// One bad record fails the whole parse; no partial list is returned.
Result<std::vector<RecentFile>> parse_recent_files(std::string_view text) {
  auto document = TRY(json::parse_strict(text));
  if (!document.is_array()) {
    return fail("invalid type: " + json::describe_unexpected(document) + ", expected a sequence");
  }
  std::vector<RecentFile> files;
  files.reserve(document.size());
  for (const auto& element : document) {
    auto file = TRY(read_recent_file(element));
    files.push_back(std::move(file));
  }
  return files;
}

std::string write_recent_files(const std::vector<RecentFile>& files) {
  return json::write_pretty(recent_files_json(files));
}

void retain_recent_except(std::vector<RecentFile>& files, std::string_view path) {
  std::erase_if(files, [&](const RecentFile& file) { return file.path == path; });
}

// For "/decks/a.html" the name is "a.html"; for "/", last_component gives nullopt, so "/" itself
// is shown.
std::string recent_file_name(std::string_view path) {
  auto name = last_component(path);
  return std::string(name ? *name : path);
}

Result<std::filesystem::path> recent_files_path() {
  auto dir = TRY(config_dir());
  return dir / "recent.json";
}

Result<std::vector<RecentFile>> read_recent_files_leniently(const std::filesystem::path& file) {
  if (!path_exists(file)) {
    return std::vector<RecentFile>{};
  }
  auto text = read_text_file(file);
  if (!text) {
    return fail("Failed to read recent files: " + text.error());
  }
  // A parse failure becomes an empty list, so the caller's next store replaces the unreadable
  // content.
  auto files = parse_recent_files(*text);
  if (!files) {
    return std::vector<RecentFile>{};
  }
  return std::move(*files);
}

Status store_recent_files(const std::filesystem::path& file, const std::vector<RecentFile>& files) {
  // Replaced through a temporary sibling so that a crash or a concurrent reader never meets
  // half a list.
  auto written = write_file_atomic(file, write_recent_files(files));
  if (!written) {
    return fail("Failed to write recent files: " + written.error());
  }
  return {};
}

Status add_recent_file(const std::string& path, std::uint64_t slide_count) {
  auto file = TRY(recent_files_path());
  std::error_code error;
  // The config folder may not exist on first use; create_directories also succeeds when it already
  // exists.
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) {
    return fail("Failed to create config directory: " + system_error_text(error.value()));
  }

  auto files = TRY(read_recent_files_leniently(file));
  // Dropping any old entry for the same path first keeps each path at most once and moves a
  // reopened deck to the front.
  retain_recent_except(files, path);

  auto now = seconds_now();
  if (!now) {
    return fail("Failed to get current time: " + now.error());
  }

  RecentFile entry;
  entry.path = path;
  entry.name = recent_file_name(path);
  entry.last_opened = format_utc_timestamp(*now);
  entry.slide_count = slide_count;
  files.insert(files.begin(), std::move(entry));
  // Newest first, so the cut drops the oldest: with 20 entries already stored, the new one makes
  // 21 and the last entry is removed.
  if (files.size() > RECENT_FILES_LIMIT) {
    files.resize(RECENT_FILES_LIMIT);
  }
  return store_recent_files(file, files);
}

void fill_cached_formats(std::vector<RecentFile>& files) {
  deck::FormatCache cache = deck::load_format_cache();
  bool changed = false;
  for (auto& entry : files) {
    // An entry with no format yet (nullopt) always differs from the cache's answer, so filling any
    // missing format causes a save.
    std::string format = deck::cached_file_format(entry.path, cache);
    if (entry.format != format) {
      changed = true;
    }
    entry.format = std::move(format);
  }
  if (changed) {
    deck::save_format_cache(cache);
  }
}

Result<std::vector<RecentFile>> get_recent_files() {
  auto file = TRY(recent_files_path());
  if (!path_exists(file)) {
    return std::vector<RecentFile>{};
  }
  // Unlike the writers, this read does not use the lenient path; read_store_file gets "recent
  // files" as its label.
  auto files = TRY(read_store_file(file, "recent files", parse_recent_files));

  fill_cached_formats(files);
  return files;
}

Status remove_recent_file(const std::string& path) {
  auto file = TRY(recent_files_path());
  // With no file there is nothing to remove, and no file is created.
  if (!path_exists(file)) {
    return {};
  }
  auto files = TRY(read_recent_files_leniently(file));
  retain_recent_except(files, path);
  return store_recent_files(file, files);
}

Status delete_file(const std::string& path) {
  // Only a last component ending in lower-case ".html" or ".htm" passes, so "deck.HTML" is
  // refused.
  if (!has_html_extension(path)) {
    return fail("Can only delete HTML presentation files");
  }
  // A deck that is already gone is not an error; its list entry is still removed.
  if (path_exists(path)) {
    // unlink, not remove: a folder named like a deck must fail rather than be removed.
    if (::unlink(path.c_str()) != 0) {
      return fail("Failed to delete file: " + system_error_text(errno));
    }
  }
  return remove_recent_file(path);
}

}  // namespace tessavaron::slides
