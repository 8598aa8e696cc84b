#pragma once

// The strict JSON layer. nlohmann/json does the tokenising and holds the values; what it lacks
// is added here: a key given twice is an error, records are read field by field with errors that
// name the field, and numbers are written in the shortest form that reads back unchanged.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace tessavaron::json {

using Json = nlohmann::json;
// Records the application writes keep their declared key order.
using OrderedJson = nlohmann::ordered_json;

// What a key given twice in one object means: an error naming it (our own records, the page's
// messages), or the later value (files that other programs write).
enum class DuplicateKeys { Refuse, LastWins };

// The one way JSON text is read: one value that must fill the whole text (white space may
// surround it). The JSON grammar has no byte-order mark, so a text that begins with one is
// refused like any other stray character.
Result<Json> parse_strict(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::Refuse);

// Compact JSON with no blanks; strings keep non-ASCII characters as they are.
std::string write_compact(const OrderedJson& value);
std::string write_compact(const Json& value);
// Two-space indentation, ": " between key and value, "{}" and "[]" when empty, no line feed at
// the end.
std::string write_pretty(const OrderedJson& value);
std::string write_pretty(const Json& value);

// The shortest decimal that reads back as the same double, never with an exponent and without a
// decimal point when whole: 0.25, 1, 0, 0.0000001, -0.5. Not-a-number and infinities, which JSON
// cannot hold, are written as null.
std::string format_number(double value);

// `text` as a JSON string literal, quotes included, as error messages name a value: bytes that are
// not UTF-8 become U+FFFD rather than failing.
std::string quoted(std::string_view text);

// Describes a value the way error texts quote it: `integer \`5\``, `string "x"`, `null`, `map`.
std::string describe_unexpected(const Json& value);

// Reads the fields of one record from an object, or from the array form (the values in field
// order) where the record allows it. Errors name the field or the record.
class RecordReader {
 public:
  struct Shape {
    std::string_view type_name;                // e.g. "RecentFile"
    std::span<const std::string_view> fields;  // field order, for the array form
    bool accepts_array_form = false;
    std::size_t min_array_length = 0;  // leading fields the array form must carry
  };

  static Result<RecordReader> open(const Json& value, const Shape& shape);

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<std::uint64_t> uint(std::string_view key) const;
  Result<std::optional<std::uint64_t>> optional_uint(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<bool> flag(std::string_view key) const;
  // The raw value, for fields whose type the caller checks itself; missing is an error.
  Result<const Json*> value(std::string_view key) const;
  // The raw value or null when the field is missing or null.
  const Json* optional_value(std::string_view key) const;

 private:
  RecordReader(const Json& value, const Shape& shape) : value_(&value), shape_(shape) {}
  const Json* find(std::string_view key) const;

  const Json* value_;
  Shape shape_;
};

// Type checks shared by the record reader and the command bridge's argument reader. Each
// answers the reason text on a mismatch ("invalid type: string \"2\", expected u64").
Result<std::string> as_text(const Json& value);
Result<std::uint64_t> as_uint(const Json& value);
Result<double> as_number(const Json& value);
Result<bool> as_flag(const Json& value);

}  // namespace tessavaron::json
