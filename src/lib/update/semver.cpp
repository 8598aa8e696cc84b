/*
 * Parses version strings into SemanticVersion and orders two of them for the update check.
 * parse_semver takes the text apart from the right: the build data after '+', then the pre-release
 * identifiers after '-', then exactly three dot-separated numbers. The helpers above validate each
 * part. compare uses only the numbers and the pre-release identifiers, so build data never affects
 * the order.
 */
#include "lib/update/semver.hpp"

#include <algorithm>
#include <charconv>

namespace tessavaron::update {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Accepts digits only, with no leading zero except "0" itself, and a value that fits in 64 bits.
// from_chars reports overflow for longer numbers, and that case fails too.
Result<std::uint64_t> read_number(std::string_view text, std::string_view whole) {
  // Leading zeros are not allowed in numeric parts.
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) {
    return fail("invalid version `" + std::string(whole) + "`");
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return fail("invalid version `" + std::string(whole) + "`");
  }
  return value;
}

// Always yields at least one part and keeps empty ones: "a..b" gives "a", "", "b", which the
// callers' checks then refuse.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    parts.push_back(
        text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) {
      return parts;
    }
    start = at + 1;
  }
}

}  // namespace

Result<SemanticVersion> parse_semver(std::string_view text) {
  const std::string_view whole = text;
  // Only one lower-case 'v' is dropped, and error messages quote the text with it.
  if (!text.empty() && text.front() == 'v') {
    text.remove_prefix(1);
  }
  SemanticVersion version;
  // '+' is cut off before '-' is searched, so a hyphen inside the build data is not taken as the
  // start of a pre-release. "v1.2.3-rc.1+b-5" gives build "b-5", pre-release "rc", "1" and the
  // numbers 1, 2, 3.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    const auto build = text.substr(plus + 1);
    for (auto part : split(build, '.')) {
      if (!is_identifier(part)) {
        return fail("invalid version `" + std::string(whole) + "`");
      }
    }
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      // Numeric pre-release identifiers may not have leading zeros, because compare's length-first
      // ordering depends on it. Build identifiers may have them.
      if (!is_identifier(part) || (is_digits(part) && part.size() > 1 && part[0] == '0')) {
        return fail("invalid version `" + std::string(whole) + "`");
      }
      version.pre_release.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto numbers = split(text, '.');
  if (numbers.size() != 3) {
    return fail("invalid version `" + std::string(whole) + "`");
  }
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    *fields[i] = TRY(read_number(numbers[i], whole));
  }
  return version;
}

std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto order = a.major <=> b.major; std::is_neq(order)) {
    return order;
  }
  if (auto order = a.minor <=> b.minor; std::is_neq(order)) {
    return order;
  }
  if (auto order = a.patch <=> b.patch; std::is_neq(order)) {
    return order;
  }
  // A version with a pre-release precedes the same version without one.
  if (a.pre_release.empty() && b.pre_release.empty()) {
    return std::strong_ordering::equal;
  }
  if (a.pre_release.empty()) {
    return std::strong_ordering::greater;
  }
  if (b.pre_release.empty()) {
    return std::strong_ordering::less;
  }
  // Identifiers are compared in pairs up to the length of the shorter list. If all of them match,
  // the longer list is greater, so "alpha" < "alpha.1".
  const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    const bool x_numeric = is_digits(x);
    const bool y_numeric = is_digits(y);
    if (x_numeric && y_numeric) {
      // Equal-length digit strings without leading zeros compare like their numbers.
      if (auto order = x.size() <=> y.size(); std::is_neq(order)) {
        return order;
      }
      if (auto order = x <=> y; std::is_neq(order)) {
        return order;
      }
    } else if (x_numeric != y_numeric) {
      // A numeric identifier sorts before an alphanumeric one, so "1" < "alpha".
      return x_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto order = x <=> y; std::is_neq(order)) {
      return order;
    }
  }
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace tessavaron::update
