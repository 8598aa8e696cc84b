/*
 * Turns the bytes fed to a ViewerFrameReader into whole messages and control frames, one for each
 * call of next(). next() parses each frame header in place in buffer_ from position_, unmasks the
 * payload of a complete frame and joins data fragments in message_. When the buffer ends mid-frame
 * it returns NeedMore and leaves position_ at that frame's start, so the header is parsed again
 * next time. A violation goes through error(), which keeps the close code in failed_, so every
 * later call answers Error at once.
 */
#include "server/routes/ws_frame_reader.hpp"

#include "lib/text.hpp"

namespace tessavaron::server {
namespace {

constexpr std::uint8_t OP_CONTINUATION = 0x0;
constexpr std::uint8_t OP_TEXT = 0x1;
constexpr std::uint8_t OP_BINARY = 0x2;
constexpr std::uint8_t OP_CLOSE = 0x8;
constexpr std::uint8_t OP_PING = 0x9;
constexpr std::uint8_t OP_PONG = 0xa;

// Codes a viewer's close may carry: 3000 to 4999, or 1000 to 1014 except 1004, 1005 and 1006 (1001
// passes; 1005, 1015 and 2000 fail).
bool is_valid_close_code(std::uint16_t code) {
  if (code >= 3000 && code <= 4999) {
    return true;
  }
  return code >= 1000 && code <= 1014 && code != 1004 && code != 1005 && code != 1006;
}

}  // namespace

// Drops the buffered bytes and any partial message, so a failed reader holds nothing more.
ViewerFrame ViewerFrameReader::error(std::uint16_t code) {
  failed_ = code;
  buffer_.clear();
  position_ = 0;
  message_.clear();
  return ViewerFrame{ViewerFrame::Kind::Error, {}, code};
}

ViewerFrame ViewerFrameReader::next() {
  if (failed_ != 0) {
    return ViewerFrame{ViewerFrame::Kind::Error, {}, failed_};
  }
  for (;;) {
    const std::size_t available = buffer_.size() - position_;
    const auto* head = reinterpret_cast<const unsigned char*>(buffer_.data() + position_);
    if (available < 2) {
      break;
    }
    const bool final_frame = (head[0] & 0x80) != 0;
    const std::uint8_t opcode = head[0] & 0x0f;
    const bool masked = (head[1] & 0x80) != 0;
    // No extension was agreed on, so the reserved bits must be clear; client frames are masked.
    if ((head[0] & 0x70) != 0 || !masked) {
      return error(CLOSE_PROTOCOL_ERROR);
    }
    const bool control = (opcode & 0x8) != 0;
    if (opcode != OP_CONTINUATION && opcode != OP_TEXT && opcode != OP_BINARY &&
        opcode != OP_CLOSE && opcode != OP_PING && opcode != OP_PONG) {
      return error(CLOSE_PROTOCOL_ERROR);
    }
    std::size_t header = 2;
    // A 7-bit length; 126 means a 16-bit length follows, and 127 means a 64-bit one.
    std::uint64_t length = head[1] & 0x7f;
    // Checked before any extended length, since a control frame must be unfragmented and carry at
    // most 125 bytes.
    if (control && (length > 125 || !final_frame)) {
      return error(CLOSE_PROTOCOL_ERROR);
    }
    if (length == 126) {
      if (available < 4) {
        break;
      }
      length = (std::uint64_t{head[2]} << 8) | head[3];
      header = 4;
    } else if (length == 127) {
      if (available < 10) {
        break;
      }
      length = 0;
      for (int k = 0; k < 8; ++k) {
        length = (length << 8) | head[2 + k];
      }
      if ((length >> 63) != 0) {
        return error(CLOSE_PROTOCOL_ERROR);
      }
      header = 10;
    }
    // Checked before the payload has arrived, so an oversized frame is refused without buffering
    // it.
    if (length > max_frame_) {
      return error(CLOSE_TOO_BIG);
    }
    if (!control) {
      if (opcode == OP_CONTINUATION && !in_message_) {
        return error(CLOSE_PROTOCOL_ERROR);
      }
      if (opcode != OP_CONTINUATION && in_message_) {
        return error(CLOSE_PROTOCOL_ERROR);
      }
      // so_far never exceeds max_message_, because every earlier frame passed this check, so the
      // subtraction cannot wrap. For example, with 60 MiB joined under a 64 MiB ceiling, a 5 MiB
      // continuation fails.
      const std::size_t so_far = opcode == OP_CONTINUATION ? message_.size() : 0;
      if (length > max_message_ - so_far) {
        return error(CLOSE_TOO_BIG);
      }
    }
    // The 4-byte mask key follows the length: a frame with a 16-bit length has a header of 2 + 2 +
    // 4 = 8 bytes.
    const std::size_t mask_at = header;
    header += 4;
    if (available < header + length) {
      break;
    }

    const unsigned char* mask = head + mask_at;
    std::string payload(reinterpret_cast<const char*>(head + header), length);
    for (std::size_t k = 0; k < payload.size(); ++k) {
      payload[k] = static_cast<char>(payload[k] ^ static_cast<char>(mask[k & 3]));
    }
    position_ += header + length;
    // The consumed prefix is erased only past 4096 bytes and over half the buffer, which keeps the
    // cost of moving bytes low.
    if (position_ == buffer_.size()) {
      buffer_.clear();
      position_ = 0;
    } else if (position_ > 4096 && position_ * 2 > buffer_.size()) {
      buffer_.erase(0, position_);
      position_ = 0;
    }

    // Control frames may come between fragments and leave message_ untouched.
    if (opcode == OP_PING) {
      return ViewerFrame{ViewerFrame::Kind::Ping, std::move(payload), 0};
    }
    if (opcode == OP_PONG) {
      return ViewerFrame{ViewerFrame::Kind::Pong, std::move(payload), 0};
    }
    if (opcode == OP_CLOSE) {
      // An empty close payload is allowed and gives code 0; a single byte cannot hold a code.
      if (payload.size() == 1) {
        return error(CLOSE_PROTOCOL_ERROR);
      }
      std::uint16_t code = 0;
      if (payload.size() >= 2) {
        code = static_cast<std::uint16_t>((static_cast<unsigned char>(payload[0]) << 8) |
                                          static_cast<unsigned char>(payload[1]));
        if (!is_valid_close_code(code)) {
          return error(CLOSE_PROTOCOL_ERROR);
        }
        if (!is_valid_utf8(std::string_view(payload).substr(2))) {
          return error(CLOSE_BAD_PAYLOAD);
        }
      }
      return ViewerFrame{ViewerFrame::Kind::Close, std::move(payload), code};
    }
    if (opcode != OP_CONTINUATION) {
      in_message_ = true;
      message_is_text_ = opcode == OP_TEXT;
      message_ = std::move(payload);
    } else {
      message_ += payload;
    }
    // A non-final fragment returns nothing; the loop goes on to the next frame in the buffer.
    if (!final_frame) {
      continue;
    }
    in_message_ = false;
    // Text is checked only once whole, since a fragment boundary may split a UTF-8 sequence.
    if (message_is_text_ && !is_valid_utf8(message_)) {
      return error(CLOSE_BAD_PAYLOAD);
    }
    return ViewerFrame{message_is_text_ ? ViewerFrame::Kind::Text : ViewerFrame::Kind::Binary,
                       std::move(message_), 0};
  }
  return ViewerFrame{};
}

}  // namespace tessavaron::server
