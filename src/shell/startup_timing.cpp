/*
 * Collects wall-clock times of named start-up steps and of the main view's first load events. At
 * the first commit it asks the page once, through an async function in the relay's world, for its
 * own timeline. When the answer comes, or fails, it prints one line with the steps and the page's
 * JSON to stderr. The steps use the same epoch as the page's `timeOrigin`, so both can be put on
 * one scale.
 */
#include "shell/startup_timing.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "lib/json.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/windows.hpp"

namespace tessavaron::shell {
namespace {

// The system clock, not a steady one, so step times share the Unix epoch with
// `performance.timeOrigin`.
double now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double, std::milli>(since_epoch).count();
}

// Runs in the relay's world, so the page's own world is not touched; the timeline and the fonts
// are the document's, shared by both. Answers once the front-end has set its first-paint mark and
// the fonts asked for by then have loaded.
constexpr const char* PAGE_TIMELINE = R"(
const mark = await new Promise((resolve) => {
  const found = performance.getEntriesByName("tessavaron:first-paint")[0];
  if (found) {
    resolve(found);
    return;
  }
  new PerformanceObserver((list, observer) => {
    const entry = list.getEntriesByName("tessavaron:first-paint")[0];
    if (entry) {
      observer.disconnect();
      resolve(entry);
    }
  }).observe({ type: "mark", buffered: true });
});
// The fonts the first frame asked for (the icons' font shows nothing until it has loaded): the
// time they are known to be there (just after the mark when they came before it).
await document.fonts.ready;
const fontsLoaded = performance.now();
const nav = performance.getEntriesByType("navigation")[0];
const round = (value) => (typeof value === "number" ? Math.round(value * 10) / 10 : null);
return JSON.stringify({
  timeOrigin: performance.timeOrigin,
  responseStart: round(nav && nav.responseStart),
  responseEnd: round(nav && nav.responseEnd),
  domInteractive: round(nav && nav.domInteractive),
  domContentLoaded: round(nav && nav.domContentLoadedEventStart),
  firstContentfulPaint: round((performance.getEntriesByName("first-contentful-paint")[0] || {}).startTime),
  firstPaint: round(mark.startTime),
  fontsLoaded: round(fontsLoaded),
});
)";

// The line is printed even on failure. An error or a non-string result leaves the page part as
// "null".
void on_timeline(GObject* source, GAsyncResult* result, gpointer data) {
  guarded("startup timeline", [&] {
    GError* error = nullptr;
    auto value = GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, &error));
    if (error != nullptr) {
      g_error_free(error);
    }
    std::string timeline = "null";
    if (value && jsc_value_is_string(value.get())) {
      std::unique_ptr<char, GFreeDeleter> text(jsc_value_to_string(value.get()));
      timeline = text.get();
    }
    const std::string line = static_cast<StartupTiming*>(data)->line(timeline);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  });
}

// An event outside these four gives an empty name, which `load_changed` ignores.
std::string_view load_event_name(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      return "load-started";
    case WEBKIT_LOAD_REDIRECTED:
      return "load-redirected";
    case WEBKIT_LOAD_COMMITTED:
      return "load-committed";
    case WEBKIT_LOAD_FINISHED:
      return "load-finished";
  }
  return {};
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  guarded("startup load", [&] { static_cast<StartupTiming*>(data)->load_changed(view, event); });
}

}  // namespace

void StartupTiming::step(std::string_view name) { steps_.emplace_back(name, now_ms()); }

void StartupTiming::watch(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void StartupTiming::load_changed(WebKitWebView* view, WebKitLoadEvent event) {
  // The first page's events only; a later navigation's are no part of the start.
  const std::string_view name = load_event_name(event);
  // Each event name is noted once, so a later navigation's "load-started" finds one already in
  // `steps_` and is skipped.
  if (name.empty() || std::any_of(steps_.begin(), steps_.end(),
                                  [&](const auto& noted) { return noted.first == name; })) {
    return;
  }
  step(name);
  if (event != WEBKIT_LOAD_COMMITTED || asked_) {
    return;
  }
  // The page of the first commit is the library: it is asked once, and answers at its first paint.
  asked_ = true;
  // `this` is the callback's data; the answer waits in the page for the first-paint mark and the
  // fonts.
  webkit_web_view_call_async_javascript_function(view, PAGE_TIMELINE, -1, nullptr, RELAY_WORLD,
                                                 nullptr, nullptr, on_timeline, this);
}

// The page text is inserted as given, not parsed. Example: one step and a failed answer give:
// tessavaron-startup: {"steps":[["start",1.7e12]],"page":null}.
std::string StartupTiming::line(std::string_view page_timeline) const {
  json::Json steps = json::Json::array();
  for (const auto& [name, time] : steps_) {
    steps.push_back(json::Json::array({name, time}));
  }
  std::string text = "tessavaron-startup: {\"steps\":" + json::write_compact(steps) + ",\"page\":";
  text += page_timeline;
  text += '}';
  return text;
}

}  // namespace tessavaron::shell
