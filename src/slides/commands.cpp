#include "slides/commands.hpp"

#include "lib/reveal_in_folder.hpp"
#include "slides/deck_download.hpp"
#include "slides/file_dialogs.hpp"
#include "slides/onboarding.hpp"
#include "slides/recent_files.hpp"
#include "slides/sample_deck.hpp"
#include "slides/watched_folders.hpp"

namespace tessavaron::slides {
namespace {

using Reply = Result<json::OrderedJson>;

Reply null_or_error(Status status) {
  TRY_STATUS(std::move(status));
  return json::OrderedJson(nullptr);
}

Reply text_or_error(Result<std::string> text) {
  TRY(value, std::move(text));
  return json::OrderedJson(std::move(*value));
}

Reply optional_text_or_error(Result<std::optional<std::string>> text) {
  TRY(value, std::move(text));
  if (!*value) {
    return json::OrderedJson(nullptr);
  }
  return json::OrderedJson(std::move(**value));
}

Reply with_text_argument(const Arguments& args, std::string_view key,
                         const std::function<Reply(const std::string&)>& body) {
  TRY(value, args.text(key));
  return body(*value);
}

Reply with_path_argument(const Arguments& args, std::string_view key,
                         const std::function<Reply(const std::string&)>& body) {
  TRY(value, args.path(key));
  return body(*value);
}

Result<AppHandle*> app_of(const CommandContext& context) {
  if (!context.app) {
    return fail("No application window to show a dialog on");
  }
  return context.app.get();
}

}  // namespace

std::vector<CommandSpec> library_commands() {
  return {
      {"add_recent_file", CommandMode::Sync,
       [](const Arguments& args, const CommandContext&) -> Reply {
         TRY(path, args.path("path"));
         TRY(slide_count, args.uint("slideCount"));
         return null_or_error(add_recent_file(*path, *slide_count));
       }},
      {"get_recent_files", CommandMode::Sync,
       [](const Arguments&, const CommandContext&) -> Reply {
         TRY(files, get_recent_files());
         return recent_files_json(*files);
       }},
      {"remove_recent_file", CommandMode::Sync,
       [](const Arguments& args, const CommandContext&) {
         return with_path_argument(args, "path", [](const std::string& path) {
           return null_or_error(remove_recent_file(path));
         });
       }},
      {"delete_file", CommandMode::Sync,
       [](const Arguments& args, const CommandContext&) {
         return with_path_argument(args, "path", [](const std::string& path) {
           return null_or_error(delete_file(path));
         });
       }},
      {"add_watched_folder", CommandMode::Sync,
       [](const Arguments& args, const CommandContext&) {
         return with_path_argument(args, "folder", [](const std::string& folder) {
           return null_or_error(add_watched_folder(folder));
         });
       }},
      {"remove_watched_folder", CommandMode::Sync,
       [](const Arguments& args, const CommandContext&) {
         return with_path_argument(args, "folder", [](const std::string& folder) {
           return null_or_error(remove_watched_folder(folder));
         });
       }},
      {"get_watched_folders", CommandMode::Sync,
       [](const Arguments&, const CommandContext&) -> Reply {
         TRY(folders, get_watched_folders());
         json::OrderedJson list = json::OrderedJson::array();
         for (auto& folder : *folders) {
           list.push_back(std::move(folder));
         }
         return list;
       }},
      {"scan_watched_folders", CommandMode::Sync,
       [](const Arguments&, const CommandContext&) -> Reply {
         return recent_files_json(scan_watched_folders());
       }},
      {"download_presentation", CommandMode::Sync,
       [](const Arguments& args, const CommandContext&) {
         return with_text_argument(args, "url", [](const std::string& url) {
           return text_or_error(download_presentation(url));
         });
       }},
      {"load_sample_presentation", CommandMode::Sync,
       [](const Arguments&, const CommandContext&) {
         return text_or_error(load_sample_presentation());
       }},
      {"get_onboarding_complete", CommandMode::Sync,
       [](const Arguments&, const CommandContext&) -> Reply {
         return json::OrderedJson(get_onboarding_complete());
       }},
      {"set_onboarding_complete", CommandMode::Sync,
       [](const Arguments&, const CommandContext&) {
         return null_or_error(set_onboarding_complete());
       }},
      {"reveal_in_folder", CommandMode::Sync,
       [](const Arguments& args, const CommandContext&) {
         return with_path_argument(args, "path", [](const std::string& path) {
           return null_or_error(reveal_in_folder(path));
         });
       }},
      {"open_file", CommandMode::Async,
       [](const Arguments&, const CommandContext& context) -> Reply {
         TRY(app, app_of(context));
         return optional_text_or_error(open_file(**app));
       }},
      {"pick_folder", CommandMode::Async,
       [](const Arguments&, const CommandContext& context) -> Reply {
         TRY(app, app_of(context));
         return optional_text_or_error(pick_folder(**app));
       }},
  };
}

}  // namespace tessavaron::slides
