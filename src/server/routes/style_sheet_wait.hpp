#pragma once

// A deck whose head links a style sheet is served with one empty script just before its body.
//
// Why: WebKit lets the parser build the body while a head style sheet is still loading, and then
// paints nothing of that document until it has parsed all of it; with a large deck whose fonts
// come from a host (or fail to), the audience saw nothing for many seconds after the slides had
// arrived. A script waits for the style sheets before it, as every browser does, so the body is
// parsed only once they are there or have failed, and WebKit then paints the first slides while
// it is still parsing the rest. Nothing that shows changes: the body would not have been painted
// before those style sheets either, and the deck's own scripts waited for them all the same.

#include <cstddef>
#include <string_view>

namespace tessavaron::server {

inline constexpr std::string_view STYLE_SHEET_WAIT =
    "<script>/* the deck's head style sheets come before its body */</script>\n";

// Where STYLE_SHEET_WAIT goes: the position of the deck's "<body" start tag, when the markup
// before it (comments, raw-text elements such as scripts and styles, and attribute values passed
// over as a parser would) holds only head elements, one of them a style sheet (a "link" whose
// "rel" names "stylesheet", or a "style" with an "@import"). npos otherwise: no style sheet, no
// "<body" start tag, or a body begun before it (text or any other element).
std::size_t style_sheet_wait_point(std::string_view deck);

}  // namespace tessavaron::server
