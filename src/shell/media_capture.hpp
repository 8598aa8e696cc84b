#pragma once

// The microphone in the web views. Only the main window's own front-end records narration, so
// only its view gets the media-stream and media-recorder interfaces, and only a request from its
// page on the app scheme is granted. Every other view (the audience window) has neither and has
// any request refused.
//
// Deck pages framed inside the main window are cross-origin to the front-end; the engine refuses
// their requests by the frames' permissions policy (the microphone is allowed to the page's own
// origin only) before any request reaches the handler here. A stage frame must therefore never
// carry `allow="microphone"`.
//
// Thread use: main thread only.

#include <webkit2/webkit2.h>

namespace tessavaron::shell {

enum class CaptureDevices { Real, Mock };

// Turns on capture and recording in the main window's view and grants its page's requests for
// audio; `CaptureDevices::Mock` swaps the real devices for the engine's generated ones (tests
// under automation record without hardware).
void allow_microphone(WebKitWebView* view, CaptureDevices devices);

// Turns capture and recording off in the view and refuses every capture request.
void refuse_microphone(WebKitWebView* view);

}  // namespace tessavaron::shell
