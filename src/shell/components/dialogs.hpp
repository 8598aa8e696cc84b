#pragma once

// Native dialogs: open file, pick folder, save file (GtkFileChooserNative, which goes through
// the desktop portal where there is one) and the ask / confirm / message boxes.
//
// Thread use: main thread only; every dialog is non-blocking and answers through `done`.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/app_handle.hpp"
#include "shell/ipc_router.hpp"

namespace tessavaron::shell {

enum class FileDialogAction { Open, Save, PickFolder };

struct FileDialogOptions {
  FileDialogAction action = FileDialogAction::Open;
  std::string title;
  std::vector<FileFilter> filters;
  bool multiple = false;
  std::string default_path;
};

// `done` gets the chosen paths; none when the user cancelled.
void show_file_dialog(GtkWindow* parent, const FileDialogOptions& options,
                      std::function<void(std::vector<std::string>)> done);

enum class MessageKind { Ask, Confirm, Message };

// `done` gets true for Yes / OK.
void show_message_dialog(GtkWindow* parent, MessageKind kind, const std::string& title,
                         const std::string& message, std::function<void(bool)> done);

// plugin:dialog|open, save, ask, confirm, message.
void register_dialog_builtins(IpcRouter& router, const std::function<GtkWindow*()>& parent);

}  // namespace tessavaron::shell
