/*
 * Holds the fixed list of built-in commands granted to window main, and the opener's URL patterns,
 * as constexpr arrays of string_views in an anonymous namespace. The two accessors expose them
 * only as read-only spans. Because the arrays have static storage, the spans stay valid for the
 * whole run, which lets AppConfig keep one as a field. Each grant is a "plugin:<area>|<command>"
 * string. The grants are grouped by area, with each group's count in its comment.
 */
#include "config/grants.hpp"

#include <array>

namespace tessavaron::config {
namespace {

// Resolved from the default sets; each area's commands in the order the area lists them.
constexpr std::array<std::string_view, 102> MAIN_WINDOW_GRANTS = {
    // application information (7)
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|framework_version",
    "plugin:app|version",
    // the clipboard's picture (1), which the web view does not hand to a paste event
    "plugin:clipboard|read_image",
    // native dialogs (5)
    "plugin:dialog|ask",
    "plugin:dialog|confirm",
    "plugin:dialog|message",
    "plugin:dialog|open",
    "plugin:dialog|save",
    // events (4)
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    // images (5)
    "plugin:image|new",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|rgba",
    "plugin:image|size",
    // menus (22)
    "plugin:menu|new",
    "plugin:menu|append",
    "plugin:menu|prepend",
    "plugin:menu|insert",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|items",
    "plugin:menu|get",
    "plugin:menu|popup",
    "plugin:menu|create_default",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|text",
    "plugin:menu|set_text",
    "plugin:menu|is_enabled",
    "plugin:menu|set_enabled",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|is_checked",
    "plugin:menu|set_checked",
    "plugin:menu|set_icon",
    // opener (2)
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    // paths (8)
    "plugin:path|resolve_directory",
    "plugin:path|resolve",
    "plugin:path|normalize",
    "plugin:path|join",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|basename",
    "plugin:path|is_absolute",
    // process (2)
    "plugin:process|exit",
    "plugin:process|restart",
    // resources (1)
    "plugin:resources|close",
    // tray (11)
    "plugin:tray|new",
    "plugin:tray|get_by_id",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_menu",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_title",
    "plugin:tray|set_visible",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_show_menu_on_left_click",
    // update (4)
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|install",
    "plugin:updater|download_and_install",
    // web views (4): read-only queries and the devtools toggle
    "plugin:webview|get_all_webviews",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:webview|internal_toggle_devtools",
    // windows (26): queries and the internal maximise toggle
    "plugin:window|get_all_windows",
    "plugin:window|scale_factor",
    "plugin:window|inner_position",
    "plugin:window|outer_position",
    "plugin:window|inner_size",
    "plugin:window|outer_size",
    "plugin:window|is_fullscreen",
    "plugin:window|is_minimized",
    "plugin:window|is_maximized",
    "plugin:window|is_focused",
    "plugin:window|is_decorated",
    "plugin:window|is_resizable",
    "plugin:window|is_maximizable",
    "plugin:window|is_minimizable",
    "plugin:window|is_closable",
    "plugin:window|is_visible",
    "plugin:window|is_enabled",
    "plugin:window|title",
    "plugin:window|current_monitor",
    "plugin:window|primary_monitor",
    "plugin:window|monitor_from_point",
    "plugin:window|available_monitors",
    "plugin:window|cursor_position",
    "plugin:window|theme",
    "plugin:window|is_always_on_top",
    "plugin:window|internal_toggle_maximize",
};

// Four patterns, each a scheme followed by "*". opener_url_scope returns them unchanged, and no
// matching against them happens in this file.
constexpr std::array<std::string_view, 4> OPENER_URL_SCOPE = {"mailto:*", "tel:*", "http://*",
                                                              "https://*"};

}  // namespace

// The area counts add up to the declared size: 7+1+5+4+5+22+2+8+2+1+11+4+4+26 = 102. Adding a
// command without raising the size fails to compile. Removing one without lowering it leaves a
// value-initialised, empty string_view at the end, and that entry would be returned in this span
// like any grant.
std::span<const std::string_view> main_window_grants() { return MAIN_WINDOW_GRANTS; }

// Like main_window_grants, this views static storage, so a caller may hold the span for as long as
// it likes. The elements are const, so the caller cannot change the patterns through it.
std::span<const std::string_view> opener_url_scope() { return OPENER_URL_SCOPE; }

}  // namespace tessavaron::config
