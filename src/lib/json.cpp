#include "lib/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "lib/text.hpp"

namespace tessavaron::json {
namespace {

// nlohmann's lexer builds a string a character at a time, keeping each one twice: about 10 ns a
// byte, most of the time a narration take (70 MB of base64 in one argument) spends in the bridge.
// Strings this long whose bodies need no decoding are read here instead, in runs.
constexpr std::size_t LONG_STRING = 4096;

// A string token whose body is exactly its value, and its place among all string tokens.
struct LongString {
  std::size_t token;
  std::string_view body;
};

bool is_plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// The end of the run of plain ASCII from `at`: its first quote, backslash, control character or
// byte of a multi-byte sequence.
const unsigned char* plain_run_end(const unsigned char* at, const unsigned char* end) {
  // Eight bytes at a time, each test exact for the word as a whole: a byte below 0x20, one with
  // the high bit, a quote or a backslash anywhere stops the fast loop.
  constexpr std::uint64_t ONES = 0x0101010101010101u;
  constexpr std::uint64_t HIGH = 0x8080808080808080u;
  const auto has_below = [](std::uint64_t word, std::uint64_t n) {
    return (word - ONES * n) & ~word & HIGH;
  };
  while (end - at >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    if ((word & HIGH) | has_below(word, 0x20) | has_below(word ^ (ONES * '"'), 1) |
        has_below(word ^ (ONES * '\\'), 1)) {
      break;
    }
    at += 8;
  }
  while (at < end && is_plain(*at)) {
    ++at;
  }
  return at;
}

// The long strings of a text that are plain: no escape, no control character, well-formed UTF-8.
// Any other string, and all of a text that is not JSON, is left to nlohmann.
std::vector<LongString> find_long_strings(std::string_view text) {
  std::vector<LongString> found;
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = at + text.size();
  for (std::size_t token = 0;; ++token) {
    // Outside strings a quote only ever opens one.
    at =
        static_cast<const unsigned char*>(std::memchr(at, '"', static_cast<std::size_t>(end - at)));
    if (at == nullptr) {
      return found;
    }
    const auto* body = ++at;
    bool plain = true;
    while (true) {
      at = plain_run_end(at, end);
      if (at == end) {
        return found;
      }
      if (*at == '"') {
        break;
      }
      if (*at == '\\') {
        plain = false;
        at += end - at >= 2 ? 2 : 1;
      } else if (const std::size_t length = *at >= 0x80 ? utf8_sequence_length(std::string_view(
                                                              reinterpret_cast<const char*>(at),
                                                              static_cast<std::size_t>(end - at)))
                                                        : 0;
                 length > 0) {
        at += length;
      } else {
        plain = false;
        ++at;
      }
    }
    if (plain && static_cast<std::size_t>(at - body) >= LONG_STRING) {
      found.push_back({token, std::string_view(reinterpret_cast<const char*>(body),
                                               static_cast<std::size_t>(at - body))});
    }
    ++at;
  }
}

// Builds the value without recursion (nlohmann's own parser is iterative too), refusing a key
// that its object already holds unless the later one is to count.
class StrictBuilder {
 public:
  // For a text whose long strings were emptied, `long_strings` holds their bodies, put back as
  // they are reached.
  explicit StrictBuilder(DuplicateKeys duplicates, std::span<const LongString> long_strings = {})
      : duplicates_(duplicates), long_strings_(long_strings) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) {
    return put(Json(value));
  }
  bool string(Json::string_t& value) {
    restore(value);
    return put(Json(std::move(value)));
  }
  bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t /*size*/) {
    stack_.push_back(slot_for_next(Json::object()));
    return true;
  }
  bool key(Json::string_t& name) {
    restore(name);
    Json* object = stack_.back();
    if (duplicates_ == DuplicateKeys::Refuse && object->contains(name)) {
      error_ = "duplicate field `" + name + "`";
      return false;
    }
    pending_ = &(*object)[name];
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t /*size*/) {
    stack_.push_back(slot_for_next(Json::array()));
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& ex) {
    std::string text = ex.what();
    // Drop nlohmann's "[json.exception.parse_error.101] " tag; the rest is the reason.
    if (auto end = text.find("] ");
        !text.empty() && text.front() == '[' && end != std::string::npos) {
      text.erase(0, end + 2);
    }
    error_ = std::move(text);
    return false;
  }

  Json take_root() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  void restore(Json::string_t& value) {
    if (next_long_ < long_strings_.size() && long_strings_[next_long_].token == strings_seen_) {
      value.assign(long_strings_[next_long_].body);
      ++next_long_;
    }
    ++strings_seen_;
  }

  Json* slot_for_next(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json* top = stack_.back();
    if (top->is_array()) {
      top->push_back(std::move(value));
      return &top->back();
    }
    *pending_ = std::move(value);
    return pending_;
  }
  bool put(Json value) {
    slot_for_next(std::move(value));
    return true;
  }

  DuplicateKeys duplicates_;
  Json root_;
  std::vector<Json*> stack_;
  Json* pending_ = nullptr;
  std::string error_;
  std::span<const LongString> long_strings_;
  std::size_t next_long_ = 0;
  std::size_t strings_seen_ = 0;
};

bool sax_parse_strict(std::string_view text, StrictBuilder& builder) {
  return Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                         /*strict=*/true, /*ignore_comments=*/false);
}

template <class BasicJson>
void append_string(std::string& out, const typename BasicJson::string_t& text) {
  out += json::quoted(text);
}

template <class BasicJson>
void write_value(std::string& out, const BasicJson& value, int indent, int depth) {
  const auto newline = [&](int level) {
    out += '\n';
    out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(level), ' ');
  };
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) {
          out += ',';
        }
        first = false;
        if (indent > 0) {
          newline(depth + 1);
        }
        append_string<BasicJson>(out, it.key());
        out += indent > 0 ? ": " : ":";
        write_value(out, it.value(), indent, depth + 1);
      }
      if (indent > 0) {
        newline(depth);
      }
      out += '}';
      return;
    }
    case nlohmann::json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) {
          out += ',';
        }
        first = false;
        if (indent > 0) {
          newline(depth + 1);
        }
        write_value(out, element, indent, depth + 1);
      }
      if (indent > 0) {
        newline(depth);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::string:
      append_string<BasicJson>(out, value.template get_ref<const typename BasicJson::string_t&>());
      return;
    case nlohmann::json::value_t::number_float:
      out += format_number(value.template get<double>());
      return;
    default:
      out += value.dump();
      return;
  }
}

std::string type_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_number(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + json::quoted(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Error invalid_type(const Json& value, std::string_view expected) {
  return fail("invalid type: " + type_of(value) + ", expected " + std::string(expected));
}

}  // namespace

Result<Json> parse_strict(std::string_view text, DuplicateKeys duplicates) {
  // nlohmann skips a leading byte-order mark; a JSON text may not carry one.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return fail("syntax error while parsing value - invalid literal; last read: '\xEF'");
  }
  if (const auto long_strings = find_long_strings(text); !long_strings.empty()) {
    // Emptying a plain string changes no token around it, so the shorter text is JSON exactly
    // when this one is, with the same strings in the same order.
    std::string shorter;
    std::size_t from = 0;
    for (const auto& long_string : long_strings) {
      const auto start = static_cast<std::size_t>(long_string.body.data() - text.data());
      shorter.append(text.substr(from, start - from));
      from = start + long_string.body.size();
    }
    shorter.append(text.substr(from));
    StrictBuilder builder(duplicates, long_strings);
    if (sax_parse_strict(shorter, builder)) {
      return builder.take_root();
    }
    // Refused: read again as it came, so that the reason's line and column are this text's.
  }
  StrictBuilder builder(duplicates);
  if (!sax_parse_strict(text, builder)) {
    return fail(builder.error().empty() ? "invalid JSON" : builder.error());
  }
  return builder.take_root();
}

namespace {
template <class BasicJson>
std::string written(const BasicJson& value, int indent) {
  std::string out;
  write_value(out, value, indent, 0);
  return out;
}
}  // namespace

std::string write_compact(const OrderedJson& value) { return written(value, 0); }
std::string write_compact(const Json& value) { return written(value, 0); }
std::string write_pretty(const OrderedJson& value) { return written(value, 2); }
std::string write_pretty(const Json& value) { return written(value, 2); }

std::string quoted(std::string_view text) {
  if (!is_valid_utf8(text)) {
    // nlohmann escapes exactly what JSON requires; bytes that are not UTF-8 become U+FFFD rather
    // than aborting the write.
    return Json(text).dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
  }
  // Valid UTF-8 gets the same escapes, written run by run: nlohmann copies the text and looks at
  // it a byte at a time, which a note of 50 MB makes take seconds.
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') {
      continue;
    }
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        constexpr char HEX[] = "0123456789abcdef";
        out += "\\u00";
        out += HEX[byte >> 4];
        out += HEX[byte & 0x0F];
      }
    }
  }
  out.append(text.substr(run));
  out += '"';
  return out;
}

std::string format_number(double value) {
  if (!std::isfinite(value)) {
    return "null";
  }
  // The fixed form of the largest double has 309 integer digits; the smallest subnormal needs
  // 1074 decimals. Both fit.
  char buffer[1200];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) {
    return "null";
  }
  return std::string(buffer, end);
}

std::string describe_unexpected(const Json& value) { return type_of(value); }

Result<std::string> as_text(const Json& value) {
  if (!value.is_string()) {
    return invalid_type(value, "a string");
  }
  return value.get<std::string>();
}

Result<std::uint64_t> as_uint(const Json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>();
  }
  if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    if (signed_value >= 0) {
      return static_cast<std::uint64_t>(signed_value);
    }
    return fail("invalid value: integer `" + value.dump() + "`, expected u64");
  }
  return invalid_type(value, "u64");
}

Result<double> as_number(const Json& value) {
  if (!value.is_number()) {
    return invalid_type(value, "f64");
  }
  return value.get<double>();
}

Result<bool> as_flag(const Json& value) {
  if (!value.is_boolean()) {
    return invalid_type(value, "a boolean");
  }
  return value.get<bool>();
}

Result<RecordReader> RecordReader::open(const Json& value, const Shape& shape) {
  const std::string struct_name = "struct " + std::string(shape.type_name);
  if (value.is_object()) {
    return RecordReader(value, shape);
  }
  if (value.is_array() && shape.accepts_array_form) {
    const std::size_t length = value.size();
    if (length < shape.min_array_length || length > shape.fields.size()) {
      return fail("invalid length " + std::to_string(length) + ", expected " + struct_name +
                  " with " + std::to_string(shape.fields.size()) + " elements");
    }
    return RecordReader(value, shape);
  }
  return invalid_type(value, struct_name);
}

const Json* RecordReader::find(std::string_view key) const {
  if (value_->is_object()) {
    auto it = value_->find(key);
    return it == value_->end() ? nullptr : &*it;
  }
  for (std::size_t i = 0; i < shape_.fields.size(); ++i) {
    if (shape_.fields[i] == key) {
      return i < value_->size() ? &(*value_)[i] : nullptr;
    }
  }
  return nullptr;
}

Result<const Json*> RecordReader::value(std::string_view key) const {
  const Json* found = find(key);
  if (found == nullptr) {
    return fail("missing field `" + std::string(key) + "`");
  }
  return found;
}

const Json* RecordReader::optional_value(std::string_view key) const {
  const Json* found = find(key);
  return (found == nullptr || found->is_null()) ? nullptr : found;
}

namespace {
template <class T, class Check>
Result<T> required_field(const RecordReader& reader, std::string_view key, Check check) {
  auto found = TRY(reader.value(key));
  auto checked = check(*found);
  if (!checked) {
    return fail(checked.error() + " for field `" + std::string(key) + "`");
  }
  return std::move(checked).value();
}

template <class T, class Check>
Result<std::optional<T>> optional_field(const RecordReader& reader, std::string_view key,
                                        Check check) {
  const Json* found = reader.optional_value(key);
  if (found == nullptr) {
    return std::optional<T>();
  }
  auto checked = check(*found);
  if (!checked) {
    return fail(checked.error() + " for field `" + std::string(key) + "`");
  }
  return std::optional<T>(std::move(checked).value());
}
}  // namespace

Result<std::string> RecordReader::text(std::string_view key) const {
  return required_field<std::string>(*this, key, as_text);
}
Result<std::optional<std::string>> RecordReader::optional_text(std::string_view key) const {
  return optional_field<std::string>(*this, key, as_text);
}
Result<std::uint64_t> RecordReader::uint(std::string_view key) const {
  return required_field<std::uint64_t>(*this, key, as_uint);
}
Result<std::optional<std::uint64_t>> RecordReader::optional_uint(std::string_view key) const {
  return optional_field<std::uint64_t>(*this, key, as_uint);
}
Result<double> RecordReader::number(std::string_view key) const {
  return required_field<double>(*this, key, as_number);
}
Result<bool> RecordReader::flag(std::string_view key) const {
  return required_field<bool>(*this, key, as_flag);
}

}  // namespace tessavaron::json
