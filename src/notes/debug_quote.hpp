#pragma once

#include <string>
#include <string_view>

namespace tessavaron::notes {

// The text as a quoted literal for a log line: in double quotes, with backslash and double quote
// escaped, tab, carriage return, line feed and NUL as \t \r \n \0, and characters without a
// visible form or combining marks as \u{hex}. Bytes that are not UTF-8 are written as \x{hex} so
// that the line stays readable text.
std::string debug_quote(std::string_view text);

}  // namespace tessavaron::notes
