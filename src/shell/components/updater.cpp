#include "shell/components/updater.hpp"

#include "lib/update/installer.hpp"
#include "lib/update/minisign.hpp"
#include "shell/main_loop.hpp"

namespace tessavaron::shell {
namespace {

constexpr std::string_view PROGRESS_EVENT = "updater://progress";

Result<std::uint64_t> rid_of(const json::Json& args) {
  auto it = args.is_object() ? args.find("rid") : args.end();
  if (!args.is_object() || it == args.end() || !it->is_number_unsigned())
    return fail("missing or invalid `rid`");
  return it->get<std::uint64_t>();
}

json::Json progress_payload(std::string_view kind, json::Json data = nullptr) {
  json::Json payload{{"event", kind}};
  if (!data.is_null()) payload["data"] = std::move(data);
  return payload;
}

}  // namespace

UpdaterComponent::UpdaterComponent(const config::AppConfig& config, Runtime& runtime,
                                   EventHub& events, std::filesystem::path program)
    : runtime_(runtime), events_(events), program_(std::move(program)) {
  settings_.endpoints = config.updater.endpoints;
  settings_.pubkey = config.updater.pubkey;
  settings_.current_version = config.version;
  settings_.target = std::string(config::UPDATE_TARGET);
  settings_.arch = std::string(config::UPDATE_ARCH);
}

Status UpdaterComponent::register_builtins(IpcRouter& router) {
  // A key that cannot be read would fail every update; say so when the component is set up.
  TRY_STATUS(update::decode_public_key(settings_.pubkey));

  router.add_builtin(
      "plugin:updater|check", [this](const json::Json&, const Caller&, BuiltinReply reply) {
        post_to_pool(runtime_, [this, settings = settings_, reply] {
          auto found = update::check_for_update(settings);
          post_to_main([this, found = std::move(found), reply]() mutable {
            if (!found) return reply(found.take_error());
            if (!*found) return reply(json::Json(nullptr));
            const auto rid = next_rid_++;
            const auto& update = **found;
            json::Json answer = {
                {"rid", rid},
                {"version", update.version},
                {"currentVersion", update.current_version},
                {"date", update.date ? json::Json(*update.date) : json::Json(nullptr)},
                {"body", update.body ? json::Json(*update.body) : json::Json(nullptr)}};
            resources_.emplace(rid, Pending{**found, std::nullopt});
            reply(std::move(answer));
          });
        });
      });
  router.add_builtin("plugin:updater|download",
                     [this](const json::Json& args, const Caller&, BuiltinReply reply) {
                       auto rid = rid_of(args);
                       if (!rid) return reply(rid.take_error());
                       download(*rid, false, std::move(reply));
                     });
  router.add_builtin("plugin:updater|install",
                     [this](const json::Json& args, const Caller&, BuiltinReply reply) {
                       auto rid = rid_of(args);
                       if (!rid) return reply(rid.take_error());
                       install(*rid, std::move(reply));
                     });
  router.add_builtin("plugin:updater|download_and_install",
                     [this](const json::Json& args, const Caller&, BuiltinReply reply) {
                       auto rid = rid_of(args);
                       if (!rid) return reply(rid.take_error());
                       download(*rid, true, std::move(reply));
                     });
  router.add_builtin("plugin:resources|close",
                     [this](const json::Json& args, const Caller&, BuiltinReply reply) {
                       auto rid = rid_of(args);
                       if (!rid) return reply(rid.take_error());
                       resources_.erase(*rid);
                       reply(json::Json(nullptr));
                     });
  return {};
}

void UpdaterComponent::download(std::uint64_t rid, bool then_install, BuiltinReply reply) {
  auto it = resources_.find(rid);
  if (it == resources_.end()) return reply(fail("no update with rid " + std::to_string(rid)));
  auto* events = &events_;
  update::DownloadProgress progress;
  progress.started = [events](std::optional<std::uint64_t> length) {
    post_to_main([events, length] {
      events->emit(PROGRESS_EVENT,
                   progress_payload("Started", {{"contentLength", length ? json::Json(*length)
                                                                         : json::Json(nullptr)}}));
    });
  };
  progress.chunk = [events](std::size_t length) {
    post_to_main([events, length] {
      events->emit(PROGRESS_EVENT, progress_payload("Progress", {{"chunkLength", length}}));
    });
  };
  progress.finished = [events] {
    post_to_main([events] { events->emit(PROGRESS_EVENT, progress_payload("Finished")); });
  };

  post_to_pool(runtime_, [this, rid, then_install, reply, update = it->second.update,
                          pubkey = settings_.pubkey, progress = std::move(progress)] {
    auto bytes = update::download_verified(update, pubkey, progress);
    post_to_main([this, rid, then_install, reply, bytes = std::move(bytes)]() mutable {
      if (!bytes) return reply(bytes.take_error());
      auto entry = resources_.find(rid);
      if (entry == resources_.end())
        return reply(fail("no update with rid " + std::to_string(rid)));
      entry->second.bytes = std::move(bytes).value();
      if (then_install) return install(rid, reply);
      reply(json::Json(nullptr));
    });
  });
}

void UpdaterComponent::install(std::uint64_t rid, BuiltinReply reply) {
  auto it = resources_.find(rid);
  if (it == resources_.end()) return reply(fail("no update with rid " + std::to_string(rid)));
  if (!it->second.bytes) return reply(fail("the update has not been downloaded"));
  auto bytes = std::make_shared<std::string>(std::move(*it->second.bytes));
  it->second.bytes.reset();
  // Replacing the program's file is file work; the page restarts the program afterwards.
  post_to_pool(runtime_, [program = program_, bytes, reply] {
    auto installed = update::replace_program_file(program, *bytes);
    post_to_main([installed = std::move(installed), reply]() mutable {
      if (!installed) return reply(installed.take_error());
      reply(json::Json(nullptr));
    });
  });
}

}  // namespace tessavaron::shell
