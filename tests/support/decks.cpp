/*
 * Fixture paths hang off the source directory fixed at build time; the third-party folder comes
 * from TESSAVARON_DECKS_DIR when set and non-empty, else shared/decks beside the source tree.
 */
#include "support/decks.hpp"

#include <cstdlib>
#include <string>

namespace tessavaron::testing {

std::filesystem::path fixture_deck(std::string_view relative) {
  return std::filesystem::path(TESSAVARON_SOURCE_DIR) / "tests/decks" / relative;
}

std::optional<std::filesystem::path> third_party_decks() {
  const char* named = std::getenv("TESSAVARON_DECKS_DIR");
  std::filesystem::path folder =
      named != nullptr && *named != '\0'
          ? std::filesystem::path(named)
          : std::filesystem::path(TESSAVARON_SOURCE_DIR).parent_path() / "shared/decks";
  // The error_code form turns an unreadable path into "not there" rather than an exception.
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return std::nullopt;
  }
  return folder;
}

}  // namespace tessavaron::testing
