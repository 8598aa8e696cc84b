/*
 * Exposes the two deck commands to the command bridge. Each reads its "path" argument, calls the
 * format_cache function of the same name, and turns the result into JSON. A failure from the
 * argument or from the call is passed straight back through TRY. Both commands are registered as
 * Serial.
 */
#include "deck/deck_commands.hpp"

#include "deck/format_cache.hpp"

namespace tessavaron::deck {
namespace {

// The four keys always present, in declared order, null for an absent error or format.
json::OrderedJson validation_json(const ValidationResult& result) {
  json::OrderedJson reply = json::OrderedJson::object();
  reply["valid"] = result.valid;
  reply["slide_count"] = result.slide_count;
  reply["error"] = result.error ? json::OrderedJson(*result.error) : json::OrderedJson(nullptr);
  reply["format"] = result.format ? json::OrderedJson(*result.format) : json::OrderedJson(nullptr);
  return reply;
}

CommandResult validate_presentation_command(const Arguments& args, const CommandContext&) {
  auto path = TRY(args.path("path"));
  auto result = TRY(validate_presentation(path));
  return validation_json(result);
}

CommandResult detect_file_format_command(const Arguments& args, const CommandContext&) {
  auto path = TRY(args.path("path"));
  auto format = TRY(detect_file_format(path));
  // The reply is the bare format name as a JSON string, such as "frontend-slides", not an object.
  return json::OrderedJson(format);
}

}  // namespace

std::vector<CommandSpec> deck_commands() {
  return {
      {"validate_presentation", CommandMode::Serial, validate_presentation_command},
      {"detect_file_format", CommandMode::Serial, detect_file_format_command},
  };
}

}  // namespace tessavaron::deck
