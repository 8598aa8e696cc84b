/*
 * Turns the updater protocol into router built-ins around a table of found updates keyed by
 * resource id (rid). check runs the query on the pool. Back on the main thread it stores any
 * update found under a fresh rid and answers with its details. download, install and
 * download_and_install look up the rid, and resources|close frees it. A download is verified
 * against the configured key on the pool and reports progress as events; the verified result stays
 * in the entry until install takes it. busy_ is set when a download or install starts and cleared
 * by the finishing reply, so only one runs at a time. The table and the flag change only on the
 * main thread.
 */
#include "shell/components/updater.hpp"

#include "lib/update/installer.hpp"
#include "lib/update/minisign.hpp"
#include "shell/main_loop.hpp"

namespace tessavaron::shell {
namespace {

constexpr std::string_view PROGRESS_EVENT = "updater://progress";

// The on_rid wrappers and resources|close both use this, so every rid error has the same text.
Result<std::uint64_t> rid_of(const Arguments& args) {
  return args.uint("rid").or_error("missing or invalid `rid`");
}

// A built-in that acts on the update the call names by its `rid`; a call without a valid one is
// answered at once with that error.
template <class Act>
auto on_rid(Act act) {
  return [act](const Arguments& args, const Caller&, const ReplyFn& reply) {
    auto rid = rid_of(args);
    if (!rid) {
      return reply(encode_reply(rid.take_error()));
    }
    // The act answers through `reply` itself, now or later.
    act(*rid, reply);
  };
}

constexpr std::string_view ALREADY_UNDER_WAY = "an update is already being downloaded or installed";

CommandReply no_update(std::uint64_t rid) {
  return encode_reply(fail("no update with rid " + std::to_string(rid)));
}

// Adds "data" only when given: "Finished" has no data key, while a 512-byte chunk gives
// {"event":"Progress","data":{"chunkLength":512}}.
json::Json progress_payload(std::string_view kind, json::Json data = nullptr) {
  json::Json payload{{"event", kind}};
  if (!data.is_null()) {
    payload["data"] = std::move(data);
  }
  return payload;
}

}  // namespace

UpdaterComponent::UpdaterComponent(const config::AppConfig& config, Runtime& runtime,
                                   EventHub& events, Lifecycle& lifecycle)
    : runtime_(runtime),
      events_(events),
      lifecycle_(lifecycle),
      install_kind_(update::install_kind_for(lifecycle.program())) {
  settings_.endpoints = config.updater.endpoints;
  settings_.pubkey = config.updater.pubkey;
  settings_.current_version = config.version;
  settings_.target = std::string(config::UPDATE_TARGET);
  settings_.arch = std::string(config::UPDATE_ARCH);
  // A program its package installed asks for the package ("linux-x86_64-deb" when the manifest
  // has it).
  settings_.bundle_type = update::bundle_type_of(install_kind_);
}

ReplyFn UpdaterComponent::finishing(const ReplyFn& reply) {
  // Every download or install answer passes through this wrapper, so busy_ clears on success and
  // on failure alike.
  return [this, reply](CommandReply answer) {
    busy_ = false;
    reply(std::move(answer));
  };
}

Status UpdaterComponent::register_builtins(IpcRouter& router) {
  // A key that cannot be read would fail every update; say so when the component is set up.
  TRY(update::decode_public_key(settings_.pubkey));

  router.add_builtin("plugin:updater|check", [this](const Arguments&, const Caller&,
                                                    const ReplyFn& reply) {
    // `settings_` is copied into the pool task, so the worker does not read the component's
    // members.
    post_to_pool(runtime_, [this, settings = settings_, reply] {
      auto found = update::check_for_update(settings);
      post_to_main([this, found = std::move(found), reply]() mutable {
        if (!found) {
          return reply(encode_reply(found.take_error()));
        }
        if (!*found) {
          return reply(encode_reply(json::OrderedJson(nullptr)));
        }
        // The rid is taken on the main thread; two checks that find the same update get two rids,
        // each kept until closed.
        const auto rid = next_rid_++;
        const auto& update = **found;
        // The keys in the order the page has always had them.
        json::OrderedJson answer = {
            {"body", update.body ? json::OrderedJson(*update.body) : json::OrderedJson(nullptr)},
            {"currentVersion", update.current_version},
            {"date", update.date ? json::OrderedJson(*update.date) : json::OrderedJson(nullptr)},
            {"rid", rid},
            {"version", update.version}};
        // The entry starts without a download; download fills it and install takes it.
        resources_.emplace(rid, Pending{**found, nullptr});
        reply(encode_reply(std::move(answer)));
      });
    });
  });
  router.add_builtin(
      "plugin:updater|download",
      on_rid([this](std::uint64_t rid, const ReplyFn& reply) { download(rid, false, reply); }));
  router.add_builtin(
      "plugin:updater|install",
      on_rid([this](std::uint64_t rid, const ReplyFn& reply) { install(rid, reply); }));
  router.add_builtin(
      "plugin:updater|download_and_install",
      on_rid([this](std::uint64_t rid, const ReplyFn& reply) { download(rid, true, reply); }));
  router.add_builtin(
      "plugin:resources|close",
      sync_builtin([this](const Arguments& args, const Caller&) -> Result<json::OrderedJson> {
        auto rid = TRY(rid_of(args));
        // Closing an unknown rid is not an error; closing one while its download runs makes that
        // download answer "no update" when it returns.
        resources_.erase(rid);
        return json::OrderedJson(nullptr);
      }));
  return {};
}

void UpdaterComponent::download(std::uint64_t rid, bool then_install, const ReplyFn& reply) {
  // The rid is checked before busy_, so an unknown id is refused even while another download runs.
  auto it = resources_.find(rid);
  if (it == resources_.end()) {
    return reply(no_update(rid));
  }
  if (busy_) {
    return reply(encode_reply(fail(std::string(ALREADY_UNDER_WAY))));
  }
  busy_ = true;
  // The progress callbacks run on the pool; each posts its event to the main thread and captures
  // only the hub pointer.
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

  post_to_pool(
      runtime_, [this, rid, then_install, reply = finishing(reply), update = it->second.update,
                 pubkey = settings_.pubkey, progress = std::move(progress)] {
        auto downloaded = update::download_verified(update, pubkey, progress);
        // Shared, so that the hop to the main thread can carry it.
        std::shared_ptr<update::VerifiedDownload> shared;
        std::string failure;
        if (downloaded) {
          shared = std::make_shared<update::VerifiedDownload>(std::move(downloaded).value());
        } else {
          failure = downloaded.error();
        }
        post_to_main([this, rid, then_install, reply, shared, failure]() mutable {
          if (!shared) {
            return reply(encode_reply(fail(std::move(failure))));
          }
          // The entry is looked up again because the page may have closed the rid during the
          // download.
          auto entry = resources_.find(rid);
          if (entry == resources_.end()) {
            return reply(no_update(rid));
          }
          entry->second.download = shared;
          if (then_install) {
            busy_ = false;  // handed on to the install, which holds it again at once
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
  if (busy_) {
    return reply(encode_reply(fail(std::string(ALREADY_UNDER_WAY))));
  }
  // Install needs a stored download; a rid that was only checked, or whose download an earlier
  // install already took, is refused.
  if (!it->second.download) {
    return reply(encode_reply(fail("the update has not been downloaded")));
  }
  busy_ = true;
  // Moving the download out leaves the entry empty, so one download cannot be installed twice; the
  // task keeps it alive until the install ends.
  auto download = std::move(it->second.download);
  // Installing is file work, and the package manager's prompt may wait on the user; the page
  // restarts the program afterwards.
  post_to_pool(runtime_, [this, program = lifecycle_.program(), kind = install_kind_, download,
                          reply = finishing(reply)] {
    auto installed = update::install_verified(*download, program, kind);
    post_to_main([this, installed = std::move(installed), reply]() mutable {
      if (!installed) {
        return reply(encode_reply(installed.take_error()));
      }
      // An empty optional means there is nothing to keep; otherwise the lifecycle takes the
      // previous program.
      if (*installed) {
        lifecycle_.keep_previous_program(std::move(**installed));
      }
      reply(encode_reply(json::OrderedJson(nullptr)));
    });
  });
}

}  // namespace tessavaron::shell
