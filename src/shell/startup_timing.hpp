#pragma once

// When the program's start-up steps happened, told on the error stream in one line once the
// library has painted its first frame. Only a program started with "--automation" keeps it: the
// start-up benchmark (bench/window_memory.mjs) starts the program that way, without a driver,
// and reads the line; a user's program records and prints nothing.
//
// The line is "tessavaron-startup: " and one JSON object: the native steps as wall-clock times
// in milliseconds since 1970 ("steps": [[name, time], ...], in the order they happened), and the
// main page's own timeline ("page": its navigation's start, its response, its parsing, its first
// contentful paint, the front-end's "tessavaron:first-paint" mark and the end of its font loads,
// in milliseconds after the navigation's start).
//
// Thread use: main thread only.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessavaron::shell {

class StartupTiming {
 public:
  // Notes the time of a step.
  void step(std::string_view name);
  // Notes the view's load events and, once its page has painted, prints the line. The view
  // outlives this object or is never destroyed before the line is printed (the main window).
  void watch(WebKitWebView* view);
  void load_changed(WebKitWebView* view, WebKitLoadEvent event);

  // The line for the given page timeline (a JSON text).
  std::string line(std::string_view page_timeline) const;

 private:
  std::vector<std::pair<std::string, double>> steps_;
  bool asked_ = false;
};

}  // namespace tessavaron::shell
