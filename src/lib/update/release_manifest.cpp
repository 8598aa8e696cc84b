/*
 * Turns the JSON served by the update endpoint into a ReleaseManifest, picks one platform's entry
 * from it, and fills placeholders in endpoint addresses. A manifest with a `platforms` object gets
 * one url/signature pair per key. One without it must carry `url` and `signature` at the top
 * level, which are kept as any_platform. select_platform relies on that split: any_platform is set
 * only when `platforms` is absent, so checking it first never hides a platform map.
 */
#include "lib/update/release_manifest.hpp"

#include <array>
#include <utility>

#include "lib/json.hpp"

namespace tessavaron::update {
namespace {

Result<PlatformEntry> read_entry(const json::Json& value, std::string_view where) {
  if (!value.is_object()) {
    return fail("invalid release manifest: `" + std::string(where) + "` is not an object");
  }
  PlatformEntry entry;
  // Both required fields are read the same way, and each pair points at the member it fills. A
  // missing field, or one that as_text refuses, fails with the key and the path in `where`, such
  // as `platforms.linux-x86_64`.
  for (auto [key, field] :
       {std::pair{"url", &entry.url}, std::pair{"signature", &entry.signature}}) {
    auto it = value.find(key);
    if (it == value.end()) {
      return fail("invalid release manifest: missing field `" + std::string(key) + "` in `" +
                  std::string(where) + "`");
    }
    auto text = json::as_text(*it);
    if (!text) {
      return fail("invalid release manifest: `" + std::string(key) + "`: " + text.error());
    }
    *field = std::move(text).value();
  }
  return entry;
}

Result<std::optional<std::string>> optional_text(const json::Json& object, const char* key) {
  auto it = object.find(key);
  // A missing field and an explicit JSON null both give an empty optional; any other value that
  // as_text refuses fails.
  if (it == object.end() || it->is_null()) {
    return std::optional<std::string>();
  }
  auto text = json::as_text(*it);
  if (!text) {
    return fail(std::string("invalid release manifest: `") + key + "`: " + text.error());
  }
  return std::optional<std::string>(std::move(text).value());
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value that itself contains the placeholder is
  // not expanded again and the loop ends.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

Result<ReleaseManifest> parse_release_manifest(std::string_view text) {
  auto parsed = json::parse_strict(text);
  if (!parsed) {
    return fail("invalid release manifest: " + parsed.error());
  }
  const json::Json& root = *parsed;
  if (!root.is_object()) {
    return fail("invalid release manifest: not a JSON object");
  }

  ReleaseManifest manifest;
  auto version = root.find("version");
  if (version == root.end()) {
    return fail("invalid release manifest: missing field `version`");
  }
  auto version_text = json::as_text(*version);
  if (!version_text) {
    return fail("invalid release manifest: `version`: " + version_text.error());
  }
  manifest.version = std::move(version_text).value();

  manifest.notes = TRY(optional_text(root, "notes"));
  manifest.pub_date = TRY(optional_text(root, "pub_date"));

  if (auto platforms = root.find("platforms"); platforms != root.end()) {
    if (!platforms->is_object()) {
      return fail("invalid release manifest: `platforms` is not an object");
    }
    for (const auto& [key, value] : platforms->items()) {
      // Keys are stored as written, and a bad entry under any key fails the whole manifest.
      manifest.platforms.emplace(key, TRY(read_entry(value, "platforms." + key)));
    }
  } else {
    manifest.any_platform = TRY(read_entry(root, "the manifest"));
  }
  return manifest;
}

Result<PlatformEntry> select_platform(const ReleaseManifest& manifest, std::string_view target,
                                      std::string_view arch, std::string_view bundle_type) {
  if (manifest.any_platform) {
    return *manifest.any_platform;
  }
  const std::string key = std::string(target) + "-" + std::string(arch);
  // An empty bundle_type skips the three-part key. With target "linux", arch "x86_64" and
  // bundle_type "deb", "linux-x86_64-deb" is tried first, then "linux-x86_64".
  if (!bundle_type.empty()) {
    if (auto it = manifest.platforms.find(key + "-" + std::string(bundle_type));
        it != manifest.platforms.end()) {
      return it->second;
    }
  }
  if (auto it = manifest.platforms.find(key); it != manifest.platforms.end()) {
    return it->second;
  }
  return fail("the platform `" + key + "` was not found in the release manifest's `platforms`");
}

std::string expand_endpoint(std::string_view url, const EndpointValues& values) {
  std::string out(url);
  const std::array<std::pair<std::string_view, const std::string*>, 4> names = {{
      {"current_version", &values.current_version},
      {"target", &values.target},
      {"arch", &values.arch},
      {"bundle_type", &values.bundle_type},
  }};
  for (const auto& [name, value] : names) {
    // Each name is replaced in its literal form and in both hex cases of its percent-encoded form,
    // so a placeholder that was percent-encoded in the address is still filled.
    replace_all(out, "{{" + std::string(name) + "}}", *value);
    replace_all(out, "%7B%7B" + std::string(name) + "%7D%7D", *value);
    replace_all(out, "%7b%7b" + std::string(name) + "%7d%7d", *value);
  }
  return out;
}

}  // namespace tessavaron::update
