#include "lib/deck_key.hpp"

#include <gtest/gtest.h>

namespace tessavaron {
namespace {

TEST(DeckKey, IsTheLowerCaseSha256OfThePathTextAsGiven) {
  EXPECT_EQ(deck_key(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(deck_key("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // No normalising: each spelling of one file is a deck of its own.
  EXPECT_NE(deck_key("/decks/talk.html"), deck_key("/decks//talk.html"));
  EXPECT_NE(deck_key("/decks/talk.html"), deck_key("/Decks/talk.html"));
}

}  // namespace
}  // namespace tessavaron
