#include "shell/components/opener.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <memory>

#include "config/grants.hpp"
#include "shell/components/opener_scope.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/main_loop.hpp"

namespace tessavaron::shell {
namespace {

Status launch_default(const std::string& uri) {
  GErrorPtr error;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, ErrorOut(error))) {
    std::string message = error != nullptr ? error->message : "unknown error";
    return fail("Failed to open " + uri + ": " + message);
  }
  return {};
}

std::string file_uri(const std::string& path) {
  std::unique_ptr<char, GFreeDeleter> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

// The desktop's file manager shows the item selected; without one, its folder opens.
Status reveal(const std::string& path) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  if (error || !std::filesystem::exists(absolute, error)) {
    return fail("Failed to reveal " + path + ": not found");
  }
  GErrorPtr bus_error;
  auto bus = GObjectPtr<GDBusConnection>::adopt(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, ErrorOut(bus_error)));
  if (bus) {
    const std::string item = file_uri(absolute.string());
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", item.c_str());
    GErrorPtr call_error;
    GVariant* result = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, ErrorOut(call_error));
    if (result != nullptr) {
      g_variant_unref(result);
      return {};
    }
  }
  return launch_default(file_uri(absolute.parent_path().string()));
}

}  // namespace

void register_opener_builtins(IpcRouter& router, Runtime& runtime) {
  router.add_builtin(
      "plugin:opener|open_url",
      sync_builtin([](const Arguments& args, const Caller&) -> Result<json::OrderedJson> {
        auto url = TRY(args.text("url").or_error("missing `url`"));
        if (!opener_scope_allows(url, config::opener_url_scope())) {
          return fail("Not allowed to open url " + url);
        }
        TRY(launch_default(url));
        return json::OrderedJson(nullptr);
      }));
  router.add_builtin("plugin:opener|reveal_item_in_dir",
                     [&runtime](const Arguments& args, const Caller&, const ReplyFn& reply) {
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
