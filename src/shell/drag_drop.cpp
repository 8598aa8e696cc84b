/*
 * Turns GTK drag-and-drop signals on a WebKit view into page events for drags that carry a file
 * URI list, and keeps WebKit from handling those drags itself. The four handlers of a view share
 * one DragState. When a drag enters, the code requests the URI data and sends "enter" only when
 * that data arrives. Later motion sends "over", and a drop requests the data again and sends
 * "drop" with the paths. A leave waits for an idle turn, so the leave GTK sends just before a drop
 * never reaches the page.
 */
#include "shell/drag_drop.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "lib/file_uri.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gobject_ptr.hpp"

namespace tessavaron::shell {
namespace {

// inside: a file drag is over the view; entered: "enter" has been sent; dropping: a drop waits for
// its data; pending_leave: the idle source of a delayed leave, 0 when none; x, y: the last
// position.
struct DragState {
  EmitEvent emit;
  bool inside = false;
  bool entered = false;
  bool dropping = false;
  guint pending_leave = 0;
  int x = 0;
  int y = 0;
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// Only drags that offer "text/uri-list" are handled; the callers leave all others to WebKit.
bool carries_files(GdkDragContext* context) {
  for (GList* target = gdk_drag_context_list_targets(context); target != nullptr;
       target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) {
      return true;
    }
  }
  return false;
}

json::Json position(const DragState& state) { return {{"x", state.x}, {"y", state.y}}; }

void reset(DragState& state) {
  state.inside = false;
  state.entered = false;
  state.dropping = false;
}

gboolean emit_pending_leave(gpointer data);

gboolean emit_pending_leave_body(gpointer data) {
  auto* state = static_cast<DragState*>(data);
  state->pending_leave = 0;
  // If a drop has started, or the state was already reset, nothing is sent. A leave that comes
  // before the data arrived sends no event, because no "enter" was sent, but it still resets the
  // state.
  if (!state->dropping && state->inside) {
    if (state->entered) {
      state->emit("drag-drop://leave", json::Json::object());
    }
    reset(*state);
  }
  return G_SOURCE_REMOVE;
}

// A motion or a drop while a leave waits its turn: the drag never left, so the leave goes unsent.
void cancel_pending_leave(DragState& state) {
  if (state.pending_leave != 0) {
    g_source_remove(state.pending_leave);
    state.pending_leave = 0;
  }
}

gboolean drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                     gpointer data) {
  auto* state = static_cast<DragState*>(data);
  if (!carries_files(context)) {
    return FALSE;
  }
  // Motion means the drag is still here, so any waiting leave is dropped.
  cancel_pending_leave(*state);
  state->x = x;
  state->y = y;
  // The first motion only requests the data; no "over" is sent until "enter" has gone out.
  if (!state->inside) {
    state->inside = true;
    // The paths arrive with the data; "enter" is sent when they are there.
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
  } else if (state->entered) {
    state->emit("drag-drop://over", {{"position", position(*state)}});
  }
  // Returning TRUE after setting a copy action tells GTK this widget takes the drag.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void drag_leave(GtkWidget* widget, GdkDragContext* context, gpointer data) {
  auto* state = static_cast<DragState*>(data);
  if (!state->inside || !carries_files(context)) {
    return;
  }
  // Keeps WebKit's own leave handler from running for a drag this code owns.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK also sends a leave right before a drop; wait a turn to tell the two apart.
  if (state->pending_leave == 0) {
    state->pending_leave = g_idle_add(emit_pending_leave, state);
  }
}

gboolean drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                   gpointer data) {
  auto* state = static_cast<DragState*>(data);
  if (!carries_files(context)) {
    return FALSE;
  }
  cancel_pending_leave(*state);
  // Setting inside here covers a drop that comes without any motion first, so drag_data_received
  // still accepts its data.
  state->inside = true;
  state->dropping = true;
  state->x = x;
  state->y = y;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void drag_data_received(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* selection,
                        guint time, gpointer data) {
  auto* state = static_cast<DragState*>(data);
  // Data for a drag that is not ours, or for another target, is left to WebKit.
  if (!state->inside || gtk_selection_data_get_target(selection) != uri_list_atom()) {
    return;
  }
  // This drag is ours: WebKit's own handler must not also take it.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const guchar* raw = gtk_selection_data_get_data(selection);
  const gint length = gtk_selection_data_get_length(selection);
  // Missing or empty data gives an empty path list, not an error.
  const auto paths = raw != nullptr && length > 0
                         ? paths_from_uri_list({reinterpret_cast<const char*>(raw),
                                                static_cast<std::size_t>(length)})
                         : std::vector<std::string>();
  if (state->dropping) {
    state->emit("drag-drop://drop", {{"paths", paths}, {"position", position(*state)}});
    // Finishes the drop as a success without deleting the source, then resets the state for the
    // next drag.
    gtk_drag_finish(context, TRUE, FALSE, time);
    reset(*state);
  } else if (!state->entered) {
    state->entered = true;
    state->emit("drag-drop://enter", {{"paths", paths}, {"position", position(*state)}});
  }
}

// The signal handlers proper: each runs its body guarded, so nothing thrown (a payload that
// cannot be written, say) unwinds into GTK.
gboolean emit_pending_leave(gpointer data) {
  return guarded("drag-leave", gboolean(G_SOURCE_REMOVE),
                 [&] { return emit_pending_leave_body(data); });
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                        gpointer data) {
  return guarded("drag-motion", gboolean(FALSE),
                 [&] { return drag_motion(widget, context, x, y, time, data); });
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  guarded("drag-leave", [&] { drag_leave(widget, context, data); });
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                      gpointer data) {
  return guarded("drag-drop", gboolean(FALSE),
                 [&] { return drag_drop(widget, context, x, y, time, data); });
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                           GtkSelectionData* selection, guint, guint time, gpointer data) {
  guarded("drag-data-received",
          [&] { drag_data_received(widget, context, selection, time, data); });
}

// Runs when the motion handler's connection is released; a waiting idle leave is removed first so
// it never reads freed state.
void destroy_state(gpointer data, GClosure*) {
  auto* state = static_cast<DragState*>(data);
  if (state->pending_leave != 0) {
    g_source_remove(state->pending_leave);
  }
  delete state;
}

}  // namespace

std::vector<std::string> paths_from_uri_list(std::string_view list) {
  std::vector<std::string> paths;
  while (!list.empty()) {
    // Lines are split on "\n", with trailing "\r" and spaces trimmed; empty lines and lines
    // starting with "#" are skipped.
    auto end = list.find('\n');
    auto line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
      line.remove_suffix(1);
    }
    if (line.empty() || line.front() == '#') {
      continue;
    }
    // The list is C text to its sender: a NUL byte ends the line.
    const auto path = path_of_file_uri(line.substr(0, line.find('\0')));
    // A line that path_of_file_uri cannot turn into a path is skipped.
    if (!path) {
      continue;
    }
    // The page gets JSON text, which holds only UTF-8: bytes of a name that are not are sent
    // as U+FFFD.
    std::unique_ptr<char, GFreeDeleter> valid(g_utf8_make_valid(path->c_str(), -1));
    paths.emplace_back(valid.get());
  }
  return paths;
}

void attach_drag_drop(WebKitWebView* view, EmitEvent emit) {
  auto* state = new DragState{std::move(emit)};
  // Only this connection carries destroy_state, so the state is freed once, although all four
  // handlers share it.
  g_signal_connect_data(view, "drag-motion", G_CALLBACK(on_drag_motion), state, destroy_state,
                        GConnectFlags(0));
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), state);
}

}  // namespace tessavaron::shell
