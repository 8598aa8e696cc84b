/*
 * Backs the page's dialog builtins with GTK: file choosers for open and save, and message boxes
 * for ask, confirm and message. Each builtin parses the page's options, shows a modal dialog
 * parented to the window the callback gives at that moment, and replies from the dialog's response
 * signal. A heap record carries the completion function from show to response, plus the chooser
 * itself for file dialogs; the response handler takes ownership of the record and frees it. File
 * dialogs answer null, a path or a list of paths; boxes answer a boolean or null.
 */
#include "shell/components/dialogs.hpp"

#include <memory>

#include "lib/text.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gobject_ptr.hpp"

namespace tessavaron::shell {
namespace {

// Holds the native chooser until it responds; without this reference it would be released when
// show_file_dialog returns.
struct PendingFileDialog {
  GObjectPtr<GtkFileChooserNative> dialog;
  std::function<void(std::vector<std::string>)> done;
};

void on_file_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingFileDialog> pending(static_cast<PendingFileDialog*>(data));
  guarded("dialog response", [dialog, response, &pending] {
    std::vector<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
      // Each name is copied into `chosen`, then freed along with the list.
      GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
      for (GSList* item = files; item != nullptr; item = item->next) {
        chosen.emplace_back(static_cast<char*>(item->data));
        g_free(item->data);
      }
      g_slist_free(files);
    }
    // The completion is moved out and the chooser released before the call, so the dialog is gone
    // by the time the page's reply runs.
    auto done = std::move(pending->done);
    pending->dialog.reset();
    done(std::move(chosen));
  });
}

struct PendingMessage {
  std::function<void(bool)> done;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingMessage> pending(static_cast<PendingMessage*>(data));
  // The box is destroyed before the answer is sent, so it goes away even if the completion throws.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  guarded("message dialog response", [response, &pending] {
    // Yes and OK count as agreement; No, Cancel or closing the box give false.
    pending->done(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK);
  });
}

// A missing `filters` gives no filters, while a malformed list fails the whole call; a filter
// without a name gets an empty one.
Result<std::vector<FileFilter>> filters_of(const Arguments& options) {
  std::vector<FileFilter> filters;
  const json::Json* list = options.optional_value("filters");
  if (list == nullptr) {
    return filters;
  }
  if (!list->is_array()) {
    return fail("invalid dialog options: `filters` must be a list");
  }
  for (const auto& value : *list) {
    // Each entry is wrapped as Arguments under the same command name, so its fields are read the
    // same way as the options.
    const Arguments entry(options.command(), value);
    const json::Json* extensions = entry.optional_value("extensions");
    if (extensions == nullptr || !extensions->is_array()) {
      return fail("invalid dialog options: a filter needs `extensions`");
    }
    FileFilter filter;
    filter.name = entry.text("name").value_or("");
    for (const auto& extension : *extensions) {
      if (!extension.is_string()) {
        return fail("invalid dialog options: extensions are texts");
      }
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// The page's options come under "options", or in the arguments themselves. Options left out or
// of another type count as not given.
Result<FileDialogOptions> file_dialog_options(const Arguments& args, bool save) {
  const Arguments options = args.object("options").value_or(args);
  auto filters = TRY(filters_of(options));
  FileDialogOptions dialog;
  if (save) {
    dialog.action = FileDialogAction::Save;
  } else if (options.flag("directory").value_or(false)) {
    dialog.action = FileDialogAction::PickFolder;
  }
  dialog.title = options.text("title").value_or("");
  dialog.filters = std::move(filters);
  dialog.multiple = !save && options.flag("multiple").value_or(false);
  dialog.default_path = options.text("defaultPath").value_or("");
  return dialog;
}

// An empty choice means cancelled and is answered as null; otherwise the answer is a list when
// `multiple` was asked, and the first path when it was not.
json::OrderedJson chosen_answer(const std::vector<std::string>& chosen, bool multiple) {
  if (chosen.empty()) {
    return nullptr;
  }
  if (multiple) {
    return chosen;
  }
  return chosen.front();
}

}  // namespace

void show_file_dialog(GtkWindow* parent, const FileDialogOptions& options,
                      std::function<void(std::vector<std::string>)> done) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = "_Open";
  if (options.action == FileDialogAction::Save) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
    accept = "_Save";
  } else if (options.action == FileDialogAction::PickFolder) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    accept = "_Select";
  }
  auto dialog = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      options.title.empty() ? nullptr : options.title.c_str(), parent, action, accept, "_Cancel"));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  // Multiple selection applies only to open dialogs, even when the options ask for it with a
  // folder picker.
  gtk_file_chooser_set_select_multiple(chooser,
                                       options.multiple && action == GTK_FILE_CHOOSER_ACTION_OPEN);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  }
  for (const auto& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      // For the extension "png" the filter gets "*.png" and "*.PNG"; for "Png" it gets "*.Png" and
      // "*.PNG" but not "*.png".
      if (extension == "*") {
        gtk_file_filter_add_pattern(gtk_filter, "*");
        continue;
      }
      // Patterns match letter case exactly; take the usual two spellings.
      gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
      gtk_file_filter_add_pattern(gtk_filter, ("*." + ascii_uppered(extension)).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
  if (!options.default_path.empty()) {
    // For "/home/u/deck.txt" the folder becomes "/home/u" and a save dialog proposes "deck.txt"; a
    // bare "deck.txt" has no slash, so the folder is left alone and a save dialog proposes the
    // whole text.
    std::unique_ptr<char, GFreeDeleter> directory(g_path_get_dirname(options.default_path.c_str()));
    std::unique_ptr<char, GFreeDeleter> name(g_path_get_basename(options.default_path.c_str()));
    const bool has_directory = options.default_path.find('/') != std::string::npos;
    if (has_directory) {
      gtk_file_chooser_set_current_folder(chooser, directory.get());
    }
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_current_name(chooser,
                                        has_directory ? name.get() : options.default_path.c_str());
    } else if (!has_directory && g_file_test(options.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, options.default_path.c_str());
    }
  }
  // The pending answer holds the dialog until its response.
  GtkNativeDialog* native = GTK_NATIVE_DIALOG(dialog.get());
  // Ownership passes to the response handler, which deletes the record.
  auto* pending = new PendingFileDialog{std::move(dialog), std::move(done)};
  g_signal_connect(native, "response", G_CALLBACK(on_file_dialog_response), pending);
  gtk_native_dialog_show(native);
}

void show_message_dialog(GtkWindow* parent, MessageKind kind, const std::string& title,
                         const std::string& message, std::function<void(bool)> done) {
  // Ask shows Yes and No, Confirm shows OK and Cancel, and Message a single OK with the info icon;
  // the other two kinds use the question icon.
  const GtkButtonsType buttons = kind == MessageKind::Ask       ? GTK_BUTTONS_YES_NO
                                 : kind == MessageKind::Confirm ? GTK_BUTTONS_OK_CANCEL
                                                                : GTK_BUTTONS_OK;
  const GtkMessageType type =
      kind == MessageKind::Message ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION;
  // The message goes through "%s", so percent signs in it are shown as they are.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      buttons, "%s", message.c_str());
  if (!title.empty()) {
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response),
                   new PendingMessage{std::move(done)});
  gtk_widget_show(dialog);
}

void register_dialog_builtins(IpcRouter& router, const std::function<GtkWindow*()>& parent) {
  // Builds the open and save builtins; invalid options are answered as an error without showing
  // any dialog.
  const auto file_dialog = [parent](bool save) -> Builtin {
    return [parent, save](const Arguments& args, const Caller&, const ReplyFn& reply) {
      auto dialog = file_dialog_options(args, save);
      if (!dialog) {
        return reply(encode_reply(dialog.take_error()));
      }
      show_file_dialog(
          parent(), *dialog,
          [reply, multiple = dialog->multiple](const std::vector<std::string>& chosen) {
            reply(encode_reply(chosen_answer(chosen, multiple)));
          });
    };
  };
  router.add_builtin("plugin:dialog|open", file_dialog(false));
  router.add_builtin("plugin:dialog|save", file_dialog(true));
  const std::pair<const char*, MessageKind> boxes[] = {
      {"plugin:dialog|ask", MessageKind::Ask},
      {"plugin:dialog|confirm", MessageKind::Confirm},
      {"plugin:dialog|message", MessageKind::Message}};
  for (const auto& box : boxes) {
    const MessageKind kind = box.second;
    // Title and message default to empty; a message box answers null however it is closed, while
    // the other two answer true or false.
    router.add_builtin(
        box.first, [parent, kind](const Arguments& args, const Caller&, const ReplyFn& reply) {
          show_message_dialog(
              parent(), kind, args.text("title").value_or(""), args.text("message").value_or(""),
              [reply, kind](bool yes) {
                reply(encode_reply(kind == MessageKind::Message ? json::OrderedJson(nullptr)
                                                                : json::OrderedJson(yes)));
              });
        });
  }
}

}  // namespace tessavaron::shell
