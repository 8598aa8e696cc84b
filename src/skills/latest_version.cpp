/*
 * Fetches the published manifest with a size cap and a timeout, then checks that it is UTF-8,
 * parses it as JSON and takes its "version" text. Each failing step gives its own error message.
 */
#include "skills/latest_version.hpp"

#include "lib/file_io.hpp"
#include "lib/http_get.hpp"
#include "skills/tool_json.hpp"

namespace tessavaron::skills {

Result<std::string> latest_skill_version(const std::string& manifest_url,
                                         std::chrono::milliseconds timeout) {
  HttpGetOptions options;
  options.timeout = timeout;
  // A longer body is cut here, not refused, so the part that is left must still pass the UTF-8
  // check and parse as JSON.
  options.max_bytes = SKILL_MANIFEST_BODY_LIMIT;
  const auto response =
      TRY(http_get_or_explain(manifest_url, options, "Failed to check for updates: "));
  // Also a character split by the cut counts as text that is not UTF-8.
  if (!is_valid_utf8(response.body)) {
    return fail("Failed to read response: stream did not contain valid UTF-8");
  }
  auto manifest = parse_tool_json(response.body);
  if (!manifest) {
    return fail("Failed to parse version info: " + manifest.error());
  }
  auto version = text_member(*manifest, "version");
  if (!version) {
    return fail("Version field not found");
  }
  return std::move(*version);
}

}  // namespace tessavaron::skills
