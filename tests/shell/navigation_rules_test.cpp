/*
 * Tests the URI rules the shell applies to its windows. origin_of reduces a URI to its scheme,
 * host and port in lower case. The main-window and audience-window rules use that origin, together
 * with flags passed by the caller, to decide whether a navigation or a page is taken.
 */
#include "shell/navigation_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessavaron::shell {
namespace {

// A blob: URI takes the origin of the URI inside it; schemes with no host, such as about, data and
// file, give an empty origin.
TEST(NavigationRules, OriginsAreSchemeHostAndPortWithoutCase) {
  EXPECT_EQ(origin_of("http://localhost:9527/audience?x#y"), "http://localhost:9527");
  EXPECT_EQ(origin_of("HTTP://LocalHost:9527"), "http://localhost:9527");
  EXPECT_EQ(origin_of("blob:http://localhost:9527/5d1e-77"), "http://localhost:9527");
  EXPECT_EQ(origin_of("tessavaron://localhost/present?file=/a"), "tessavaron://localhost");
  EXPECT_EQ(origin_of("about:blank"), "");
  EXPECT_EQ(origin_of("data:text/html,<p>x</p>"), "");
  EXPECT_EQ(origin_of("file:///etc/passwd"), "");
}

// Either of the two flags lets the app's own pages load; with neither set, nothing on the app's
// scheme gets through.
TEST(NavigationRules, TheMainWindowLoadsTheAppsPagesOnlyWhereTheProgramOrAReloadAsks) {
  EXPECT_TRUE(main_window_takes_navigation("tessavaron://localhost/", true, false));
  EXPECT_TRUE(main_window_takes_navigation("tessavaron://localhost/present?file=x", false, true));
  // A deck's top.location, or a frame of its own, on the app's scheme under any spelling.
  EXPECT_FALSE(main_window_takes_navigation("tessavaron://localhost/", false, false));
  // Changing the case of the scheme does not get past the rule.
  EXPECT_FALSE(main_window_takes_navigation("TESSAVARON://localhost/", false, false));
  EXPECT_FALSE(main_window_takes_navigation("tessavaron://elsewhere/index.html", false, false));
  // Deck frames on the server, and whatever they embed, are the frame rules' business.
  EXPECT_TRUE(main_window_takes_navigation("http://localhost:9527/?preview=true", false, false));
  EXPECT_TRUE(main_window_takes_navigation("https://player.vimeo.com/video/1", false, false));
}

// With the flag set, only URIs on the home page's origin are taken; without it, other http(s)
// loads such as an embedded video pass. The app's scheme is refused either way, and a different
// host spelling or port counts as another origin.
TEST(NavigationRules, TheAudienceWindowFollowsNoLinkAwayAndShowsOnlyItsOwnPage) {
  const std::string home = "http://localhost:9527/audience";
  struct Case {
    const char* uri;
    bool followed_link;
    bool taken;
  };
  for (const Case& c : {
           Case{"http://localhost:9527/", false, true},
           Case{"http://localhost:9527/slides/notes.html", true, true},
           Case{"https://player.vimeo.com/video/1", false, true},  // a video a deck embeds
           Case{"https://elsewhere.example/", true, false},
           Case{"http://127.0.0.1:9527/elsewhere", true, false},
           Case{"http://localhost:9528/audience", true, false},
           Case{"data:text/html,<p>x</p>", true, false},
           Case{"tessavaron://localhost/", false, false},
       }) {
    EXPECT_EQ(audience_window_takes_navigation(c.uri, home, c.followed_link), c.taken) << c.uri;
  }
  // A page is taken only if it is the home URI itself, and a fragment is the only difference
  // allowed; the server root and about:blank are refused.
  EXPECT_TRUE(audience_window_takes_page(home, home));
  EXPECT_TRUE(audience_window_takes_page(home + "#top", home));
  EXPECT_FALSE(audience_window_takes_page("http://127.0.0.1:9527/elsewhere", home));
  EXPECT_FALSE(audience_window_takes_page("http://localhost:9527/", home));
  EXPECT_FALSE(audience_window_takes_page("about:blank", home));
}

}  // namespace
}  // namespace tessavaron::shell
