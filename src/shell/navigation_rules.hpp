#pragma once

// Where a window's pages may go. Decks are a stranger's code running in frames of the main window
// and in the audience window: they must not take either window elsewhere, nor load the program's
// own pages anywhere. No GTK here; the windows' policy handlers ask these.

#include <string>
#include <string_view>

namespace tessavaron::shell {

// "scheme://host[:port]" of an absolute address, lower-cased; a blob address gives the origin
// inside it; empty for addresses without a host (about:, data:).
std::string origin_of(std::string_view uri);

// Whether the address is on the app's own scheme, whatever its host.
bool on_app_scheme(std::string_view uri);

// The address without its fragment.
std::string_view without_fragment(std::string_view uri);

// The main window, for a navigation of any of its frames (WebKit does not say which). Pages of the
// app's scheme are loaded only where the program itself asked for them (`asked_by_program`) or
// where a page reloads itself; a cross-origin deck can do neither, and the same-origin pages
// that could are never loaded into a frame. Every other address is left to the frame rules.
bool main_window_takes_navigation(std::string_view uri, bool asked_by_program, bool reload);

// The audience window, for a navigation of any of its frames: never the app's scheme, and no link
// followed or form sent away from the server the window was opened on (`home`).
bool audience_window_takes_navigation(std::string_view uri, std::string_view home,
                                      bool followed_link);

// The audience window's top frame shows its own page only.
bool audience_window_takes_page(std::string_view uri, std::string_view home);

}  // namespace tessavaron::shell
