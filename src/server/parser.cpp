#include "server/parser.hpp"

namespace tessavaron::server {

// Placeholder until the parser lands.
DeckFormat detect_format(std::string_view) { return DeckFormat::Unknown; }
ParsedPresentation parse_presentation(std::string_view, DeckFormat format) {
  ParsedPresentation parsed;
  parsed.format = format;
  return parsed;
}

}  // namespace tessavaron::server
