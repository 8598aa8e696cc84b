#pragma once

// The presenter's slide keys and the steps they take, read from the one table the console's
// front-end also reads (web/src/screens/present/slideKeys.json), so that the program and the page
// never disagree about which key moves the slides.
//
// Thread use: any thread; the table is read once and never changes.

#include <cstddef>
#include <optional>
#include <string_view>

#include "server/state.hpp"

namespace tessavaron::server {

// The event the console is sent, with {"slide": N}, when the session's slide is not the one the
// console last asked for: the program moved it while the console did not answer, or a step the
// console asked for was taken from a later slide than the console knew.
inline constexpr std::string_view SLIDE_EVENT = "presentation://slide";

// next, previous, first, last.
enum class SlideStep { Next, Previous, First, Last };

// The step of a key by its GDK key name ("Right", "Page_Down", "space"…); none for other keys.
std::optional<SlideStep> slide_step_of_keyval_name(std::string_view name);
// The step by its name in the table and in the command's `step` argument ("next"…).
std::optional<SlideStep> slide_step_named(std::string_view name);

// The slide a step leads to from `current` in a deck of `count` slides, as the console's own
// keys go: none when the step leads out of the deck (next on the last slide, previous on the
// first, any step in a deck without slides); first and last always lead somewhere.
std::optional<std::size_t> slide_after(SlideStep step, std::size_t current, std::size_t count);

// Takes the step from the session's own slide (the last one asked for, whoever asked) and tells
// the viewers; none, and nothing sent, when it leads out of the deck.
std::optional<std::size_t> step_slide(ServerState& state, SlideStep step);

}  // namespace tessavaron::server
