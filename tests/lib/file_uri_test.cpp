/*
 * Tests conversion between local paths and file URIs. file_uri percent-encodes each byte outside
 * the unreserved set and keeps "/", without checking that the path is UTF-8. path_of_file_uri
 * decodes any escape except "/" and NUL, accepts an empty host, localhost or a dotted host name,
 * and returns nullopt for fragments, bad escapes, relative or missing paths, other hosts and other
 * schemes. The last test round-trips every byte that a path can hold.
 */
#include "lib/file_uri.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessavaron {
namespace {

using namespace std::string_literals;

TEST(FileUri, EncodesEverythingButUnreservedCharacters) {
  struct Case {
    std::string path;
    std::string uri;
  };
  const Case cases[] = {
      {"/a b/c'd\"e\\f%.html", "file:///a%20b/c%27d%22e%5Cf%25.html"},
      {"/d\xC3\xA9j\xC3\xA0/x~y_z-1.htm", "file:///d%C3%A9j%C3%A0/x~y_z-1.htm"},
      {"/talk #1?.html", "file:///talk%20%231%3F.html"},
      {"/a:b@c+d=e&f;g,h!(i)*$", "file:///a%3Ab%40c%2Bd%3De%26f%3Bg%2Ch%21%28i%29%2A%24"},
      {"/caf\xE9.html", "file:///caf%E9.html"},  // not UTF-8
      {"/home/me/Decks/", "file:///home/me/Decks/"},
      {"/", "file:///"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_uri(c.path), c.uri) << c.path;
  }
}

TEST(FileUri, ReadsTheLocalPathOutOfAFileUri) {
  struct Case {
    std::string uri;
    std::optional<std::string> path;
  };
  // Accepted: raw spaces, lower-case escapes, a query kept as path text, an upper-case scheme,
  // "file:/x" and a trailing-dot host name.
  const Case cases[] = {
      {"file:///home/u/My%20Deck.html", "/home/u/My Deck.html"},
      {"file:///home/u/My Deck.html", "/home/u/My Deck.html"},
      {"file:///a%25b", "/a%b"},
      {"file:///talk%20%231.html", "/talk #1.html"},
      {"file:///%C3%A9t%C3%A9.html", "/\xC3\xA9t\xC3\xA9.html"},
      {"file:///d%c3%a9", "/d\xC3\xA9"},
      {"file:///caf%E9.html", "/caf\xE9.html"},
      {"file:///a?b=c", "/a?b=c"},
      {"file:///home/me/Decks/", "/home/me/Decks/"},
      {"file:///", "/"},
      {"FILE:///x", "/x"},
      {"file:/x", "/x"},
      {"file:////x", "//x"},
      {"file://localhost/tmp/a", "/tmp/a"},
      {"file://example.com./tmp/a", "/tmp/a"},
      // A fragment, a bad escape, an escaped "/" or NUL, a raw NUL.
      {"file:///a#b", std::nullopt},
      {"file:///a%2Fb", std::nullopt},
      {"file:///a%00b", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file:///a%2", std::nullopt},
      {"file:///a%", std::nullopt},
      {"file:///a\0b"s, std::nullopt},
      // No path, a relative one, or a host that is no host name.
      {"file:", std::nullopt},
      {"file://", std::nullopt},
      {"file:x", std::nullopt},
      {"file://host", std::nullopt},
      {"file://1.2.3.4/x", std::nullopt},
      {"file://ex-.com/x", std::nullopt},
      {"file://C:/x", std::nullopt},
      {"file://%6Cocalhost/x", std::nullopt},
      // Not a file URI at all.
      {"https://example.com/x.html", std::nullopt},
      {"/tmp/a.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_of_file_uri(c.uri), c.path) << c.uri;
  }
}

TEST(FileUri, EveryByteOfANameComesBack) {
  std::string path = "/";
  // Bytes 1 to 255 skip only "/" (a separator) and NUL, which path_of_file_uri refuses.
  for (int byte = 1; byte < 256; ++byte) {
    if (byte != '/') {
      path.push_back(static_cast<char>(byte));
    }
  }
  EXPECT_EQ(path_of_file_uri(file_uri(path)), path);
}

}  // namespace
}  // namespace tessavaron
