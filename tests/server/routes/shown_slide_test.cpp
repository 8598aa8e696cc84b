#include "server/routes/shown_slide.hpp"

#include <gtest/gtest.h>

namespace tessavaron::server {
namespace {

using Classes = std::vector<std::string>;

TEST(ShownSlide, ClassesAreThoseJoinedToTheSlideClassByARuleThatDisplaysIt) {
  struct Case {
    const char* styles;
    Classes expected;
  };
  const Case cases[] = {
      {"", {"active"}},
      {".slide { display: none; } .slide.visible-slide { display: block; }",
       {"active", "visible-slide"}},
      {".slide{display:none}.slide.active{display:flex;animation:si .3s}", {"active"}},
      // Either order of the compound, in a list, inside an at-rule's block.
      {"@media screen { .current.slide, .x { display : grid } }", {"active", "current"}},
      // The rule must display the slide itself, not an element inside it.
      {"section.slide.shown > p, .slide.now:hover { display: block }", {"active", "now"}},
      // A variant that gives no display, or hides, is no class that shows a slide.
      {".slide.dark { color: #fff; } .slide.gone { display: none } .slide.off { display:NONE }",
       {"active"}},
      // Not joined to the slide class itself, or behind a descendant combinator.
      {".slides.current { display: block } .slide .current { display: block }", {"active"}},
      {".slide:not(.hidden) { display: block } .slide.x { --display: y; }", {"active"}},
      // Comments hold no rules.
      {"/* .slide.old { display: block } */ .slide { display: flex }", {"active"}},
      {".slide.one{display:block}.slide.one.two{display:block}", {"active", "one", "two"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_slide_classes(c.styles), c.expected) << c.styles;
  }
}

TEST(ShownSlide, AddsOnlyTheMissingClassesInsideTheClassValuesQuotes) {
  struct Case {
    const char* html;
    const char* expected;
  };
  const Classes classes{"active", "current"};
  const Case cases[] = {
      {"<div class=\"slide\">A</div>", "<div class=\"slide active current\">A</div>"},
      {"<section class='slide active intro' id=\"x\">B</section>",
       "<section class='slide active intro current' id=\"x\">B</section>"},
      {"<DIV CLASS=\"slide\tcurrent\"><p class=\"q\">C</p></DIV>",
       "<DIV CLASS=\"slide\tcurrent active\"><p class=\"q\">C</p></DIV>"},
      // A class that merely begins with one of the names does not count as it.
      {"<div class=\"slide actives\">D</div>",
       "<div class=\"slide actives active current\">D</div>"},
      // No quoted value in the tag: kept as written.
      {"<div class=slide>E</div>", "<div class=slide>E</div>"},
      {"<div class=\"slide>F</div>", "<div class=\"slide>F</div>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_classes(c.html, classes), c.expected) << c.html;
  }
}

}  // namespace
}  // namespace tessavaron::server
