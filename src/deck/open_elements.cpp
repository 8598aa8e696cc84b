/*
 * Tracks which elements a deck's markup leaves open, following a browser's tree builder closely
 * enough to tell where each element ends. Each end goes to the `closed_` callback with the
 * element's start, its mark and the end position. Callers pass start_tag and end_tag in document
 * order, then call finish to end whatever is still open. Names are interned to ids whose kinds_of
 * mask gives their groups and properties. by_name_ and by_group_ keep stack positions, so scope
 * questions compare topmost positions instead of walking stack_. An element taken out of the
 * middle is flagged removed and dropped lazily.
 */
#include "deck/open_elements.hpp"

#include <array>
#include <initializer_list>
#include <utility>

namespace tessavaron::deck {
namespace {

// Groups whose open positions are kept, for the scope and stop questions of the tree builder.
enum Group : std::size_t {
  // An ordinary end tag closes nothing past a special element, and a formatting element with one
  // opened inside it is taken out rather than closing it.
  Special,
  DefaultScope,  // the boundaries of "in scope"
  ListScope,     // ... of "in list item scope"
  ButtonScope,   // ... of "in button scope"
  TableScope,    // ... of "in table scope"
  ListStop,      // where `<li>`, `<dd>` and `<dt>` stop looking for one to close
  Heading,
  Cell,
  RowGroup,
  Description,  // dd and dt
  // The count of groups, and the first bit free for the properties: with ten groups, Void is bit
  // 10 and Ignored is bit 17.
  Groups
};

// Properties that need no positions.
enum Property : std::uint32_t {
  // Property bits sit above the group bits, so one 32-bit mask per name holds both; push and
  // discard_top only look at bits below Groups.
  Void = 1U << Groups,
  Formatting = Void << 1U,
  ClosesP = Void << 2U,
  Block = Void << 3U,  // an end tag closes it when it is in scope
  // A start tag with this property ends open svg or math elements down to the nearest integration
  // point.
  Breakout = Void << 4U,
  Integration = Void << 5U,  // HTML may stand inside it in svg or math
  TablePart = Void << 6U,
  Ignored = Void << 7U,  // html, head, body: their tags add no element in the body
};

// A group's value is its bit position, for example bit(Cell) is 1 << 7.
constexpr std::uint32_t bit(Group group) { return 1U << group; }

using Names = std::initializer_list<std::string_view>;

// Comparisons in these lists are exact, so they only match names given in lower case, such as
// "foreignobject".
const Names SPECIAL_NAMES = {"address",
                             "applet",
                             "area",
                             "article",
                             "aside",
                             "base",
                             "basefont",
                             "bgsound",
                             "blockquote",
                             "body",
                             "br",
                             "button",
                             "caption",
                             "center",
                             "col",
                             "colgroup",
                             "dd",
                             "details",
                             "dir",
                             "div",
                             "dl",
                             "dt",
                             "embed",
                             "fieldset",
                             "figcaption",
                             "figure",
                             "footer",
                             "form",
                             "frame",
                             "frameset",
                             "h1",
                             "h2",
                             "h3",
                             "h4",
                             "h5",
                             "h6",
                             "head",
                             "header",
                             "hgroup",
                             "hr",
                             "html",
                             "iframe",
                             "img",
                             "input",
                             "keygen",
                             "li",
                             "link",
                             "listing",
                             "main",
                             "marquee",
                             "menu",
                             "meta",
                             "nav",
                             "noembed",
                             "noframes",
                             "noscript",
                             "object",
                             "ol",
                             "p",
                             "param",
                             "plaintext",
                             "pre",
                             "script",
                             "search",
                             "section",
                             "select",
                             "source",
                             "style",
                             "summary",
                             "table",
                             "tbody",
                             "td",
                             "template",
                             "textarea",
                             "tfoot",
                             "th",
                             "thead",
                             "title",
                             "tr",
                             "track",
                             "ul",
                             "wbr",
                             "xmp",
                             "mi",
                             "mo",
                             "mn",
                             "ms",
                             "mtext",
                             "annotation-xml",
                             "foreignobject",
                             "desc"};
// Boundaries shared by every scope; kinds_of adds ol and ul for ListScope and button for
// ButtonScope.
const Names SCOPE_NAMES = {
    "applet",         "caption",       "html", "table", "td", "th", "marquee",
    "object",         "template",      "mi",   "mo",    "mn", "ms", "mtext",
    "annotation-xml", "foreignobject", "desc"};
// Only these bound table scope, so a cell or row start inside a nested table cannot close a cell
// or row of the outer table.
const Names TABLE_SCOPE_NAMES = {"html", "table", "template"};
const Names HEADINGS = {"h1", "h2", "h3", "h4", "h5", "h6"};
// These are never pushed, so no end is ever reported for them.
const Names VOIDS = {"area",  "base",  "basefont", "bgsound", "br",    "col",    "embed",
                     "frame", "hr",    "image",    "img",     "input", "keygen", "link",
                     "meta",  "param", "source",   "track",   "wbr"};
const Names FORMATTINGS = {"a",    "b", "big",   "code",   "em",     "font", "i",
                           "nobr", "s", "small", "strike", "strong", "tt",   "u"};
const Names BLOCKS = {"address",    "article", "aside",  "blockquote", "button", "center",
                      "details",    "dialog",  "dir",    "div",        "dl",     "fieldset",
                      "figcaption", "figure",  "footer", "header",     "hgroup", "listing",
                      "main",       "menu",    "nav",    "ol",         "pre",    "search",
                      "section",    "summary", "ul"};
// A start tag named here first ends an open p in button scope, so in <p>a<div> the p ends where
// <div> begins.
const Names CLOSING_P = {"address", "article",   "aside",   "blockquote", "center",   "details",
                         "dialog",  "dir",       "div",     "dl",         "fieldset", "figcaption",
                         "figure",  "footer",    "header",  "hgroup",     "main",     "menu",
                         "nav",     "ol",        "p",       "search",     "section",  "summary",
                         "ul",      "h1",        "h2",      "h3",         "h4",       "h5",
                         "h6",      "pre",       "listing", "form",       "li",       "dd",
                         "dt",      "plaintext", "table",   "hr",         "xmp"};
const Names BREAKOUTS = {
    "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
    "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
    "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
    "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
    "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};
const Names INTEGRATIONS = {"foreignobject", "desc",          "mi", "mo", "mn", "ms",
                            "mtext",         "annotation-xml"};
const Names TABLE_PARTS = {"caption", "col", "colgroup", "tbody", "td",
                           "tfoot",   "th",  "thead",    "tr"};

// A linear search; kinds_of runs it only once per name, because intern stores the result.
bool among(Names names, std::string_view name) {
  for (const std::string_view n : names) {
    if (n == name) {
      return true;
    }
  }
  return false;
}

// Example: "td" gets Special, DefaultScope, ListScope, ButtonScope, ListStop and Cell (bits 0, 1,
// 2, 3, 5, 7) plus TablePart (bit 16).
std::uint32_t kinds_of(std::string_view name) {
  std::uint32_t kinds = 0;
  const auto set = [&](bool holds, std::uint32_t what) { kinds |= holds ? what : 0U; };
  const bool special = among(SPECIAL_NAMES, name);
  const bool scope = among(SCOPE_NAMES, name);
  set(special, bit(Special));
  set(scope, bit(DefaultScope));
  set(scope || name == "ol" || name == "ul", bit(ListScope));
  set(scope || name == "button", bit(ButtonScope));
  set(among(TABLE_SCOPE_NAMES, name), bit(TableScope));
  set(special && name != "address" && name != "div" && name != "p", bit(ListStop));
  set(among(HEADINGS, name), bit(Heading));
  set(name == "td" || name == "th", bit(Cell));
  set(name == "tbody" || name == "thead" || name == "tfoot", bit(RowGroup));
  set(name == "dd" || name == "dt", bit(Description));
  set(among(VOIDS, name), Void);
  set(among(FORMATTINGS, name), Formatting);
  set(among(CLOSING_P, name), ClosesP);
  set(among(BLOCKS, name), Block);
  set(among(BREAKOUTS, name), Breakout);
  set(among(INTEGRATIONS, name), Integration);
  set(among(TABLE_PARTS, name), TablePart);
  set(name == "html" || name == "head" || name == "body" || name == "frameset", Ignored);
  return kinds;
}

// Positions are signed so that NONE can mean nothing is open; because NONE is below every
// position, a boundary group with nothing open lets any open element count as in scope.
constexpr std::int64_t NONE = -1;

}  // namespace

// by_group_ gets one position list per group up front; by_name_ grows as intern meets new names.
OpenElements::OpenElements(Closed closed) : closed_(std::move(closed)), by_group_(Groups) {}

// A known name gets its id back; a new one gets the next id, its kinds computed once, and an empty
// position list, which keeps kinds_ and by_name_ indexed by id.
std::uint32_t OpenElements::intern(std::string_view name) {
  key_.assign(name);
  const auto found = ids_.find(key_);
  if (found != ids_.end()) {
    return found->second;
  }
  const auto id = static_cast<std::uint32_t>(kinds_.size());
  ids_.emplace(key_, id);
  kinds_.push_back(kinds_of(name));
  by_name_.emplace_back();
  return id;
}

// Drops removed positions from the back first, so the answer is the topmost element of that name
// still truly open; removed positions lower down wait until they reach the back.
std::int64_t OpenElements::top_of(std::uint32_t name) {
  auto& open = by_name_[name];
  while (!open.empty() && stack_[static_cast<std::size_t>(open.back())].removed) {
    open.pop_back();
  }
  return open.empty() ? NONE : open.back();
}

std::int64_t OpenElements::top_of_group(std::size_t group) {
  auto& open = by_group_[group];
  while (!open.empty() && stack_[static_cast<std::size_t>(open.back())].removed) {
    open.pop_back();
  }
  return open.empty() ? NONE : open.back();
}

// The comparison is >= so that an element that is itself a boundary, such as a table in table
// scope, counts as in scope. Example: with div at 0, table at 1 and p at 2, the ButtonScope top is
// the table at 1, so p is in button scope and div is not in default scope.
bool OpenElements::in_scope(std::uint32_t name, std::size_t boundary) {
  const std::int64_t at = top_of(name);
  return at != NONE && at >= top_of_group(boundary);
}

// Records the new position under its name and under each group bit of its kinds. A nonzero mark
// counts toward marked_open_ until end reports that element.
void OpenElements::push(std::uint32_t name, std::size_t start, std::uint32_t mark, bool foreign) {
  const auto index = static_cast<std::int64_t>(stack_.size());
  stack_.push_back(Element{name, start, mark, false, foreign});
  by_name_[name].push_back(index);
  const std::uint32_t kinds = kinds_[name];
  for (std::size_t group = 0; group < Groups; ++group) {
    if ((kinds & (1U << group)) != 0) {
      by_group_[group].push_back(index);
    }
  }
  if (mark != 0) {
    ++marked_open_;
  }
}

// Pops without reporting. A position leaves a list only when it is that list's back, since top_of
// may already have dropped it.
void OpenElements::discard_top() {
  const auto index = static_cast<std::int64_t>(stack_.size() - 1);
  const Element& top = stack_.back();
  auto& named = by_name_[top.name];
  if (!named.empty() && named.back() == index) {
    named.pop_back();
  }
  const std::uint32_t kinds = kinds_[top.name];
  for (std::size_t group = 0; group < Groups; ++group) {
    auto& open = by_group_[group];
    if ((kinds & (1U << group)) != 0 && !open.empty() && open.back() == index) {
      open.pop_back();
    }
  }
  stack_.pop_back();
}

// Every reported end passes through here, so marked_open_ drops exactly once for each marked
// element that ends.
void OpenElements::end(const Element& element, std::size_t at) {
  if (element.mark != 0) {
    --marked_open_;
  }
  closed_(element.start, element.mark, at);
}

// Ends and pops everything from the top down to and including index. The element at index ends at
// end_of_own, and those opened inside it end at end_of_others. Removed elements were already
// reported and are only discarded. Example: in <div><b>x</div>, the b ends where </div> begins and
// the div ends just past its ">".
void OpenElements::pop_through(std::int64_t index, std::size_t end_of_own,
                               std::size_t end_of_others) {
  while (static_cast<std::int64_t>(stack_.size()) > index) {
    const bool own = static_cast<std::int64_t>(stack_.size()) - 1 == index;
    if (!stack_.back().removed) {
      end(stack_.back(), own ? end_of_own : end_of_others);
    }
    discard_top();
  }
}

// Ends one element where it stands and leaves those above it open. It stays on the stack, flagged
// removed, until everything above it is gone, then leaves along with any other removed elements at
// the top.
void OpenElements::remove(std::int64_t index, std::size_t at) {
  Element& element = stack_[static_cast<std::size_t>(index)];
  end(element, at);
  element.removed = true;
  while (!stack_.empty() && stack_.back().removed) {
    discard_top();
  }
}

void OpenElements::close_in_scope(std::uint32_t name, std::size_t boundary, std::size_t at) {
  if (in_scope(name, boundary)) {
    pop_through(top_of(name), at, at);
  }
}

// Closes the topmost open member of the group, whatever its name, such as a td or th when a new
// cell starts.
void OpenElements::close_group_in_scope(std::size_t group, std::size_t boundary, std::size_t at) {
  const std::int64_t top = top_of_group(group);
  if (top != NONE && top >= top_of_group(boundary)) {
    pop_through(top, at, at);
  }
}

// Closes what the new tag implies, then opens it unless it is void. Every element closed here ends
// at start, where the new tag begins.
void OpenElements::start_tag(std::string_view name, std::size_t start, bool self_closing,
                             std::uint32_t mark) {
  const std::uint32_t id = intern(name);
  const std::uint32_t kinds = kinds_[id];
  if ((kinds & Ignored) != 0) {
    return;
  }
  // True when the top element is svg or math content and not an integration point where HTML may
  // stand.
  const auto in_foreign = [&] {
    return !stack_.empty() && stack_.back().foreign &&
           (kinds_[stack_.back().name] & Integration) == 0;
  };
  if ((kinds & Breakout) != 0) {
    while (in_foreign()) {
      end(stack_.back(), start);
      discard_top();
    }
  }
  // Inside foreign content every start tag is pushed as foreign and skips all the HTML rules
  // below, the void rule included.
  if (in_foreign() || name == "svg" || name == "math") {
    // In svg and math "/>" closes an element at once.
    if (!self_closing) {
      push(id, start, mark, true);
    }
    return;
  }
  if ((kinds & TablePart) != 0) {
    if (top_of(intern("table")) == NONE) {
      return;  // a browser opens no cell, row or caption outside a table
    }
    // Example: in <table><tr><td>a<tr>, the second <tr> first ends the td and then the tr, both
    // where it begins; a row group start also ends an open row group.
    if ((kinds & (bit(Cell) | bit(RowGroup))) != 0 || name == "tr") {
      close_group_in_scope(Cell, TableScope, start);
    }
    if ((kinds & bit(RowGroup)) != 0 || name == "tr") {
      close_in_scope(intern("tr"), TableScope, start);
    }
    if ((kinds & bit(RowGroup)) != 0) {
      close_group_in_scope(RowGroup, TableScope, start);
    }
  }
  // An open li is closed unless a ListStop element stands above it. <li><div><li> closes the first
  // li, because div is no stop and li is its own stop, which is why the test is >=. <li><ul><li>
  // nests instead.
  if (name == "li") {
    const std::int64_t open = top_of(id);
    if (open != NONE && open >= top_of_group(ListStop)) {
      pop_through(open, start, start);
    }
  } else if ((kinds & bit(Description)) != 0) {
    const std::int64_t open = top_of_group(Description);
    if (open != NONE && open >= top_of_group(ListStop)) {
      pop_through(open, start, start);
    }
  }
  if ((kinds & ClosesP) != 0) {
    close_in_scope(intern("p"), ButtonScope, start);
  }
  // Only a heading directly on top ends: <h1><h2> ends the h1, while <h1><span><h2> leaves it
  // open.
  if ((kinds & bit(Heading)) != 0 && !stack_.empty() &&
      (kinds_[stack_.back().name] & bit(Heading)) != 0) {
    end(stack_.back(), start);
    discard_top();
  }
  if (name == "button") {
    close_in_scope(id, DefaultScope, start);
  }
  if (name == "a" && top_of(id) != NONE) {
    // A link inside a link: the browser ends the first one.
    end_formatting(id, start);
  }
  // A void tag still closes what it implies, such as <hr> ending an open p, but opens nothing.
  if ((kinds & Void) != 0) {
    return;
  }
  push(id, start, mark, false);
}

// Does nothing when the element is not open, or when a scope boundary such as a td stands above
// it.
void OpenElements::end_formatting(std::uint32_t id, std::size_t at) {
  const std::int64_t open = top_of(id);
  if (open == NONE || !in_scope(id, DefaultScope)) {
    return;
  }
  // With a block opened inside it, the browser takes the formatting element out and leaves the
  // block open; else it ends everything opened inside it.
  if (top_of_group(Special) > open) {
    remove(open, at);
  } else {
    pop_through(open, at, at);
  }
}

// The element the end tag closes ends at end, just past the tag's ">"; elements opened inside it
// end at start.
void OpenElements::end_tag(std::string_view name, std::size_t start, std::size_t end) {
  const std::uint32_t id = intern(name);
  const std::uint32_t kinds = kinds_[id];
  if ((kinds & Ignored) != 0) {
    return;  // the body and the document stay open up to the end of the text
  }
  // When the top is foreign, an end tag that matches an open foreign element closes through it
  // without any HTML scope check.
  if (!stack_.empty() && stack_.back().foreign) {
    const std::int64_t open = top_of(id);
    if (open != NONE && stack_[static_cast<std::size_t>(open)].foreign) {
      pop_through(open, end, start);
      return;
    }
  }
  const auto close = [&](std::size_t boundary) {
    if (in_scope(id, boundary)) {
      pop_through(top_of(id), end, start);
    }
  };
  // Block, dd and dt end tags close in default scope, p in button scope and li in list scope; with
  // no match in scope the tag has no effect.
  if ((kinds & Block) != 0 || (kinds & bit(Description)) != 0) {
    close(DefaultScope);
  } else if (name == "p") {
    close(ButtonScope);
  } else if (name == "li") {
    close(ListScope);
  } else if ((kinds & bit(Heading)) != 0) {
    // Any heading end tag closes the topmost open heading, so </h2> ends an open h1.
    const std::int64_t open = top_of_group(Heading);
    if (open != NONE && open >= top_of_group(DefaultScope)) {
      pop_through(open, end, start);
    }
  } else if (name == "form") {
    // A form is taken out alone, ending at end; elements opened inside it stay open.
    if (in_scope(id, DefaultScope)) {
      remove(top_of(id), end);
    }
  } else if ((kinds & Formatting) != 0) {
    // end_formatting receives start, so a formatting element ends where its end tag begins, not
    // past it.
    end_formatting(id, start);
  } else if ((kinds & TablePart) != 0 || name == "table") {
    // </table> inside a cell closes through the cell and the rows, since the table is a
    // table-scope boundary itself.
    close(TableScope);
  } else if (name != "br") {
    // Any other name closes only when no special element was opened above it: in
    // <span><div></span> the span stays open.
    const std::int64_t open = top_of(id);
    if (open != NONE && open >= top_of_group(Special)) {
      pop_through(open, end, start);
    }
  }
}

// Ends everything still open, top first, all at end; removed elements are not reported again.
void OpenElements::finish(std::size_t end) { pop_through(0, end, end); }

}  // namespace tessavaron::deck
