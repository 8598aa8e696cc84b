#include "server/routes/deck_files.hpp"

#include <array>
#include <system_error>
#include <utility>

#include "lib/file_io.hpp"

namespace tessavaron::server {
namespace {

namespace fs = std::filesystem;

struct ContentTypeRow {
  std::string_view extension;
  std::string_view content_type;
};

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

}  // namespace

std::string_view content_type_for(std::optional<std::string_view> extension) {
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
  if (name == "..") {
    return {name, std::nullopt};
  }
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return {name, std::nullopt};
  }
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::optional<fs::path> deck_folder(std::string_view file_path) {
  std::string_view trimmed = file_path;
  while (trimmed.size() > 1 && trimmed.back() == '/') {
    trimmed.remove_suffix(1);
  }
  const fs::path path{std::string(trimmed)};
  if (path.empty() || path.relative_path().empty()) {
    return std::nullopt;
  }
  return path.parent_path();
}

bool is_within(const fs::path& inside, const fs::path& folder) {
  auto part = inside.begin();
  for (auto wanted = folder.begin(); wanted != folder.end(); ++wanted, ++part) {
    if (part == inside.end() || *part != *wanted) {
      return false;
    }
  }
  return true;
}

Response serve_deck_file(const fs::path& base, std::string_view requested) {
  // A NUL would cut the path short inside the system calls; no file has one in its name.
  if (requested.find('\0') != std::string_view::npos) {
    return not_found_file();
  }
  std::error_code error;
  const fs::path resolved = fs::canonical(base / fs::path(std::string(requested)), error);
  if (error) {
    return not_found_file();
  }
  const fs::path resolved_base = fs::canonical(base, error);
  if (error) {
    return text_response(http::status::internal_server_error, "Base dir error");
  }
  if (!is_within(resolved, resolved_base)) {
    return text_response(http::status::forbidden, "Access denied");
  }
  auto bytes = read_file_bytes(resolved);
  if (!bytes.ok()) {
    return not_found_file();
  }
  const std::string name = resolved.filename().string();
  return body_response(http::status::ok, content_type_for(split_file_name(name).extension),
                       std::move(*bytes));
}

Handler slides_file_handler(std::shared_ptr<ServerState> state, const BlockingExecutor& blocking) {
  return [state = std::move(state),
          blocking](RequestContext& request) -> boost::asio::awaitable<Response> {
    auto file_path = state->with_session([](SessionState& session) { return session.file_path; });
    if (!file_path) {
      co_return no_presentation_response();
    }
    fs::path base = deck_folder(*file_path).value_or(fs::path());
    if (base.empty()) {
      base = ".";
    }
    std::string requested(request.param("path"));
    // Named rather than a temporary of the co_await expression: g++ 12 can destroy such a
    // temporary twice.
    auto serve = [base = std::move(base), requested = std::move(requested)] {
      return serve_deck_file(base, requested);
    };
    Response response = co_await run_blocking(blocking, std::move(serve));
    co_return response;
  };
}

}  // namespace tessavaron::server
