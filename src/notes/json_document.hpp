#pragma once

#include <string_view>

#include "lib/json.hpp"

namespace tessavaron::notes {

// One JSON value filling the whole text, as the files we read must hold it. The JSON grammar has
// no byte-order mark, and the tokenizer underneath would skip one silently; a file that begins
// with one is refused like any other stray character.
inline Result<json::Json> parse_json_document(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return fail("expected value at line 1 column 1");
  }
  return json::parse_strict(text);
}

}  // namespace tessavaron::notes
