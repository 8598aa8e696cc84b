// The reader of viewers' frames, fed byte strings as a browser would send them.

#include "server/routes/ws_frame_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/broadcast.hpp"

namespace tessavaron::server {
namespace {

using Kind = ViewerFrame::Kind;

// A client frame: masked with a fixed key, as every browser frame is.
std::string client_frame(std::uint8_t first_byte, const std::string& payload, bool masked = true) {
  // Any four-byte key works here: the reader unmasks by XOR with the same key, cycling every four
  // bytes.
  const char key[4] = {0x37, static_cast<char>(0xfa), 0x21, 0x3d};
  std::string frame(1, static_cast<char>(first_byte));
  const std::uint8_t mask_bit = masked ? 0x80 : 0;
  // There are three length forms. Below 126 the length fits in the second byte's low 7 bits. Up to
  // 0xffff, the marker 126 is followed by 16 big-endian bits. Beyond that, 127 is followed by 64
  // bits. For example, 300 bytes give 0xfe, 0x01, 0x2c when masked.
  if (payload.size() < 126) {
    frame.push_back(static_cast<char>(mask_bit | payload.size()));
  } else if (payload.size() <= 0xffff) {
    frame.push_back(static_cast<char>(mask_bit | 126));
    frame.push_back(static_cast<char>(payload.size() >> 8));
    frame.push_back(static_cast<char>(payload.size() & 0xff));
  } else {
    frame.push_back(static_cast<char>(mask_bit | 127));
    // The 64-bit length goes out big-endian, from shift 56 down to 0: 70000 becomes 00 00 00 00 00
    // 01 11 70.
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame.push_back(static_cast<char>((payload.size() >> shift) & 0xff));
    }
  }
  // An unmasked frame has no key and a plain payload; this is the "unmasked" protocol violation
  // case.
  if (!masked) {
    return frame + payload;
  }
  frame.append(key, 4);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    // The index `i & 3` cycles through the key, so payload byte 5 is XORed with key[1].
    frame.push_back(static_cast<char>(payload[i] ^ key[i & 3]));
  }
  return frame;
}
// 0x81 is the FIN bit plus opcode 1, a whole text message in one frame.
std::string text(const std::string& payload) { return client_frame(0x81, payload); }

// This drains the reader until it asks for more bytes, and stops at the first Error without
// calling next again.
std::vector<ViewerFrame> read_all(ViewerFrameReader& reader) {
  std::vector<ViewerFrame> frames;
  for (;;) {
    ViewerFrame frame = reader.next();
    if (frame.kind == Kind::NeedMore) {
      return frames;
    }
    const bool failed = frame.kind == Kind::Error;
    frames.push_back(std::move(frame));
    if (failed) {
      return frames;
    }
  }
}

TEST(ViewerFrameReader, ReadsMessagesOfEveryLengthFormEvenOneByteAtATime) {
  const std::string sizes[] = {"", std::string(125, 'a'), std::string(126, 'b'),
                               std::string(70000, 'c')};
  std::string stream;
  for (const auto& payload : sizes) {
    stream += text(payload);
  }
  stream += client_frame(0x82, "\x01\x02");
  ViewerFrameReader reader;
  std::vector<ViewerFrame> frames;
  // Feeding one byte at a time leaves the reader partway through a header, an extended length, a
  // key or a payload. Draining after each byte collects whatever completed.
  for (char byte : stream) {
    reader.feed(std::string_view(&byte, 1));
    for (auto& frame : read_all(reader)) {
      frames.push_back(std::move(frame));
    }
  }
  ASSERT_EQ(frames.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(frames[i].kind, Kind::Text);
    EXPECT_EQ(frames[i].payload, sizes[i]);
  }
  EXPECT_EQ(frames[4].kind, Kind::Binary);
  EXPECT_EQ(frames[4].payload, "\x01\x02");
}

TEST(ViewerFrameReader, JoinsFragmentsAroundControlFrames) {
  ViewerFrameReader reader;
  // Opcode 0x01 without FIN opens a text message, 0x00 continues it and 0x80 ends it. The ping
  // (0x89) and pong (0x8a) between fragments are expected out first, then the joined text, then
  // the close.
  reader.feed(client_frame(0x01, R"({"type":)") + client_frame(0x89, "hi") +
              client_frame(0x00, R"("navigate",)") + client_frame(0x8a, "") +
              client_frame(0x80, R"("slide":4})") +
              client_frame(0x88,
                           "\x03\xe8"
                           "bye"));
  const auto frames = read_all(reader);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].kind, Kind::Ping);
  EXPECT_EQ(frames[0].payload, "hi");
  EXPECT_EQ(frames[1].kind, Kind::Pong);
  EXPECT_EQ(frames[2].kind, Kind::Text);
  EXPECT_EQ(frames[2].payload, R"({"type":"navigate","slide":4})");
  EXPECT_EQ(frames[3].kind, Kind::Close);
  EXPECT_EQ(frames[3].code, 1000);
}

TEST(ViewerFrameReader, AnswersProtocolViolationsWithTheirCloseCodes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::uint16_t code;
  } cases[] = {
      {"unmasked", client_frame(0x81, "x", false), CLOSE_PROTOCOL_ERROR},
      {"reserved bit", client_frame(0xc1, "x"), CLOSE_PROTOCOL_ERROR},
      {"unknown opcode", client_frame(0x83, "x"), CLOSE_PROTOCOL_ERROR},
      {"continuation first", client_frame(0x80, "x"), CLOSE_PROTOCOL_ERROR},
      {"new message inside one", client_frame(0x01, "a") + text("b"), CLOSE_PROTOCOL_ERROR},
      {"fragmented ping", client_frame(0x09, "x"), CLOSE_PROTOCOL_ERROR},
      {"long ping", client_frame(0x89, std::string(126, 'p')), CLOSE_PROTOCOL_ERROR},
      {"close of one byte", client_frame(0x88, "\x03"), CLOSE_PROTOCOL_ERROR},
      {"reserved close code", client_frame(0x88, "\x03\xed"), CLOSE_PROTOCOL_ERROR},
      {"text not UTF-8", text("\xc3\x28"), CLOSE_BAD_PAYLOAD},
      {"surrogate in text", text("\xed\xa0\x80"), CLOSE_BAD_PAYLOAD},
      {"overlong in text", text("\xc0\xaf"), CLOSE_BAD_PAYLOAD},
  };
  for (const auto& c : cases) {
    ViewerFrameReader reader;
    reader.feed(c.bytes);
    const auto frames = read_all(reader);
    ASSERT_FALSE(frames.empty()) << c.what;
    EXPECT_EQ(frames.back().kind, Kind::Error) << c.what;
    EXPECT_EQ(frames.back().code, c.code) << c.what;
  }
}

TEST(ViewerFrameReader, RefusesFramesAndMessagesBeyondTheLimitsBeforeTheyArrive) {
  ViewerFrameReader frames_limited(/*max_message_bytes=*/100, /*max_frame_bytes=*/10);
  // Only the header is fed: the reader must not wait for (or buffer) the payload.
  frames_limited.feed(text(std::string(11, 'x')).substr(0, 2));
  EXPECT_EQ(frames_limited.next().code, CLOSE_TOO_BIG);

  ViewerFrameReader messages_limited(/*max_message_bytes=*/15, /*max_frame_bytes=*/10);
  // Each frame is within the frame limit of 10, but 10 + 6 = 16 bytes pass the message limit of
  // 15.
  messages_limited.feed(client_frame(0x01, std::string(10, 'a')) +
                        client_frame(0x80, std::string(6, 'b')));
  EXPECT_EQ(messages_limited.next().code, CLOSE_TOO_BIG);

  ViewerFrameReader huge;
  std::string header = "\x81\xff";
  // A 64-bit length with its top bit set counts as a protocol error, not as too big.
  header += std::string("\x80\0\0\0\0\0\0\0", 8);  // a length with the top bit set
  huge.feed(header);
  EXPECT_EQ(huge.next().code, CLOSE_PROTOCOL_ERROR);
}

TEST(WebSocketFrames, ServerFramesAreUnmaskedFinalFramesWithTheShortestLength) {
  // A broadcast's frame is prebuilt: 0x81 for a final text frame, 0x02 for the length, then the
  // text.
  EXPECT_EQ(BroadcastMessage("hi").frame, std::string("\x81\x02hi"));
  // Server headers carry no mask bit. 125 fits in 7 bits (0x7d), and 126 needs the 16-bit form
  // 0x7e 0x00 0x7e.
  EXPECT_EQ(websocket_frame_header(WEBSOCKET_TEXT, 125), "\x81\x7d");
  EXPECT_EQ(websocket_frame_header(WEBSOCKET_TEXT, 126), std::string("\x81\x7e\x00\x7e", 4));
  EXPECT_EQ(websocket_frame_header(WEBSOCKET_TEXT, 65535), "\x81\x7e\xff\xff");
  // 65535 is the largest 16-bit length, so 65536 takes the 64-bit form ending 01 00 00.
  EXPECT_EQ(websocket_frame_header(WEBSOCKET_TEXT, 65536),
            std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10));
}

}  // namespace
}  // namespace tessavaron::server
