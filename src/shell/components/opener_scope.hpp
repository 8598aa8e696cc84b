#pragma once

// Which addresses the opener may hand to the system: those matching one of the granted patterns,
// where "*" stands for any text. No GTK here.

#include <span>
#include <string_view>

namespace tessavaron::shell {

bool matches_pattern(std::string_view text, std::string_view pattern);
bool opener_scope_allows(std::string_view url, std::span<const std::string_view> scope);

}  // namespace tessavaron::shell
