// The embedded-notes search and the sidecar reader on arbitrary text: never crash, never give an
// empty map, and every note text is valid UTF-8 cut from valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/file_io.hpp"
#include "notes/debug_quote.hpp"
#include "notes/embedded_notes.hpp"
#include "notes/sidecar_notes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavaron;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The log quoting takes any bytes and always gives one quoted line.
  const std::string quoted = notes::debug_quote(text);
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"' ||
      quoted.find('\n') != std::string::npos) {
    __builtin_trap();
  }
  if (!is_valid_utf8(text)) return 0;
  for (const auto& notes :
       {notes::extract_embedded_notes_from_text(text), notes::read_sidecar_notes_from_text(text)}) {
    if (!notes) continue;
    if (notes->empty()) __builtin_trap();
    for (const auto& [key, note] : *notes) {
      if (!is_valid_utf8(key) || !is_valid_utf8(note)) __builtin_trap();
    }
  }
  return 0;
}
