#pragma once

// The HTML pages of the presentation server: the deck with the viewer script ("/" and
// "/presentation"), one slide on its own for thumbnails ("/slide/{index}") and the fixed
// audience page ("/audience").

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "deck/deck.hpp"
#include "server/routes/blocking.hpp"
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

// The attribute that names, in the deck page, each element the parser takes for a slide: the
// page alone cannot tell a slide from an element with the same class the parser passes over (an
// opening tag whose class stands on the next line, say), and every viewer must call slide n what
// the thumbnails and the presenter call slide n.
inline constexpr std::string_view SLIDE_MARK = "data-tessavaron-slide";

// The deck text with ` data-tessavaron-slide="N"` after the class value of each slide's opening
// tag (N its index, in the class value's own quotes); an opening whose class value has no closing
// quote in the tag is left as is.
std::string mark_slide_openings(std::string_view deck, const std::vector<deck::Slide>& slides);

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
// "/slide/{index}", with the pictures the deck folder holds for the slide's image slots (read on
// `blocking`).
Handler slide_handler(std::shared_ptr<ServerState> state, const BlockingExecutor& blocking);

}  // namespace tessavaron::server
