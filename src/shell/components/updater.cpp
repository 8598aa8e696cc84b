#include "shell/components/updater.hpp"

#include "lib/update/installer.hpp"
#include "lib/update/minisign.hpp"
#include "shell/main_loop.hpp"

namespace tessavaron::shell {
namespace {

constexpr std::string_view PROGRESS_EVENT = "updater://progress";

Result<std::uint64_t> rid_of(const Arguments& args) {
  return args.uint("rid").or_error("missing or invalid `rid`");
}

CommandReply no_update(std::uint64_t rid) {
  return encode_reply(fail("no update with rid " + std::to_string(rid)));
}

json::Json progress_payload(std::string_view kind, json::Json data = nullptr) {
  json::Json payload{{"event", kind}};
  if (!data.is_null()) {
    payload["data"] = std::move(data);
  }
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
  TRY(update::decode_public_key(settings_.pubkey));

  router.add_builtin("plugin:updater|check", [this](const Arguments&, const Caller&,
                                                    const ReplyFn& reply) {
    post_to_pool(runtime_, [this, settings = settings_, reply] {
      auto found = update::check_for_update(settings);
      post_to_main([this, found = std::move(found), reply]() mutable {
        if (!found) {
          return reply(encode_reply(found.take_error()));
        }
        if (!*found) {
          return reply(encode_reply(json::OrderedJson(nullptr)));
        }
        const auto rid = next_rid_++;
        const auto& update = **found;
        // The keys in the order the page has always had them.
        json::OrderedJson answer = {
            {"body", update.body ? json::OrderedJson(*update.body) : json::OrderedJson(nullptr)},
            {"currentVersion", update.current_version},
            {"date", update.date ? json::OrderedJson(*update.date) : json::OrderedJson(nullptr)},
            {"rid", rid},
            {"version", update.version}};
        resources_.emplace(rid, Pending{**found, std::nullopt});
        reply(encode_reply(std::move(answer)));
      });
    });
  });
  router.add_builtin("plugin:updater|download",
                     [this](const Arguments& args, const Caller&, const ReplyFn& reply) {
                       auto rid = rid_of(args);
                       if (!rid) {
                         return reply(encode_reply(rid.take_error()));
                       }
                       download(*rid, false, reply);
                     });
  router.add_builtin("plugin:updater|install",
                     [this](const Arguments& args, const Caller&, const ReplyFn& reply) {
                       auto rid = rid_of(args);
                       if (!rid) {
                         return reply(encode_reply(rid.take_error()));
                       }
                       install(*rid, reply);
                     });
  router.add_builtin("plugin:updater|download_and_install",
                     [this](const Arguments& args, const Caller&, const ReplyFn& reply) {
                       auto rid = rid_of(args);
                       if (!rid) {
                         return reply(encode_reply(rid.take_error()));
                       }
                       download(*rid, true, reply);
                     });
  router.add_builtin(
      "plugin:resources|close",
      sync_builtin([this](const Arguments& args, const Caller&) -> Result<json::OrderedJson> {
        auto rid = TRY(rid_of(args));
        resources_.erase(rid);
        return json::OrderedJson(nullptr);
      }));
  return {};
}

void UpdaterComponent::download(std::uint64_t rid, bool then_install, const ReplyFn& reply) {
  auto it = resources_.find(rid);
  if (it == resources_.end()) {
    return reply(no_update(rid));
  }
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
      if (!bytes) {
        return reply(encode_reply(bytes.take_error()));
      }
      auto entry = resources_.find(rid);
      if (entry == resources_.end()) {
        return reply(no_update(rid));
      }
      entry->second.bytes = std::move(bytes).value();
      if (then_install) {
        return install(rid, reply);
      }
      reply(encode_reply(json::OrderedJson(nullptr)));
    });
  });
}

void UpdaterComponent::install(std::uint64_t rid, const ReplyFn& reply) {
  auto it = resources_.find(rid);
  if (it == resources_.end()) {
    return reply(no_update(rid));
  }
  if (!it->second.bytes) {
    return reply(encode_reply(fail("the update has not been downloaded")));
  }
  auto bytes = std::make_shared<std::string>(std::move(*it->second.bytes));
  it->second.bytes.reset();
  // Replacing the program's file is file work; the page restarts the program afterwards.
  post_to_pool(runtime_, [program = program_, bytes, reply] {
    auto installed = update::replace_program_file(program, *bytes);
    post_to_main([installed = std::move(installed), reply]() mutable {
      reply(installed ? encode_reply(json::OrderedJson(nullptr))
                      : encode_reply(installed.take_error()));
    });
  });
}

}  // namespace tessavaron::shell
