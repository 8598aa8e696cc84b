/*
 * Answers text only when the value is an object and the member is a JSON string; a number or any
 * other type gives nothing.
 */
#include "skills/tool_json.hpp"

namespace tessavaron::skills {

std::optional<std::string> text_member(const json::Json& value, std::string_view name) {
  if (!value.is_object()) {
    return std::nullopt;
  }
  const auto it = value.find(name);
  if (it == value.end() || !it->is_string()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace tessavaron::skills
