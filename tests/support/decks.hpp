#pragma once

// The decks the tests read. The fixture decks of tests/decks are part of the repository; the
// third-party decks (real published decks, kept outside the repository in a `shared/decks` folder
// beside it, or wherever TESSAVARON_DECKS_DIR names) are there only in some checkouts, and a test
// that reads them skips, saying why, when they are not.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tessavaron::testing {

// A deck of tests/decks, by its path in that folder.
std::filesystem::path fixture_deck(std::string_view relative);

// The folder of the third-party decks, when it exists.
std::optional<std::filesystem::path> third_party_decks();

// The one line a test prints when it skips for want of the third-party decks.
inline constexpr std::string_view NO_THIRD_PARTY_DECKS =
    "skipped: the third-party decks are not beside the repository (../shared/decks, or "
    "TESSAVARON_DECKS_DIR); the fixture decks of tests/decks cover the same behaviour";

}  // namespace tessavaron::testing
