#include "server/routes/pages.hpp"

#include <charconv>
#include <map>
#include <utility>

#include "embedded/viewer_script_js.hpp"
#include "lib/text.hpp"
#include "server/routes/deck_files.hpp"
#include "server/routes/images.hpp"
#include "server/routes/shown_slide.hpp"
#include "server/routes/slot_pictures.hpp"
#include "server/routes/style_sheet_wait.hpp"

namespace tessavaron::server {
namespace {

// Unsigned decimal digits with an optional leading "+", as a u64; nothing else.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The base makes the deck's relative links resolve from "/", as they do in the deck page, and
// not from "/slide/": the server answers those paths with the deck folder's files.
constexpr std::string_view SLIDE_PAGE_HEAD =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head>\n"
    "<meta charset=\"UTF-8\">\n"
    "<base href=\"/\">\n";

constexpr std::string_view SLIDE_PAGE_OVERRIDES =
    "/* Override: the one slide in view; its display is the deck's own for a shown slide */\n"
    ".slide {\n"
    "  position: relative !important;\n"
    "  inset: auto !important;\n"
    "  width: 100% !important;\n"
    "  height: 100vh !important;\n"
    "  opacity: 1 !important;\n"
    "  visibility: visible !important;\n"
    "  pointer-events: auto !important;\n"
    "  overflow: hidden !important;\n"
    "}\n"
    "/* Kill ALL animations and transitions for static thumbnails */\n"
    "*, *::before, *::after {\n"
    "  animation: none !important;\n"
    "  transition: none !important;\n"
    "}\n"
    "/* Force all content visible */\n"
    ".slide *, .reveal {\n"
    "  opacity: 1 !important;\n"
    "  transform: none !important;\n"
    "}\n"
    "html { scroll-snap-type: none !important; overflow: hidden !important; }\n"
    "body { margin: 0; overflow: hidden; }\n"
    ".deck { position: relative; width: 100%; height: 100vh; }\n"
    "/* Hide chrome elements */\n"
    ".particles, .branding, .slide-nav, .progress, .counter, .nav-hint,\n"
    ".progress-bar, .nav-dots, .keyboard-hint, .slide-counter, .nav-hints {\n"
    "  display: none !important;\n"
    "}\n"
    "</style>\n"
    "</head>\n"
    "<body>\n";

}  // namespace

// The body's black is the letterbox around the 16:9 frame. Under the frame lies a white sheet,
// which shows wherever the deck paints no background of its own, as a browser's page does. The
// sheet stops one device pixel short of the frame's edges: a pixel that the scaled frame covers
// only in part shows the deck over the black, not a seam of white blended into a dark deck's edge.
// It is laid only while a deck page is loaded in the frame, so that a dark deck does not flash
// white while it loads.
const std::string_view AUDIENCE_PAGE =
    "<!DOCTYPE html>\n"
    "<html style=\"margin:0;padding:0;background:#000;height:100%;overflow:hidden;\">\n"
    "<head>\n"
    "<meta charset=\"UTF-8\">\n"
    "<title>Tessavaron</title>\n"
    "</head>\n"
    "<body style=\"margin:0;padding:0;width:100vw;height:100vh;display:flex;"
    "justify-content:center;align-items:center;background:#000;overflow:hidden;\">\n"
    "<div id=\"w\" style=\"position:absolute;top:50%;left:50%;width:1920px;height:1080px;"
    "background:#fff;transform-origin:center center;visibility:hidden;\"></div>\n"
    "<iframe id=\"s\" src=\"/\" style=\"position:absolute;top:50%;left:50%;width:1920px;"
    "height:1080px;border:none;background:transparent;transform-origin:center center;\"></iframe>\n"
    "<script>\n"
    "(function () {\n"
    "  var frame = document.getElementById('s');\n"
    "  var sheet = document.getElementById('w');\n"
    "  var keptWidth = window.outerWidth;\n"
    "  var keptHeight = window.outerHeight;\n"
    "  function rescale() {\n"
    "    var s = Math.min(window.innerWidth / 1920, window.innerHeight / 1080);\n"
    "    frame.style.transform = 'translate(-50%,-50%) scale(' + s + ')';\n"
    "    var edges = 2 / (s * (window.devicePixelRatio || 1));\n"
    "    sheet.style.width = 1920 - edges + 'px';\n"
    "    sheet.style.height = 1080 - edges + 'px';\n"
    "    sheet.style.transform = frame.style.transform;\n"
    "  }\n"
    "  rescale();\n"
    "  frame.addEventListener('load', function () {\n"
    "    sheet.style.visibility = 'visible';\n"
    "    frame.contentWindow.addEventListener('pagehide', function () {\n"
    "      sheet.style.visibility = 'hidden';\n"
    "    });\n"
    "  });\n"
    "  window.addEventListener('resize', function () {\n"
    "    if (window.outerWidth !== keptWidth || window.outerHeight !== keptHeight) {\n"
    "      keptWidth = window.outerWidth;\n"
    "      keptHeight = window.outerHeight;\n"
    "      rescale();\n"
    "    }\n"
    "  });\n"
    "})();\n"
    "</script>\n"
    "</body>\n"
    "</html>\n";

std::string script_block(std::string_view script) {
  std::string block;
  block.reserve(script.size() + 20);
  block += "<script>\n";
  block += script;
  block += "\n</script>";
  return block;
}

std::string insert_viewer_script(std::string_view deck, std::string_view script) {
  const std::string block = script_block(script);
  std::string page;
  page.reserve(deck.size() + block.size() + 2);
  const std::size_t at = rfind_ignoring_ascii_case(deck, "</body>");
  if (at == std::string_view::npos) {
    page += deck;
    page += '\n';
    page += block;
    return page;
  }
  page += deck.substr(0, at);
  page += '\n';
  page += block;
  page += '\n';
  page += deck.substr(at);
  return page;
}

std::string mark_slide_openings(std::string_view deck, const std::vector<deck::Slide>& slides) {
  std::string page;
  page.reserve(deck.size() + slides.size() * (SLIDE_MARK.size() + 8));
  std::size_t copied = 0;
  for (const deck::Slide& slide : slides) {
    // The opening is `<div class=` or `<section class=` and the class value's quote; the mark
    // goes right after the value's closing quote, inside the opening tag, so that the class
    // stays the element's first attribute.
    const std::size_t quote_at = deck.find('=', slide.start) + 1;
    if (slide.start < copied || quote_at == 0 || quote_at >= deck.size()) {
      continue;
    }
    // The mark takes the class value's own quote: an opening the parser found inside a script's
    // string, say "<div class='slide'>", stays a string with the mark in it.
    const char quote = deck[quote_at];
    const std::size_t closing_quote = deck.find(quote, quote_at + 1);
    const std::size_t tag_end = deck.find('>', slide.start);
    // `<div class="slide>`: the browser reads the value on past the ">", wherever the next quote
    // is; no safe place is left for a mark there.
    if (closing_quote == std::string_view::npos || tag_end == std::string_view::npos ||
        closing_quote > tag_end) {
      continue;
    }
    page += deck.substr(copied, closing_quote + 1 - copied);
    page += ' ';
    page += SLIDE_MARK;
    page += '=';
    page += quote;
    page += std::to_string(slide.index);
    page += quote;
    copied = closing_quote + 1;
  }
  page += deck.substr(copied);
  return page;
}

std::string deck_page(std::string_view deck, std::string_view script) {
  const std::size_t wait_at = style_sheet_wait_point(deck);
  if (wait_at == std::string_view::npos) {
    return insert_viewer_script(deck, script);
  }
  std::string page;
  page.reserve(deck.size() + STYLE_SHEET_WAIT.size());
  page += deck.substr(0, wait_at);
  page += STYLE_SHEET_WAIT;
  page += deck.substr(wait_at);
  // The viewer script goes where it goes in any deck: the wait holds no "</body>" to move it.
  return insert_viewer_script(page, script);
}

std::string slide_page(std::string_view font_links, std::string_view style_sheet_links,
                       std::string_view styles, std::string_view slide_html) {
  std::string page;
  page.reserve(SLIDE_PAGE_HEAD.size() + font_links.size() + style_sheet_links.size() +
               styles.size() + SLIDE_PAGE_OVERRIDES.size() + slide_html.size() + 40);
  page += SLIDE_PAGE_HEAD;
  page += font_links;
  page += style_sheet_links;
  page += '\n';
  page += "<style>\n";
  page += styles;
  page += '\n';
  page += SLIDE_PAGE_OVERRIDES;
  page += slide_html;
  page += "\n</body>\n</html>";
  return page;
}

Handler presentation_handler(std::shared_ptr<ServerState> state) {
  return [state = std::move(state)](RequestContext&) -> boost::asio::awaitable<Response> {
    auto [html, parsed] = state->with_session(
        [](SessionState& session) { return std::pair(session.html, session.parsed); });
    if (!html || !parsed) {
      co_return no_presentation_response();
    }
    co_return body_response(
        http::status::ok, HTML_CONTENT_TYPE,
        deck_page(mark_slide_openings(*html, parsed->slide_list), embedded::viewer_script_js));
  };
}

Handler audience_handler() {
  return [](RequestContext&) -> boost::asio::awaitable<Response> {
    co_return body_response(http::status::ok, HTML_CONTENT_TYPE, std::string(AUDIENCE_PAGE));
  };
}

Handler slide_handler(std::shared_ptr<ServerState> state, const BlockingExecutor& blocking) {
  return [state = std::move(state),
          blocking](RequestContext& request) -> boost::asio::awaitable<Response> {
    const std::string_view index_text = request.param("index");
    const auto index = parse_unsigned(index_text);
    if (!index) {
      co_return text_response(
          http::status::bad_request,
          "Invalid URL: Cannot parse `" + std::string(index_text) + "` to a `u64`");
    }
    auto [parsed, file_path] = state->with_session(
        [](SessionState& session) { return std::pair(session.parsed, session.file_path); });
    if (!parsed) {
      co_return no_presentation_response();
    }
    if (*index >= parsed->slide_list.size()) {
      co_return text_response(http::status::not_found,
                              "Slide " + std::to_string(*index) + " not found");
    }
    const deck::Slide& slide = parsed->slide_list[*index];
    std::map<std::string, StoredPicture> pictures;
    if (const auto folder = file_path ? deck_folder(*file_path) : std::nullopt) {
      auto list = [folder = *folder] { return stored_pictures(folder); };
      pictures = co_await run_blocking(blocking, std::move(list));
    }
    const FilledSlides filled = with_slot_pictures(slide.html, pictures);
    Response response = body_response(
        http::status::ok, HTML_CONTENT_TYPE,
        slide_page(parsed->font_links, parsed->style_sheet_links, parsed->styles + filled.styles,
                   with_classes(filled.html, shown_slide_classes(parsed->styles))));
    // The page holds the pictures of the moment: one loaded again after an upload shows the new.
    response.set(http::field::cache_control, "no-store");
    co_return response;
  };
}

}  // namespace tessavaron::server
