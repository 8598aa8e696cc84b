#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/json.hpp"
#include "lib/result.hpp"

namespace tessavaron::skills {

// Reads one JSON value filling the text, from files that other programs write (the AI tools'
// registries and manifests, the published manifest). Unlike our own records, a key given twice
// is not refused here; the later one counts.
inline Result<json::Json> parse_tool_json(std::string_view text) {
  return json::parse_strict(text, json::DuplicateKeys::LastWins);
}

// The text member `name` of an object, or nothing.
std::optional<std::string> text_member(const json::Json& value, std::string_view name);

}  // namespace tessavaron::skills
