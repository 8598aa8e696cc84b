/*
 * Decides whether a URL may be opened by matching it against glob patterns, where only "*" is
 * special and every other character must match exactly.
 */
#include "shell/components/opener_scope.hpp"

namespace tessavaron::shell {

bool matches_pattern(std::string_view text, std::string_view pattern) {
  // Iterative glob with backtracking to the last "*": linear in practice, never recursive.
  std::size_t t = 0, p = 0, star = std::string_view::npos, resume = 0;
  // For example, "a*c" against "abbc": "a" matches, the star records where it stands, "c" fails on
  // each "b" as resume moves ahead, then matches the last "c".
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // Trailing stars match empty text, so "ab*" accepts "ab".
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

// An empty scope allows nothing.
bool opener_scope_allows(std::string_view url, std::span<const std::string_view> scope) {
  for (auto pattern : scope) {
    if (matches_pattern(url, pattern)) {
      return true;
    }
  }
  return false;
}

}  // namespace tessavaron::shell
