/*
 * Serves the page's request for the clipboard picture by asking GTK for it asynchronously and
 * answering when it arrives, with a base64 PNG or null. The reply function is copied to the heap
 * for the request. The GTK callback takes that copy back into a unique_ptr and frees it after
 * replying.
 */
#include "shell/components/clipboard.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "shell/callback_guard.hpp"

namespace tessavaron::shell {
namespace {

CommandReply picture_reply(GdkPixbuf* picture) {
  if (picture == nullptr) {
    return encode_reply(json::OrderedJson(nullptr));
  }
  gchar* png = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // The picture is re-encoded as PNG whatever format it came in; an encoding failure is answered
  // with GTK's message.
  if (gdk_pixbuf_save_to_buffer(picture, &png, &size, "png", &error, nullptr) == FALSE) {
    std::string message = "Could not read the clipboard's picture: ";
    message += error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return encode_reply(fail(message));
  }
  gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(png), size);
  g_free(png);
  json::OrderedJson answer = json::OrderedJson::object();
  answer["type"] = "image/png";
  answer["data"] = std::string(base64);
  g_free(base64);
  return encode_reply(answer);
}

void on_image(GtkClipboard* /*clipboard*/, GdkPixbuf* picture, gpointer data) {
  // Taking ownership first means the heap copy is freed even if replying throws.
  std::unique_ptr<ReplyFn> reply(static_cast<ReplyFn*>(data));
  guarded("clipboard picture", [picture, &reply] { (*reply)(picture_reply(picture)); });
}

}  // namespace

void register_clipboard_builtins(IpcRouter& router) {
  router.add_builtin("plugin:clipboard|read_image",
                     [](const Arguments&, const Caller&, const ReplyFn& reply) {
                       // Asked without waiting: the clipboard's owner may be slow to answer.
                       gtk_clipboard_request_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                                                   on_image, new ReplyFn(reply));
                     });
}

}  // namespace tessavaron::shell
