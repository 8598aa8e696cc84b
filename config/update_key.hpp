#pragma once

// The update-signature public key: base64 of the publisher's minisign public-key file. The
// secret half never enters this repository.

#include <string_view>

namespace tessavaron::config {

inline constexpr std::string_view UPDATE_PUBLIC_KEY =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzgxNDM1OEQxRjBBRDRERQpSV1RlMUFvZmpUVVV5Q0"
    "ZFbWhPWkVDem51NXpXYkJBcHVvVnpvQjJqWTJvWm1SQ253T3E5ajhwUQo=";

}  // namespace tessavaron::config
