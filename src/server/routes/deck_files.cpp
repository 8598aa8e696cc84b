/*
 * Serves files from the folder of the loaded deck. Each handler reads the deck's path from the
 * session and opens the requested path on the blocking pool through open_deck_file. That call
 * turns away NUL bytes, hidden names, paths that resolve outside the folder, and anything
 * open_regular_file refuses. file_answer then sends the whole file or one byte range as a
 * FileSlice read on the blocking executor. The two handlers differ only in how they answer
 * failures.
 */
#include "server/routes/deck_files.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>
#include <utility>
#include <variant>

#include "lib/file_io.hpp"
#include "lib/text.hpp"
#include "server/routes/http_text.hpp"

namespace tessavaron::server {
namespace {

namespace fs = std::filesystem;

struct ContentTypeRow {
  std::string_view extension;
  std::string_view content_type;
};

// Matched case-sensitively, so "PNG" gets the octet-stream type. Rows beyond those listed would
// have an empty extension, which content_type_for turns away before the loop.
constexpr std::array<ContentTypeRow, 20> CONTENT_TYPES{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"js", "application/javascript; charset=utf-8"},
    {"mjs", "application/javascript; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"svg", "image/svg+xml"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"pdf", "application/pdf"},
}};

constexpr std::string_view OCTET_STREAM = "application/octet-stream";

Response not_found_file() { return text_response(http::status::not_found, "File not found"); }

// Decimal digits only, at least one; a value past the largest number saturates there, which
// puts it past any file's end.
std::optional<std::uint64_t> read_position(std::string_view digits) {
  if (digits.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Saturation sticks: once value is UINT64_MAX, it exceeds (UINT64_MAX - digit) / 10 for every
    // later digit.
    if (value > (UINT64_MAX - digit) / 10) {
      value = UINT64_MAX;
    } else {
      value = value * 10 + digit;
    }
  }
  return value;
}

// The deck's folder as requests resolve against it; nullopt while no deck is loaded.
std::optional<fs::path> deck_base(ServerState& state) {
  auto file_path = state.with_session([](SessionState& session) { return session.file_path; });
  if (!file_path) {
    return std::nullopt;
  }
  // A bare name such as "deck.html" has an empty parent, and a root-only path gives nullopt; both
  // resolve against ".", the working directory.
  fs::path base = deck_folder(*file_path).value_or(fs::path());
  if (base.empty()) {
    base = ".";
  }
  return base;
}

boost::asio::awaitable<DeckFileOutcome> open_on(const BlockingExecutor& blocking, fs::path base,
                                                std::string_view requested) {
  // Named rather than a temporary of the co_await expression: g++ 12 can destroy such a
  // temporary twice.
  auto open = [base = std::move(base), requested = std::string(requested)] {
    return open_deck_file(base, requested);
  };
  DeckFileOutcome outcome = co_await run_blocking(blocking, std::move(open));
  co_return outcome;
}

}  // namespace

std::string_view content_type_for(std::optional<std::string_view> extension) {
  // Anything unusable, including the empty extension of "file.", is served as octet-stream.
  if (!extension || extension->empty() || !is_valid_utf8(*extension)) {
    return OCTET_STREAM;
  }
  for (const auto& row : CONTENT_TYPES) {
    if (row.extension == *extension) {
      return row.content_type;
    }
  }
  return OCTET_STREAM;
}

FileNameParts split_file_name(std::string_view name) {
  // rfind would otherwise split ".." into "." and an empty extension.
  if (name == "..") {
    return {name, std::nullopt};
  }
  const std::size_t dot = name.rfind('.');
  // A leading dot belongs to the name: ".profile" has no extension. "a.tar.gz" gives "a.tar" and
  // "gz".
  if (dot == std::string_view::npos || dot == 0) {
    return {name, std::nullopt};
  }
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::optional<fs::path> deck_folder(std::string_view file_path) {
  std::string_view trimmed = file_path;
  // Trailing slashes go, so "/decks/a/" resolves to "/decks". One byte is kept, so "/" stays and
  // then gives nullopt.
  while (trimmed.size() > 1 && trimmed.back() == '/') {
    trimmed.remove_suffix(1);
  }
  const fs::path path{std::string(trimmed)};
  if (path.empty() || path.relative_path().empty()) {
    return std::nullopt;
  }
  return path.parent_path();
}

// Compares whole components, so "/a/bc" is not within "/a/b" as a string prefix would claim. Equal
// paths count as within.
bool is_within(const fs::path& inside, const fs::path& folder) {
  auto part = inside.begin();
  for (auto wanted = folder.begin(); wanted != folder.end(); ++wanted, ++part) {
    if (part == inside.end() || *part != *wanted) {
      return false;
    }
  }
  return true;
}

bool is_hidden_name(const fs::path& name) {
  const std::string& text = name.native();
  // "." and ".." are navigation, not hidden; "..." and ".git" are hidden.
  return text.starts_with('.') && text != "." && text != "..";
}

bool names_hidden(const fs::path& path) {
  return std::any_of(path.begin(), path.end(),
                     [](const fs::path& part) { return is_hidden_name(part); });
}

// For a 1000-byte file: "bytes=0-499" gives {0, 500}, "bytes=500-" gives {500, 500}, "bytes=-200"
// gives {800, 200} and "bytes=0-99999" is cut to {0, 1000}. "bytes=1500-" and "bytes=-0" are
// unsatisfiable. Anything malformed, such as "bytes=5-2", is ignored and gets the whole file.
RangeChoice choose_range(std::string_view header, std::uint64_t size) {
  const RangeChoice whole{RangeChoice::Ask::Whole, {0, size}};
  const RangeChoice unsatisfiable{RangeChoice::Ask::Unsatisfiable, {}};
  constexpr std::string_view UNIT = "bytes=";
  if (header.size() < UNIT.size() ||
      !ascii_equals_ignoring_case(header.substr(0, UNIT.size()), UNIT)) {
    return whole;
  }
  std::string_view spec = trim_blanks(header.substr(UNIT.size()));
  // Several ranges would need a multipart answer; a server may answer them with the whole body.
  if (spec.find(',') != std::string_view::npos) {
    return whole;
  }
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) {
    return whole;
  }
  const auto first = read_position(spec.substr(0, dash));
  const auto last = read_position(spec.substr(dash + 1));
  if (dash == 0) {
    // "-N": the last N bytes.
    if (!last) {
      return whole;
    }
    // An empty file has no last bytes to give.
    if (*last == 0 || size == 0) {
      return unsatisfiable;
    }
    const std::uint64_t length = std::min(*last, size);
    return {RangeChoice::Ask::Part, {size - length, length}};
  }
  // An empty part after the dash means "to the end"; a part there that is not digits makes the
  // header malformed.
  if (!first || (dash + 1 < spec.size() && !last) || (last && *last < *first)) {
    return whole;
  }
  if (*first >= size) {
    return unsatisfiable;
  }
  // size - 1 cannot wrap here, because first < size means size is at least 1.
  const std::uint64_t end = last ? std::min(*last, size - 1) : size - 1;
  return {RangeChoice::Ask::Part, {*first, end - *first + 1}};
}

DeckFileOutcome open_deck_file(const fs::path& base, std::string_view requested) {
  // A NUL would cut the path short inside the system calls; no file has one in its name.
  if (requested.find('\0') != std::string_view::npos) {
    return not_found_file();
  }
  // Hidden files are never deck files, and whether one exists is nobody's business: the answer
  // is the same as for a missing file, before the disk is asked.
  const fs::path wanted{std::string(requested)};
  if (names_hidden(wanted)) {
    return not_found_file();
  }
  std::error_code error;
  // Follows links and "..", and fails for a path that does not exist, which answers 404.
  const fs::path resolved = fs::canonical(base / wanted, error);
  if (error) {
    return not_found_file();
  }
  const fs::path resolved_base = fs::canonical(base, error);
  if (error) {
    return text_response(http::status::internal_server_error, "Base dir error");
  }
  // A path such as "../other" or a link leading out of the folder answers 403.
  if (!is_within(resolved, resolved_base)) {
    return text_response(http::status::forbidden, "Access denied");
  }
  // A link of the deck folder may lead to a hidden file of its own.
  if (names_hidden(resolved.lexically_relative(resolved_base))) {
    return not_found_file();
  }
  auto file = open_regular_file(resolved);
  if (!file.ok()) {
    return not_found_file();
  }
  const std::string name = resolved.filename().string();
  // The type comes from the resolved name, so a link "a.html" to "b.png" is served as image/png.
  return DeckFile{std::make_shared<const OpenFile>(std::move(file).release_value()),
                  content_type_for(split_file_name(name).extension)};
}

Response file_answer(const DeckFile& file, const RequestHeader& request,
                     const BlockingExecutor& reader) {
  const std::uint64_t size = file.file->size();
  RangeChoice choice{RangeChoice::Ask::Whole, {0, size}};
  const auto range = request.find(http::field::range);
  // Only a GET is answered in part. No validators are ever sent, so an If-Range never matches
  // and always asks for the whole file.
  if (request.method() == http::verb::get && range != request.end() &&
      request.find(http::field::if_range) == request.end()) {
    choice = choose_range(range->value(), size);
  }
  const std::string total = std::to_string(size);
  if (choice.ask == RangeChoice::Ask::Unsatisfiable) {
    Response response = text_response(http::status::range_not_satisfiable, "Range Not Satisfiable");
    response.set(http::field::content_range, "bytes */" + total);
    return response;
  }
  Response response{
      choice.ask == RangeChoice::Ask::Part ? http::status::partial_content : http::status::ok, 11};
  response.set(http::field::content_type, file.content_type);
  response.set(http::field::accept_ranges, "bytes");
  if (choice.ask == RangeChoice::Ask::Part) {
    // Inclusive last byte: first 500 and length 500 give "bytes 500-999/1000".
    const std::uint64_t last = choice.range.first + choice.range.length - 1;
    response.set(http::field::content_range, "bytes " + std::to_string(choice.range.first) + "-" +
                                                 std::to_string(last) + "/" + total);
  }
  // The shared file stays open as long as any answer body holds it; its bytes are read on
  // `reader`.
  response.body().file = FileSlice{file.file, choice.range.first, choice.range.length, reader};
  response.prepare_payload();
  return response;
}

Handler slides_file_handler(std::shared_ptr<ServerState> state, const BlockingExecutor& blocking) {
  return [state = std::move(state),
          blocking](RequestContext& request) -> boost::asio::awaitable<Response> {
    // Read on every request, so a newly loaded deck is served at once.
    auto base = deck_base(*state);
    if (!base) {
      co_return no_presentation_response();
    }
    DeckFileOutcome outcome = co_await open_on(blocking, std::move(*base), request.param("path"));
    if (auto* answer = std::get_if<Response>(&outcome)) {
      // The 404, 403 or 500 from open_deck_file goes out unchanged.
      co_return std::move(*answer);
    }
    co_return file_answer(std::get<DeckFile>(outcome), request.header(), blocking);
  };
}

Handler deck_path_handler(std::shared_ptr<ServerState> state, const BlockingExecutor& blocking) {
  return [state = std::move(state),
          blocking](RequestContext& request) -> boost::asio::awaitable<Response> {
    // Every failure is the answer of an unknown path, as it was before decks were served here.
    auto base = deck_base(*state);
    if (!base) {
      co_return empty_response(http::status::not_found);
    }
    DeckFileOutcome outcome = co_await open_on(blocking, std::move(*base), request.param("path"));
    if (std::holds_alternative<Response>(outcome)) {
      // A 403 or 500 is hidden behind the same bare 404 as a missing file.
      co_return empty_response(http::status::not_found);
    }
    co_return file_answer(std::get<DeckFile>(outcome), request.header(), blocking);
  };
}

}  // namespace tessavaron::server
