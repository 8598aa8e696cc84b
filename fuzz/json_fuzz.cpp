// The strict JSON reader on arbitrary bytes: it must never crash, and whatever it accepts must
// write out and read back to the same value (with no duplicate keys, by construction).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavaron::json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_strict(text);
  if (!parsed) return 0;
  for (const std::string& written : {write_compact(*parsed), write_pretty(*parsed)}) {
    auto again = parse_strict(written);
    if (!again || *again != *parsed) __builtin_trap();
  }
  return 0;
}
