#pragma once

// The HTML pages of the presentation server: the deck with the viewer script ("/" and
// "/presentation"), one slide on its own for thumbnails ("/slide/{index}") and the fixed
// audience page ("/audience").

#include <memory>
#include <string>
#include <string_view>

#include "server/routes/router.hpp"
#include "server/state.hpp"

namespace tessavaron::server {

inline constexpr std::string_view HTML_CONTENT_TYPE = "text/html; charset=utf-8";

extern const std::string_view AUDIENCE_PAGE;

// "<script>", a line feed, the script, a line feed, "</script>".
std::string script_block(std::string_view script);

// The deck text with the script block put on its own line before the last "</body>" (ASCII
// letters compared without case), or after a line feed at the end when there is none.
std::string insert_viewer_script(std::string_view deck, std::string_view script);

// The deck page: the deck text with the viewer script inserted (insert_viewer_script) and, when
// the deck's head links a style sheet, STYLE_SHEET_WAIT before its body (style_sheet_wait.hpp).
std::string deck_page(std::string_view deck, std::string_view script);

// SLIDE_PAGE_TEMPLATE filled with the deck's font links, its linked style sheets (after the font
// links, before the style element, as a deck's head links its files before its own rules), its
// styles and one slide's markup.
std::string slide_page(std::string_view font_links, std::string_view style_sheet_links,
                       std::string_view styles, std::string_view slide_html);

Handler presentation_handler(std::shared_ptr<ServerState> state);
Handler audience_handler();
Handler slide_handler(std::shared_ptr<ServerState> state);

}  // namespace tessavaron::server
