/*
 * Gives fixed answers and ignores its arguments: an empty cache, a save that does nothing,
 * "unknown" for every cached format, and a failure from detection and validation.
 */
#include "server/format_cache.hpp"

namespace tessavaron::server {

// Placeholder until the format cache lands.
FormatCache load_format_cache() { return {}; }
void save_format_cache(const FormatCache&) {}
std::string cached_file_format(const std::string&, FormatCache&) { return "unknown"; }
Result<std::string> detect_file_format(const std::string&) { return fail("not built yet"); }
Result<ValidationResult> validate_presentation(const std::string&) { return fail("not built yet"); }

}  // namespace tessavaron::server
