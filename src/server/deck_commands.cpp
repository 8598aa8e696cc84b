/*
 * Registers two synchronous commands. Each reads a "path" argument, runs either deck validation or
 * format detection on it, and turns the result into JSON. A bad argument or a failed check returns
 * its error through TRY.
 */
#include "server/deck_commands.hpp"

#include "server/format_cache.hpp"

namespace tessavaron::server {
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

Result<json::OrderedJson> run_validate_presentation(const Arguments& args, const CommandContext&) {
  TRY(path, args.path("path"));
  // A deck found invalid is still a reply, with "valid" false; only a failure of the check itself
  // is an error.
  TRY(result, validate_presentation(*path));
  return validation_json(*result);
}

Result<json::OrderedJson> run_detect_file_format(const Arguments& args, const CommandContext&) {
  TRY(path, args.path("path"));
  // The detected format becomes the reply's whole JSON value.
  TRY(format, detect_file_format(*path));
  return json::OrderedJson(*format);
}

}  // namespace

std::vector<CommandSpec> deck_commands() {
  return {
      {"validate_presentation", CommandMode::Sync, run_validate_presentation},
      {"detect_file_format", CommandMode::Sync, run_detect_file_format},
  };
}

}  // namespace tessavaron::server
