#pragma once

// "file:" URIs: building one for a path, and reading the local path back out of one.

#include <optional>
#include <string>
#include <string_view>

namespace tessavaron {

// "file://" and `path` as given (the caller makes it absolute), every byte percent-encoded but
// the unreserved characters (A-Z a-z 0-9 - . _ ~) and "/". The result holds no quote, backslash,
// space, "#" or "?".
std::string file_uri(std::string_view path);

// The local path a "file:" URI names, as file managers and desktops write them into a
// text/uri-list: the scheme in any letter case, then "///path", "//host/path" (a valid host name,
// which is dropped) or "/path", with percent-escapes decoded. Nothing for any other text: another
// scheme, a relative or missing path, a "#", an invalid host name, a "%" not followed by two hex
// digits, an escape of "/" or of a NUL byte, or a NUL byte. The path's bytes need not be UTF-8.
std::optional<std::string> path_of_file_uri(std::string_view uri);

}  // namespace tessavaron
