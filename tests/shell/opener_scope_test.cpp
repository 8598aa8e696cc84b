/*
 * Tests the URL scope the opener takes from the grants, and matches_pattern, in which a star
 * matches any run of characters, the empty run included.
 */
#include "shell/components/opener_scope.hpp"

#include <gtest/gtest.h>

#include "config/grants.hpp"

namespace tessavaron::shell {
namespace {

// Case counts, so an upper-case HTTPS scheme is refused, and so is the empty string.
TEST(OpenerScope, AdmitsWebMailAndPhoneAddressesOnly) {
  const auto scope = config::opener_url_scope();
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://tessavaron.example/docs", true},
      {"http://localhost:9527/", true},
      {"mailto:a@b.example", true},
      {"tel:+4912345", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://host/x", false},
      {"HTTPS://upper.example", false},
      {"tessavaron://localhost/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(opener_scope_allows(c.url, scope), c.allowed) << c.url;
  }
}

TEST(OpenerScope, PatternsMatchWithStarsAnywhere) {
  EXPECT_TRUE(matches_pattern("abc", "abc"));
  EXPECT_TRUE(matches_pattern("abc", "a*"));
  EXPECT_TRUE(matches_pattern("abc", "*c"));
  EXPECT_TRUE(matches_pattern("abc", "a*b*c"));
  EXPECT_TRUE(matches_pattern("", "*"));
  EXPECT_FALSE(matches_pattern("abc", "a*d"));
  // Without a star the whole text must match, so neither a shorter nor a longer text passes.
  EXPECT_FALSE(matches_pattern("ab", "abc"));
  EXPECT_FALSE(matches_pattern("abc", "ab"));
}

}  // namespace
}  // namespace tessavaron::shell
