/*
 * Switches WebKit's media capture on or off per view and answers its permission requests.
 * allow_microphone enables media streams and the MediaRecorder feature, chooses real or mock
 * devices, and connects a handler that grants only audio-only requests while the view shows an app
 * page. refuse_microphone disables both and connects a handler that denies every user-media
 * request. Both handlers return FALSE for any other kind of permission request, leaving it to
 * other handlers or WebKit's default.
 */
#include "shell/media_capture.hpp"

#include <cstring>

#include "shell/ipc_router.hpp"

namespace tessavaron::shell {
namespace {

// Engine features are switched by identifier; the media recorder has no setter of its own.
void set_feature(WebKitSettings* settings, const char* identifier, bool enabled) {
  // The list is released at the end whether or not a match is found; an identifier that is not in
  // the list changes nothing.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    // Only the first feature with a matching identifier is switched.
    if (std::strcmp(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, enabled ? TRUE : FALSE);
      break;
    }
  }
  webkit_feature_list_unref(features);
}

bool is_audio_only(WebKitUserMediaPermissionRequest* request) {
  // A request that also asks for a camera or the screen is not audio-only, so it is denied as a
  // whole rather than partly granted.
  return webkit_user_media_permission_is_for_audio_device(request) != FALSE &&
         webkit_user_media_permission_is_for_video_device(request) == FALSE &&
         webkit_user_media_permission_is_for_display_device(request) == FALSE;
}

gboolean on_main_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                    gpointer) {
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    return FALSE;
  }
  // The top frame of this view never leaves the app scheme, but the check costs nothing and
  // keeps the grant tied to the front-end should that ever change.
  const char* uri = webkit_web_view_get_uri(view);
  // A view that has no address yet (null) is denied, like any page that is not an app page.
  if (uri != nullptr && is_app_page(uri) &&
      is_audio_only(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  // TRUE tells WebKit this request has been settled, granted or denied.
  return TRUE;
}

gboolean on_refused_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    return FALSE;
  }
  webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

void allow_microphone(WebKitWebView* view, CaptureDevices devices) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  set_feature(settings, "MediaRecorder", true);
  // Real devices are used unless Mock is asked for, since the mock setting is switched off
  // otherwise.
  webkit_settings_set_enable_mock_capture_devices(settings,
                                                  devices == CaptureDevices::Mock ? TRUE : FALSE);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_main_permission_request), nullptr);
}

void refuse_microphone(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  set_feature(settings, "MediaRecorder", false);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_refused_permission_request), nullptr);
}

}  // namespace tessavaron::shell
