/*
 * Splits a multipart/form-data body held in memory into its fields. multipart_boundary takes the
 * boundary from a Content-Type header through parse_parameters. read_multipart_fields then walks
 * the body one delimiter line at a time: read_part_headers takes the name and file name from each
 * part's Content-Disposition, using the same parameter reader, and find_delimiter finds where the
 * part's content ends. The work is done on views into the body, and only names, values and
 * contents are copied into the returned fields.
 */
#include "server/routes/multipart.hpp"

#include <utility>

#include "lib/text.hpp"
#include "server/routes/http_text.hpp"

namespace tessavaron::server {
namespace {

struct Parameter {
  std::string name;  // lower case
  std::string value;
};

// The "; key=value" parameters after a header's first item; values quoted (with backslash
// escapes) or plain. Returns the first item in `head`.
std::vector<Parameter> parse_parameters(std::string_view text, std::string_view& head) {
  std::vector<Parameter> parameters;
  // With no ";" the whole text is the head. For example, `multipart/form-data; boundary="a b"`
  // gives the head "multipart/form-data" and one parameter, boundary, with the value "a b".
  const std::size_t first = text.find(';');
  head = trim_blanks(text.substr(0, first));
  if (first == std::string_view::npos) {
    return parameters;
  }
  std::size_t i = first + 1;
  while (i < text.size()) {
    // Skipping ";" here as well means that empty entries such as ";;" add no parameter.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ';')) {
      ++i;
    }
    const std::size_t key_start = i;
    // A key with no "=" still becomes a parameter, with an empty value.
    while (i < text.size() && text[i] != '=' && text[i] != ';') {
      ++i;
    }
    Parameter parameter;
    for (const char c : trim_blanks(text.substr(key_start, i - key_start))) {
      parameter.name.push_back(ascii_lower(c));
    }
    if (i < text.size() && text[i] == '=') {
      ++i;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
      }
      if (i < text.size() && text[i] == '"') {
        ++i;
        while (i < text.size() && text[i] != '"') {
          // An escaped quote does not end the value: `"x\"y"` gives x"y. A backslash that is the
          // last byte is kept as it is.
          if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
          }
          parameter.value.push_back(text[i]);
          ++i;
        }
        if (i < text.size()) {
          ++i;  // the closing quote
        }
        // Anything between the closing quote and the next ";" is dropped.
        while (i < text.size() && text[i] != ';') {
          ++i;
        }
      } else {
        const std::size_t value_start = i;
        while (i < text.size() && text[i] != ';') {
          ++i;
        }
        parameter.value = std::string(trim_blanks(text.substr(value_start, i - value_start)));
      }
    }
    // Entries with an empty key, such as "; =x", are left out.
    if (!parameter.name.empty()) {
      parameters.push_back(std::move(parameter));
    }
  }
  return parameters;
}

// Reads the header lines of one part into `field`; false when a line is not a header.
bool read_part_headers(std::string_view headers, MultipartField& field) {
  while (!headers.empty()) {
    const std::size_t end = headers.find("\r\n");
    const std::string_view line = headers.substr(0, end);
    // A last line with no CRLF is still read.
    headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 2);
    const std::size_t colon = line.find(':');
    // A colon at position 0 means an empty header name, so the line is not a header.
    if (colon == std::string_view::npos || colon == 0) {
      return false;
    }
    // Only Content-Disposition is read, so other headers such as Content-Type set nothing on the
    // field.
    if (!ascii_equals_ignoring_case(trim_blanks(line.substr(0, colon)), "content-disposition")) {
      continue;
    }
    std::string_view disposition;
    // If a parameter is repeated, the later value replaces the earlier one.
    for (auto& parameter : parse_parameters(line.substr(colon + 1), disposition)) {
      if (parameter.name == "name") {
        field.name = std::move(parameter.value);
      } else if (parameter.name == "filename") {
        field.file_name = std::move(parameter.value);
      }
    }
  }
  return true;
}

// The next "\r\n--boundary" that really is a delimiter: followed by "--", or by blanks and a
// line end. A boundary text inside the content followed by anything else is content.
std::size_t find_delimiter(std::string_view body, std::string_view delimiter, std::size_t from) {
  for (;;) {
    const std::size_t at = body.find(delimiter, from);
    if (at == std::string_view::npos) {
      return at;
    }
    std::size_t after = at + delimiter.size();
    if (body.substr(after, 2) == "--") {
      return at;
    }
    while (after < body.size() && (body[after] == ' ' || body[after] == '\t')) {
      ++after;
    }
    // Bytes that end right after the boundary say nothing against it: take it as the delimiter
    // and let the caller find the body cut short.
    const std::string_view rest = body.substr(after, 2);
    // For example, "--abcX..." is not a delimiter of boundary "abc", because "X." is neither "--",
    // blanks nor a line end.
    if (rest.size() < 2 || rest == "\r\n") {
      return at;
    }
    // Searching on from at + 1 still finds a real delimiter that overlaps the rejected one.
    from = at + 1;
  }
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  std::string_view media_type;
  auto parameters = parse_parameters(content_type, media_type);
  if (!ascii_equals_ignoring_case(media_type, "multipart/form-data")) {
    return std::nullopt;
  }
  for (auto& parameter : parameters) {
    if (parameter.name == "boundary") {
      // An empty boundary would make the delimiter a bare "--", which would match far too much.
      if (parameter.value.empty()) {
        return std::nullopt;
      }
      return std::move(parameter.value);
    }
  }
  return std::nullopt;
}

std::vector<MultipartField> read_multipart_fields(std::string_view body,
                                                  std::string_view boundary) {
  std::vector<MultipartField> fields;
  const std::string delimiter = "--" + std::string(boundary);
  // The CRLF before a delimiter belongs to the delimiter, not to the content before it, so it is
  // left out of the field's data.
  const std::string next_delimiter = "\r\n" + delimiter;

  // Anything before the first delimiter is preamble.
  std::size_t position = 0;
  if (!body.starts_with(delimiter)) {
    position = body.find(next_delimiter);
    if (position == std::string_view::npos) {
      return fields;
    }
    // Moves position past the CRLF so that it points at "--", the same place the loop expects
    // after each part.
    position += 2;
  }
  for (;;) {
    position += delimiter.size();
    if (body.substr(position, 2) == "--") {
      return fields;  // the closing delimiter
    }
    // Blanks after the boundary on its line are allowed, as find_delimiter also accepts them.
    while (position < body.size() && (body[position] == ' ' || body[position] == '\t')) {
      ++position;
    }
    if (body.substr(position, 2) != "\r\n") {
      return fields;
    }
    position += 2;

    std::size_t content_start;
    std::string_view headers;
    // A blank line straight after the delimiter line means the part has no headers.
    if (body.substr(position, 2) == "\r\n") {
      content_start = position + 2;
    } else {
      const std::size_t headers_end = body.find("\r\n\r\n", position);
      if (headers_end == std::string_view::npos) {
        return fields;
      }
      headers = body.substr(position, headers_end - position);
      content_start = headers_end + 4;
    }
    MultipartField field;
    // Returns the fields read so far and drops this part.
    if (!read_part_headers(headers, field)) {
      return fields;
    }

    const std::size_t content_end = find_delimiter(body, next_delimiter, content_start);
    if (content_end == std::string_view::npos) {
      // The field is reported with its data left empty, as the header file describes.
      fields.push_back(std::move(field));
      return fields;
    }
    field.data = std::string(body.substr(content_start, content_end - content_start));
    fields.push_back(std::move(field));
    // Adding 2 skips the CRLF so that position rests on the next delimiter's "--".
    position = content_end + 2;
  }
}

}  // namespace tessavaron::server
