#include "server/routes/style_sheet_wait.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessavaron::server {
namespace {

constexpr std::size_t NONE = std::string_view::npos;

// Each deck marks the expected wait point with "|" (removed before the search); a deck without
// one expects none.
TEST(StyleSheetWait, GoesBeforeTheBodyOfAHeadThatLinksAStyleSheet) {
  // Every deck is one literal written over several lines, not several decks missing a comma.
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  const char* const cases[] = {
      // The plain case, and the form of the generated decks (preconnect, fonts, inline styles).
      "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"a.css\"></head>|<body><div "
      "class=\"slide\">A</div></body></html>",
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Q3</title>\n"
      "<link rel=\"preconnect\" href=\"https://fonts.googleapis.com\">\n  <link "
      "href=\"https://fonts.googleapis.com/css2?family=Manrope\" rel=\"stylesheet\">\n"
      "<style>.a { color: red; }</style>\n</head>\n|<body>\n</body>\n</html>\n",
      // Capitals, unquoted values, a rel of several words, attributes on the body.
      "<HTML><HEAD><LINK REL=StyleSheet HREF=a.css></HEAD>|<BODY CLASS=x>",
      "<head><link rel=\"alternate  stylesheet\" href=a.css>|<body\n>",
      // An imported sheet in an inline style, a byte order mark, a head left open.
      "\xEF\xBB\xBF<style>@IMPORT url(a.css);</style>|<body>",
      // "<body" and ">" inside comments, raw text and attribute values are no markup.
      "<head><!-- <body> --><link title=\"a>b <body>\" rel='stylesheet'><script>if (a<b) "
      "document.write('<body>')</script><style>p>q{}</style><title><body></title><noscript><body>"
      "</noscript><template><div></div></template></head>|<body>",
      "<head><!--><link rel=stylesheet><!--->|<body>",
      "<link rel=stylesheet><script type=\"text/x\">x</script ><bodyx></bodyx>",
      // No style sheet: no wait.
      "<html><head><title>T</title><link rel=\"icon\" href=\"i.png\"></head><body>",
      "<head><style>.a{}</style><link rel=\"preload stylesheets\" href=a.css></head><body>",
      "<head><!-- <link rel=stylesheet> --><script>'<link rel=stylesheet>'</script></head><body>",
      // The body has begun without its tag: by text or by an element of the body.
      "<head><link rel=stylesheet>Hello<body>",
      "<link rel=stylesheet><div class=\"slide\">A</div><body>",
      "<link rel=stylesheet>< body>",
      // No body tag, or markup that never ends.
      "<head><link rel=stylesheet></head><div class=\"slide\">A</div>",
      "<head><link rel=stylesheet><!-- <body>",
      "<head><link rel=stylesheet><script><body>",
      "<head><link rel=\"stylesheet><body>",
      "",
  };
  // NOLINTEND(bugprone-suspicious-missing-comma)
  for (const std::string marked : cases) {
    std::string deck = marked;
    const std::size_t bar = deck.find('|');
    if (bar != std::string::npos) {
      deck.erase(bar, 1);
    }
    EXPECT_EQ(style_sheet_wait_point(deck), bar == std::string::npos ? NONE : bar) << marked;
  }
}

}  // namespace
}  // namespace tessavaron::server
