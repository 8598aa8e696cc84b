#pragma once

// What an answer carries after its header: text held in memory (pages, errors, JSON), or a slice
// of an open file that the connection streams from disk chunk by chunk, so that a large video
// costs each of its viewers one chunk of memory rather than the whole file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lib/file_io.hpp"
#include "server/routes/blocking.hpp"

namespace tessavaron::server {

struct FileSlice {
  std::shared_ptr<const OpenFile> file;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  // Where the chunks are read: the pool for blocking work, never a thread of the io_context.
  BlockingExecutor reader;
};

struct ReplyContent {
  std::string text;
  std::optional<FileSlice> file;  // when present it is the body, and `text` stays empty
};

// A Beast body type for messages that the connection writes itself (it has no writer of Beast's
// own); its size is the Content-Length that prepare_payload sets.
struct ReplyBody {
  using value_type = ReplyContent;  // NOLINT(readability-identifier-naming): Beast's name

  static std::uint64_t size(const value_type& body) {
    return body.file ? body.file->length : body.text.size();
  }
};

}  // namespace tessavaron::server
