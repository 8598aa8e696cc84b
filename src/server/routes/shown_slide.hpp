#pragma once

// A slide on a page of its own is shown as the deck shows the slide it presents: decks hide the
// slides they do not show (often `display: none`) and show one by a class of their own, which
// the slide's markup on its own does not carry.

#include <string>
#include <string_view>
#include <vector>

namespace tessavaron::server {

// The classes that show a slide: "active" (the class the viewer moves), then, in the order the
// deck's style text first names them, each class that a rule joins to `.slide` (`.slide.current`,
// `.visible-slide.slide`) while giving a display other than none. Comments are no rules.
std::vector<std::string> shown_slide_classes(std::string_view styles);

// The slide's markup with each of `classes` its opening tag's class value lacks added to that
// value, inside its quotes; markup whose first attribute is no quoted class value is kept as is.
std::string with_classes(std::string_view slide_html, const std::vector<std::string>& classes);

}  // namespace tessavaron::server
