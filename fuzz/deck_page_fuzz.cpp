// The deck page of arbitrary bytes: finding where the style-sheet wait goes may not crash, it is
// either nowhere or at a "<body" start tag, and the page is the deck with the viewer script
// inserted as ever, plus the wait at that point and nothing else.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/routes/pages.hpp"
#include "server/routes/style_sheet_wait.hpp"

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

bool body_tag_at(std::string_view text, std::size_t at) {
  constexpr std::string_view TAG = "<body";
  if (text.size() - at <= TAG.size()) {
    return false;
  }
  for (std::size_t i = 0; i < TAG.size(); ++i) {
    const char c = text[at + i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != TAG[i]) {
      return false;
    }
  }
  const char after = text[at + TAG.size()];
  return after == ' ' || after == '\t' || after == '\n' || after == '\f' || after == '\r' ||
         after == '/' || after == '>';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavaron::server;
  const std::string_view deck(reinterpret_cast<const char*>(data), size);
  const std::size_t wait_at = style_sheet_wait_point(deck);
  const std::string page = deck_page(deck, "go();");
  if (wait_at == std::string_view::npos) {
    check(page == insert_viewer_script(deck, "go();"));
    return 0;
  }
  check(wait_at < deck.size() && body_tag_at(deck, wait_at));
  std::string with_wait(deck.substr(0, wait_at));
  with_wait += STYLE_SHEET_WAIT;
  with_wait += deck.substr(wait_at);
  check(page == insert_viewer_script(with_wait, "go();"));
  return 0;
}
