#include "skills/tool_json.hpp"

namespace tessavaron::skills {

Result<json::Json> parse_tool_json(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return fail("expected value at line 1 column 1");
  }
  try {
    return json::Json::parse(text);
  } catch (const json::Json::exception& error) {
    std::string message = error.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without the tag.
    if (const auto end = message.find("] "); message.starts_with('[') && end != std::string::npos) {
      message.erase(0, end + 2);
    }
    return fail(std::move(message));
  }
}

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
