/*
 * Registers the opener's two built-ins. open_url hands a URL to the desktop's default handler
 * through GIO, and only when the URL matches a pattern in the granted scope. reveal_item_in_dir
 * shows an existing file or folder in the file manager. The URL is launched on the main thread and
 * answered through sync_builtin. The reveal runs on the pool and answers from there through the
 * reply function.
 */
#include "shell/components/opener.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <memory>

#include "config/grants.hpp"
#include "lib/reveal_in_folder.hpp"
#include "shell/components/opener_scope.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/main_loop.hpp"

namespace tessavaron::shell {
namespace {

Status launch_default(const std::string& uri) {
  GErrorPtr error;
  // No launch context is passed; GIO fills `error` on failure, and its message goes into the
  // returned error.
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, ErrorOut(error))) {
    std::string message = error != nullptr ? error->message : "unknown error";
    return fail("Failed to open " + uri + ": " + message);
  }
  return {};
}

// The desktop's file manager shows the item selected; without one, its folder opens.
Status reveal(const std::string& path) {
  std::error_code error;
  // A relative path is resolved against the current directory; any filesystem error is reported as
  // not found.
  const auto absolute = std::filesystem::absolute(path, error);
  if (error || !std::filesystem::exists(absolute, error)) {
    return fail("Failed to reveal " + path + ": not found");
  }
  return reveal_in_folder(absolute.string());
}

}  // namespace

void register_opener_builtins(IpcRouter& router, Runtime& runtime) {
  router.add_builtin(
      "plugin:opener|open_url",
      sync_builtin([](const Arguments& args, const Caller&) -> Result<json::OrderedJson> {
        auto url = TRY(args.text("url").or_error("missing `url`"));
        // The scope check comes before any launch, so a URL outside every granted pattern never
        // reaches GIO.
        if (!opener_scope_allows(url, config::opener_url_scope())) {
          return fail("Not allowed to open url " + url);
        }
        TRY(launch_default(url));
        return json::OrderedJson(nullptr);
      }));
  router.add_builtin("plugin:opener|reveal_item_in_dir",
                     [&runtime](const Arguments& args, const Caller&, const ReplyFn& reply) {
                       // A missing or invalid `path` is answered at once, without a trip to the
                       // pool.
                       auto path = args.path("path").or_error("missing `path`");
                       if (!path) {
                         return reply(encode_reply(path.take_error()));
                       }
                       // The file manager's answer may take a while; the main thread does not wait.
                       post_to_pool(runtime, [path = std::move(path).value(), reply] {
                         auto revealed = reveal(path);
                         reply(revealed ? encode_reply(json::OrderedJson(nullptr))
                                        : encode_reply(revealed.take_error()));
                       });
                     });
}

}  // namespace tessavaron::shell
