/*
 * Plain string checks on addresses, asked by the windows' navigation handlers; scheme and origin
 * comparisons ignore ASCII case.
 */
#include "shell/navigation_rules.hpp"

#include "lib/text.hpp"
#include "shell/ipc_router.hpp"

namespace tessavaron::shell {

std::string origin_of(std::string_view uri) {
  constexpr std::string_view BLOB = "blob:";
  if (ascii_lowered(uri.substr(0, BLOB.size())) == BLOB) {
    uri.remove_prefix(BLOB.size());
  }
  const auto separator = uri.find("://");
  // No "://" or an empty scheme gives "", so "about:blank" and data addresses have no origin.
  if (separator == std::string_view::npos || separator == 0) {
    return {};
  }
  const auto authority_end = uri.find_first_of("/?#", separator + 3);
  const auto origin = uri.substr(0, authority_end);
  if (origin.size() == separator + 3) {
    return {};
  }
  return ascii_lowered(origin);
}

bool on_app_scheme(std::string_view uri) {
  const auto scheme_end = APP_ORIGIN.find(':');
  return ascii_lowered(uri.substr(0, scheme_end + 1)) == APP_ORIGIN.substr(0, scheme_end + 1);
}

std::string_view without_fragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

bool main_window_takes_navigation(std::string_view uri, bool asked_by_program, bool reload) {
  if (!on_app_scheme(uri)) {
    return true;
  }
  return asked_by_program || reload;
}

bool audience_window_takes_navigation(std::string_view uri, std::string_view home,
                                      bool followed_link) {
  if (on_app_scheme(uri)) {
    return false;
  }
  // A navigation that is not a followed link may go to any origin off the app scheme; a link must
  // keep home's origin.
  return !followed_link || origin_of(uri) == origin_of(home);
}

bool audience_window_takes_page(std::string_view uri, std::string_view home) {
  // Only the fragment may differ: "home#slide-3" is still the window's own page.
  return without_fragment(uri) == without_fragment(home);
}

}  // namespace tessavaron::shell
