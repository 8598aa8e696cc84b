// Release manifests and signatures come from the network: neither may crash or hang the reader,
// whatever the bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/update/minisign.hpp"
#include "lib/update/release_manifest.hpp"
#include "lib/update/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto manifest = tessavaron::update::parse_release_manifest(text); manifest.ok()) {
    (void)tessavaron::update::select_platform(*manifest, "linux", "x86_64", "");
    (void)tessavaron::update::parse_semver(manifest->version);
  }
  (void)tessavaron::update::parse_semver(text);
  (void)tessavaron::update::decode_public_key(text);
  // A fixed, valid key, so the signature reader is reached for every input.
  static const auto key = tessavaron::update::decode_public_key(
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzgxNDM1OEQxRjBBRDRERQpSV1RlMUFvZmpUVVV5"
      "Q0ZFbWhPWkVDem51NXpXYkJBcHVvVnpvQjJqWTJvWm1SQ253T3E5ajhwUQo=");
  if (key.ok()) (void)tessavaron::update::verify_minisign("payload", text, *key);
  return 0;
}
