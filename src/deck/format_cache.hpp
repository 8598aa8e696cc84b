#pragma once

// The per-user deck-format cache (format_cache.json) and the two deck commands' bodies.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "lib/result.hpp"

namespace tessavaron::deck {

struct FormatCacheEntry {
  std::string format;   // a DeckFormat name
  std::uint64_t mtime;  // whole seconds since 1970 when `format` was determined
};

using FormatCache = std::unordered_map<std::string, FormatCacheEntry>;

FormatCache load_format_cache();                   // never fails: an unreadable cache is empty
void save_format_cache(const FormatCache& cache);  // never reports a failure
// The deck's format name, reading the deck only when its modification time changed.
std::string cached_file_format(const std::string& path, FormatCache& cache);

struct ValidationResult {
  bool valid = false;
  std::size_t slide_count = 0;
  std::optional<std::string> error;
  std::optional<std::string> format;
};

Result<std::string> detect_file_format(const std::string& path);
Result<ValidationResult> validate_presentation(const std::string& path);

}  // namespace tessavaron::deck
