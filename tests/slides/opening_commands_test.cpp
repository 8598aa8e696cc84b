// The commands a deck's opening makes, and those of the notes and narration that follow it, over
// real files: they run off the caller's thread (the window's, in the program), one at a time, and
// answer in the order they were sent, each seeing what the calls before it wrote.

#include <gtest/gtest.h>

#include <thread>

#include "lib/runtime.hpp"
#include "slides/library_fixture.hpp"
#include "support/command_call.hpp"

namespace tessavaron::slides {
namespace {

using json::Json;

const std::string DECK =
    "<!doctype html><html><head><meta name=\"generator\" content=\"tessavaron\"></head><body>"
    "<div class=\"slide\">One</div><div class=\"slide\">Two</div><div class=\"slide\">Three</div>"
    "</body></html>";

class OpeningCommands : public testing::LibraryTest {};

TEST_F(OpeningCommands, RunOffTheCallersThreadInTheOrderSent) {
  const std::string deck = (scratch() / "talk.html").string();
  testing::write_file(deck, DECK);
  const std::string long_note(5'000'000, 'n');

  CommandContext context;
  context.runtime = Runtime::create(1, 1);
  const std::vector<std::pair<std::string, Json>> calls = {
      {"validate_presentation", {{"path", deck}}},
      {"add_recent_file", {{"path", deck}, {"slideCount", 3}}},
      {"get_recent_files", Json::object()},
      {"load_notes", {{"filePath", deck}}},
      {"save_note", {{"filePath", deck}, {"slideIndex", 0}, {"text", long_note}}},
      // The later save of the same slide is never overtaken by the long one before it.
      {"save_note", {{"filePath", deck}, {"slideIndex", 0}, {"text", "short"}}},
      {"save_note", {{"filePath", deck}, {"slideIndex", 1}, {"text", "b"}}},
      {"load_notes", {{"filePath", deck}}},
      {"save_audio",
       {{"filePath", deck},
        {"slideIndex", 2},
        {"audioBase64", "AAAA"},
        {"durationMs", 10},
        {"ext", "wav"}}},
      {"list_audio_slides", {{"filePath", deck}}},
  };
  const auto replies = testing::call_all(calls, context);
  ASSERT_EQ(replies.size(), calls.size());
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(replies[i].call, i) << "reply " << i << " came out of turn";
    EXPECT_TRUE(replies[i].reply.ok)
        << calls[replies[i].call].first << ": " << replies[i].reply.json;
    EXPECT_NE(replies[i].thread, std::this_thread::get_id())
        << calls[replies[i].call].first << " ran on the caller's thread";
  }
  const auto reply_of = [&](std::size_t call) {
    for (const auto& reply : replies) {
      if (reply.call == call) {
        return Json::parse(reply.reply.json);
      }
    }
    return Json();
  };
  EXPECT_EQ(reply_of(0)["slide_count"], 3);
  ASSERT_EQ(reply_of(2).size(), 1u);
  EXPECT_EQ(reply_of(2)[0]["path"], deck);
  EXPECT_EQ(reply_of(3), Json::object());
  EXPECT_EQ(reply_of(7), (Json{{"0", "short"}, {"1", "b"}}));
  EXPECT_TRUE(reply_of(9).contains("2"));
}

}  // namespace
}  // namespace tessavaron::slides
