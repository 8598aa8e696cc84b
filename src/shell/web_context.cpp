#include "shell/web_context.hpp"

#include <iostream>
#include <memory>
#include <string>

#include "config/app_config.hpp"
#include "shell/assets.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gobject_ptr.hpp"

namespace tessavaron::shell {
namespace {

struct SchemeData {
  std::function<WebKitWebView*()> main_view;
};

void finish_with_error(WebKitURISchemeRequest* request, int code, const std::string& message) {
  const GErrorPtr error(g_error_new_literal(G_IO_ERROR, code, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve_app_scheme_request(WebKitURISchemeRequest* request, const SchemeData& scheme) {
  // The embedded front-end is served to window `main` only.
  if (webkit_uri_scheme_request_get_web_view(request) != scheme.main_view()) {
    finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED, "not available to this window");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = load_asset(embedded_assets(), path != nullptr ? path : "/");
  if (!asset) {
    finish_with_error(request, G_IO_ERROR_NOT_FOUND, asset.error());
    return;
  }
  const auto size = static_cast<gint64>(asset->bytes.size());
  auto* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), asset->content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Every request is finished: a throw before it was answered fails it rather than leave the page
// waiting. Each path above finishes the request as its last step, so nothing throws after that.
void on_app_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  guarded_settling(
      "app scheme request",
      [request, data] { serve_app_scheme_request(request, *static_cast<SchemeData*>(data)); },
      [request](std::string_view error) {
        finish_with_error(request, G_IO_ERROR_FAILED, std::string(error));
      });
}

void destroy_scheme_data(gpointer data) { delete static_cast<SchemeData*>(data); }

struct AutomationData {
  std::function<WebKitWebView*()> main_view;
  bool main_view_handed_out = false;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* automation = static_cast<AutomationData*>(data);
  // The driver's first browsing context is the main window; the app makes no other on request.
  if (automation->main_view_handed_out) {
    return nullptr;
  }
  automation->main_view_handed_out = true;
  return automation->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  // The driver matches its "browserName" capability against this: the package's code name.
  const std::string name(config::PACKAGE_NAME);
  webkit_application_info_set_name(info, name.c_str());
  webkit_application_info_set_version(info, config::VERSION_MAJOR, config::VERSION_MINOR,
                                      config::VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, std::function<WebKitWebView*()> main_view) {
  webkit_web_context_register_uri_scheme(context, APP_SCHEME, on_app_scheme_request,
                                         new SchemeData{std::move(main_view)}, destroy_scheme_data);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, APP_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, APP_SCHEME);
}

void clear_site_data(WebKitWebContext* context, SiteDataDone done) {
  // Everything a page can leave for the next one. The salt of the microphone's device ids is no
  // page's: it stays.
  constexpr auto LEFT_BY_PAGES = static_cast<WebKitWebsiteDataTypes>(
      WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE |
      WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE | WEBKIT_WEBSITE_DATA_SESSION_STORAGE |
      WEBKIT_WEBSITE_DATA_LOCAL_STORAGE | WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES |
      WEBKIT_WEBSITE_DATA_COOKIES | WEBKIT_WEBSITE_DATA_HSTS_CACHE | WEBKIT_WEBSITE_DATA_ITP |
      WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS | WEBKIT_WEBSITE_DATA_DOM_CACHE);
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
  // A timespan of 0 is all data, however old; records are kept by host, not by port.
  webkit_website_data_manager_clear(
      manager, LEFT_BY_PAGES, 0, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<SiteDataDone> finished(static_cast<SiteDataDone*>(data));
        guarded("clear site data", [&] {
          GErrorPtr error;
          Status cleared;
          if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                        ErrorOut(error))) {
            cleared = fail(error ? std::string(error->message) : std::string("an unknown error"));
          }
          (*finished)(std::move(cleared));
        });
      },
      new SiteDataDone(std::move(done)));
}

void enable_automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // Lives as long as the context, which is the process.
  auto* data = new AutomationData{std::move(main_view)};
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), data);
}

}  // namespace tessavaron::shell
