#pragma once

// Reads the frames a viewer sends over an upgraded "/ws" connection (client frames, always
// masked) and turns them into whole messages and control frames. The hub writes every frame of
// its own itself, pre-built and shared between viewers, so the reading side cannot be the
// WebSocket library's stream, which would answer pings and closes by writing beside the hub.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessavaron::server {

struct ViewerFrame {
  enum class Kind {
    NeedMore,  // no whole frame yet: feed more bytes
    Text,      // a whole text message (fragments joined), valid UTF-8
    Binary,    // a whole binary message
    Ping,
    Pong,
    Close,  // the viewer's close frame; `code` 0 when it carried none
    Error,  // a protocol violation; `code` is the close code to answer with
  };
  Kind kind = Kind::NeedMore;
  std::string payload;
  std::uint16_t code = 0;
};

// Close codes the hub answers with.
inline constexpr std::uint16_t CLOSE_NORMAL = 1000;
inline constexpr std::uint16_t CLOSE_PROTOCOL_ERROR = 1002;
inline constexpr std::uint16_t CLOSE_BAD_PAYLOAD = 1007;
inline constexpr std::uint16_t CLOSE_TOO_BIG = 1009;
inline constexpr std::uint16_t CLOSE_TRY_AGAIN_LATER = 1013;

class ViewerFrameReader {
 public:
  // The usual ceilings of the WebSocket implementation: messages up to 64 MiB, frames up to
  // 16 MiB.
  explicit ViewerFrameReader(std::size_t max_message_bytes = std::size_t{64} << 20,
                             std::size_t max_frame_bytes = std::size_t{16} << 20)
      : max_message_(max_message_bytes), max_frame_(max_frame_bytes) {}

  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next message or control frame from the bytes fed so far. After an Error the reader
  // answers Error again; the connection is to be closed.
  ViewerFrame next();

 private:
  ViewerFrame error(std::uint16_t code);

  std::size_t max_message_;
  std::size_t max_frame_;
  std::string buffer_;
  std::size_t position_ = 0;  // first byte of buffer_ not yet taken
  bool in_message_ = false;   // a fragmented message is under way
  bool message_is_text_ = false;
  std::string message_;
  std::uint16_t failed_ = 0;
};

}  // namespace tessavaron::server
