#include "server/routes/server.hpp"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <thread>
#include <utility>

#include "server/routes/deck_files.hpp"
#include "server/routes/images.hpp"
#include "server/routes/pages.hpp"
#include "server/routes/router.hpp"
#include "server/routes/ws_hub.hpp"

namespace tessavaron::server {

// The signatures are the shared interface of server.hpp; the shared pointers are taken by value
// there on purpose.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
std::shared_ptr<const Router> build_router(std::shared_ptr<ServerState> state,
                                           std::shared_ptr<Runtime> runtime) {  // NOLINT
  const BlockingExecutor blocking = runtime->blocking().get_executor();
  auto router = std::make_shared<Router>();
  router->get("/", presentation_handler(state));
  router->get("/presentation", presentation_handler(state));
  router->get("/audience", audience_handler());
  router->get("/slide/{index}", slide_handler(state, blocking));
  const boost::asio::any_io_executor viewers = runtime->viewers().get_executor();
  router->websocket("/ws", [state, viewers](boost::beast::tcp_stream stream,
                                            http::request<http::string_body> request) {
    return run_viewer_session(std::move(stream), std::move(request), state, viewers);
  });
  router->get("/slides/{*path}", slides_file_handler(state, blocking));
  router->get("/image-manifest", image_manifest_handler(state, blocking));
  router->post("/upload-image", upload_image_handler(state, blocking), UPLOAD_BODY_LIMIT);
  router->fallback(deck_path_handler(state, blocking));
  return router;
}

void share_fanout(ServerState& state, const std::shared_ptr<Runtime>& runtime) {
  // Half the processors at most: the viewers' own reading and the client side of a local
  // audience need the rest.
  const std::size_t lanes = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  state.channel()->set_fanout(
      [weak = std::weak_ptr<Runtime>(runtime)](std::function<void()> share) {
        const auto alive = weak.lock();
        if (!alive) {
          return false;
        }
        boost::asio::post(alive->io(), std::move(share));
        return true;
      },
      lanes);
}

}  // namespace tessavaron::server
