#pragma once

// The main window's file drops, reported as application events with the files' paths:
// "drag-drop://enter" {paths, position}, "drag-drop://over" {position}, "drag-drop://drop"
// {paths, position}, "drag-drop://leave" {}. Drags that carry no files are left to the page.
//
// Thread use: main thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.hpp"

namespace tessavaron::shell {

using EmitEvent = std::function<void(std::string_view event, const json::Json& payload)>;

// Lives as long as the view.
void attach_drag_drop(WebKitWebView* view, EmitEvent emit);

// The local paths of a text/uri-list ("file:///a%20b.html\r\n…"); other schemes and comment
// lines are skipped. Bytes of a name that are not UTF-8 come out as U+FFFD.
std::vector<std::string> paths_from_uri_list(std::string_view list);

}  // namespace tessavaron::shell
