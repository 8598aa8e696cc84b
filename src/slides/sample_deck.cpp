/*
 * Finds the sample deck. Each candidate samples folder is tried in order, and sample_in picks
 * INTRO_SAMPLE_FILE or else the first regular .html/.htm file by name. presented_sample
 * canonicalises that file and, where sample_needs_copy says so, returns the canonical path of its
 * per-user copy instead. watched_samples_folder makes the same choice for a whole folder, so the
 * library watches the folder that holds the file that is actually presented.
 */
#include "slides/sample_deck.hpp"

#include <algorithm>
#include <optional>

#include "lib/file_io.hpp"
#include "slides/folder_entries.hpp"
#include "slides/path_text.hpp"
#include "slides/sample_copy.hpp"
#include "slides/sample_dirs.hpp"

namespace tessavaron::slides {
namespace fs = std::filesystem;
namespace {

// The sample a samples folder offers, if any.
std::optional<fs::path> sample_in(const fs::path& folder) {
  fs::path intro = folder / INTRO_SAMPLE_FILE;
  if (names_regular_file(intro)) {
    return intro;
  }
  // The entry's construction error is ignored; is_html_file_entry still checks the path with
  // names_regular_file, which keeps out entries that cannot be read.
  std::vector<fs::directory_entry> decks;
  for (const auto& name : folder_entry_names(folder)) {
    std::error_code ignored;
    fs::directory_entry entry(folder / name, ignored);
    if (is_html_file_entry(entry)) {
      decks.push_back(std::move(entry));
    }
  }
  if (decks.empty()) {
    return std::nullopt;
  }
  // Sorted by name so the pick does not depend on listing order: of "b.html" and "a.htm", "a.htm"
  // is chosen.
  sort_by_file_name(decks);
  return folder / decks.front().path().filename();
}

Result<fs::path> canonical_path(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  if (error) {
    return fail("Failed to resolve path: " + system_error_text(error.value()));
  }
  return canonical;
}

// The canonical path of the file presented for `sample`: the sample, or its copy.
Result<fs::path> presented_sample(const fs::path& sample, const fs::path& installed) {
  const fs::path canonical = TRY(canonical_path(sample));
  if (!sample_needs_copy(canonical.parent_path(), installed)) {
    return canonical;
  }
  // The copy's path is canonicalised too, so links on the way to the per-user folder are resolved,
  // as they are for the sample itself.
  return canonical_path(TRY(copy_sample(canonical)));
}

}  // namespace

bool is_html_file_entry(const fs::directory_entry& entry) {
  const fs::path file_name = entry.path().filename();
  auto extension = file_name_extension(file_name.native());
  if (!extension || (*extension != "html" && *extension != "htm")) {
    return false;
  }
  return names_regular_file(entry.path());
}

void sort_by_file_name(std::vector<fs::directory_entry>& entries) {
  // std::string compares bytes as unsigned values, shorter prefix first: code-point order.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.path().filename().native() < b.path().filename().native();
  });
}

Result<std::string> load_sample_presentation() {
  const std::vector<fs::path> candidates = sample_dir_candidates();
  // candidates.back() is the installed location; it is an empty path when the executable's path
  // could not be read.
  return load_sample_presentation(candidates, candidates.back());
}

Result<std::string> load_sample_presentation(const std::vector<fs::path>& candidates,
                                             const fs::path& installed) {
  for (const auto& candidate : candidates) {
    if (candidate.empty() || !is_folder(candidate)) {
      continue;
    }
    auto sample = sample_in(candidate);
    if (!sample) {
      continue;
    }
    const fs::path canonical = TRY(presented_sample(*sample, installed));
    // The path goes back as text, so a name that is not valid UTF-8 fails here instead of being
    // altered.
    if (!is_valid_utf8(canonical.native())) {
      return fail("Path contains invalid UTF-8");
    }
    return canonical.native();
  }
  return fail("No sample presentations found. Add .html files to the samples/ directory.");
}

Result<fs::path> watched_samples_folder(const fs::path& folder, const fs::path& installed) {
  const fs::path canonical = TRY(canonical_path(folder));
  auto sample = sample_in(canonical);
  if (!sample) {
    // A folder without a sample is watched as it stands.
    return canonical;
  }
  const fs::path sample_path = TRY(canonical_path(*sample));
  if (!sample_needs_copy(sample_path.parent_path(), installed)) {
    return canonical;
  }
  const fs::path copy = TRY(copy_sample(sample_path));
  // The copy lies in the per-user samples folder, so that folder is watched instead of the given
  // one.
  return TRY(canonical_path(copy)).parent_path();
}

}  // namespace tessavaron::slides
