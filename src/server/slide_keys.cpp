#include "server/slide_keys.hpp"

#include <map>
#include <string>

#include "embedded/slideKeys_json.hpp"
#include "lib/json.hpp"
#include "server/broadcast.hpp"
#include "server/routes/ws_messages.hpp"

namespace tessavaron::server {

namespace {

using KeyTable = std::map<std::string, SlideStep, std::less<>>;

// The table is part of the program: a row that does not read is a build fault, and leaving the
// row out is what every test of the keys would catch.
const KeyTable& keyval_steps() {
  static const KeyTable table = [] {
    KeyTable rows;
    const auto parsed = json::Json::parse(embedded::slideKeys_json, nullptr, false);
    if (!parsed.is_array()) {
      return rows;
    }
    for (const auto& row : parsed) {
      const auto keyval = row.find("keyval");
      const auto step = row.find("step");
      if (keyval == row.end() || step == row.end() || !keyval->is_string() || !step->is_string()) {
        continue;
      }
      if (const auto named = slide_step_named(step->get<std::string>())) {
        rows.emplace(keyval->get<std::string>(), *named);
      }
    }
    return rows;
  }();
  return table;
}

}  // namespace

std::optional<SlideStep> slide_step_of_keyval_name(std::string_view name) {
  const auto& table = keyval_steps();
  const auto found = table.find(name);
  if (found == table.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::optional<SlideStep> slide_step_named(std::string_view name) {
  if (name == "next") {
    return SlideStep::Next;
  }
  if (name == "previous") {
    return SlideStep::Previous;
  }
  if (name == "first") {
    return SlideStep::First;
  }
  if (name == "last") {
    return SlideStep::Last;
  }
  return std::nullopt;
}

std::optional<std::size_t> slide_after(SlideStep step, std::size_t current, std::size_t count) {
  if (count == 0) {
    return std::nullopt;
  }
  std::optional<std::size_t> target;
  switch (step) {
    case SlideStep::Next:
      target = current + 1;
      break;
    case SlideStep::Previous:
      if (current > 0) {
        target = current - 1;
      }
      break;
    case SlideStep::First:
      target = 0;
      break;
    case SlideStep::Last:
      target = count - 1;
      break;
  }
  if (target && *target >= count) {
    target.reset();
  }
  return target;
}

std::optional<std::size_t> step_slide(ServerState& state, SlideStep step) {
  // Read and moved under one hold: two steps asked at once never start from the same slide. The
  // viewers are woken once the lock is released.
  std::optional<PendingWakeups> wakeups;
  const auto target = state.with_session([step, &wakeups](SessionState& session) {
    const auto to = slide_after(step, session.current_slide, session.slide_count);
    if (to) {
      session.current_slide = *to;
      wakeups.emplace(session.tx->publish(navigate_text(*to)));
    }
    return to;
  });
  wakeups.reset();
  return target;
}

}  // namespace tessavaron::server
