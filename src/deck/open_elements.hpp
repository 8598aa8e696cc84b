#pragma once

// The stack of open elements of a browser's tree builder, for one question: where each element
// of a deck ends. An element ends at its own end tag, or where a browser closes it for another
// tag: an end tag of an element around it (`</pre>` closes a `div` left open inside it), a start
// tag that closes it (`<li>` an open `li`, `<td>` an open cell), or the end of the text. End tags
// that close nothing are passed over as a browser passes over them (`</div>` inside a table cell
// whose `div` began outside it). Every question about the stack is answered in constant time
// from the topmost position of each name and of each kind of scope boundary, so reading a deck
// of any shape stays linear in its size.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessavaron::deck {

class OpenElements {
 public:
  // Told of each element as it ends: the position its start tag began at, the caller's mark
  // given at `start_tag`, and where it ends (past its own end tag, else where the markup that
  // ends it begins, or the text's size).
  using Closed = std::function<void(std::size_t start, std::uint32_t mark, std::size_t end)>;

  explicit OpenElements(Closed closed);

  // A start tag from `start` to `end`. Elements without content (`br`, `img`...) and those a
  // browser would not open here (a table cell outside any table) are not opened.
  void start_tag(std::string_view name, std::size_t start, bool self_closing, std::uint32_t mark);
  void end_tag(std::string_view name, std::size_t start, std::size_t end);
  // Ends every open element at `end`.
  void finish(std::size_t end);

  // Whether an element whose mark is not 0 is open.
  bool marked_open() const { return marked_open_ > 0; }

 private:
  struct Element {
    std::uint32_t name;
    std::size_t start;
    std::uint32_t mark;
    bool removed;  // taken out of the stack's middle, as a browser takes a stray formatting element
    bool foreign;  // inside svg or math
  };

  std::uint32_t intern(std::string_view name);
  // The topmost open position of a name or a group, or -1. Positions of elements taken out of
  // the middle are dropped here, once they come to the top of their list.
  std::int64_t top_of(std::uint32_t name);
  std::int64_t top_of_group(std::size_t group);
  bool in_scope(std::uint32_t name, std::size_t boundary);
  void push(std::uint32_t name, std::size_t start, std::uint32_t mark, bool foreign);
  void discard_top();
  void end(const Element& element, std::size_t at);
  // Ends the elements from the top down to `index`: that one at `end_of_own`, the others at
  // `end_of_others`.
  void pop_through(std::int64_t index, std::size_t end_of_own, std::size_t end_of_others);
  void remove(std::int64_t index, std::size_t at);
  void close_in_scope(std::uint32_t name, std::size_t boundary, std::size_t at);
  void close_group_in_scope(std::size_t group, std::size_t boundary, std::size_t at);
  void end_formatting(std::uint32_t name, std::size_t at);

  Closed closed_;
  std::unordered_map<std::string, std::uint32_t> ids_;
  std::string key_;
  std::vector<std::uint32_t> kinds_;                 // per name: the groups it belongs to
  std::vector<std::vector<std::int64_t>> by_name_;   // per name: its open positions
  std::vector<std::vector<std::int64_t>> by_group_;  // per group: its open positions
  std::vector<Element> stack_;
  std::size_t marked_open_ = 0;
};

}  // namespace tessavaron::deck
