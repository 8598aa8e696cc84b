#include "server/routes/images.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "deck/assets_folder.hpp"
#include "lib/file_io.hpp"
#include "lib/folder_io.hpp"
#include "lib/json.hpp"
#include "lib/text.hpp"
#include "server/routes/cors.hpp"
#include "server/routes/deck_files.hpp"
#include "server/routes/multipart.hpp"

namespace tessavaron::server {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view NO_DIRECTORY = "No presentation directory";
constexpr std::size_t SVG_SNIFF_LENGTH = 256;

bool is_image_extension(std::string_view extension) {
  return std::find(IMAGE_EXTENSIONS.begin(), IMAGE_EXTENSIONS.end(), extension) !=
         IMAGE_EXTENSIONS.end();
}

// The first 256 bytes, white space skipped, must open an SVG document. A byte that is not
// well-formed UTF-8 reads as U+FFFD, which is neither white space nor "<".
bool looks_like_svg(std::string_view bytes) {
  std::string_view head = bytes.substr(0, SVG_SNIFF_LENGTH);
  for (;;) {
    const auto decoded = decode_utf8(head);
    if (!decoded || !is_unicode_white_space(decoded->code_point)) {
      break;
    }
    head.remove_prefix(decoded->length);
  }
  return head.starts_with("<svg") || head.starts_with("<?xml");
}

// What the form said, by the rules of the upload: the last readable "slot"; the extension of the
// last "file" whose name has one, and the last readable "file" content.
struct UploadForm {
  std::optional<std::string> slot;
  std::optional<std::string> extension;
  std::optional<std::string> picture;
};

UploadForm read_upload_form(std::string_view body, std::string_view boundary) {
  UploadForm form;
  for (auto& field : read_multipart_fields(body, boundary)) {
    if (field.name == "slot") {
      if (field.data) {
        form.slot = std::move(field.data);
      }
    } else if (field.name == "file") {
      if (field.file_name) {
        std::string_view name = *field.file_name;
        const std::size_t separator = name.find_last_of("/\\");
        if (separator != std::string_view::npos) {
          name.remove_prefix(separator + 1);
        }
        const auto extension = split_file_name(name).extension;
        if (extension && is_valid_utf8(*extension)) {
          form.extension = ascii_lowered(*extension);
        }
      }
      if (field.data) {
        form.picture = std::move(field.data);
      }
    }
  }
  return form;
}

// The deck folder's own assets folder, open. A link in its place (to the presenter's ~/.ssh,
// say) is refused rather than followed, so the folder opened is the deck folder's child and no
// other: nothing is ever listed, written or deleted anywhere else, whatever the link points at.
// The deck folder itself is where the presenter keeps the deck, links on the way included; it is
// never made here, so a deck folder deleted during the presentation stays deleted.
Result<FileDescriptor> open_assets_folder(const fs::path& deck_folder, MissingFolder missing) {
  const FileDescriptor deck = TRY(open_folder(deck_folder.empty() ? fs::path(".") : deck_folder));
  return open_folder_in(deck.get(), deck::ASSETS_DIR, missing);
}

// The names in an open folder ("." and ".." left out), in listing order; none when it cannot be
// read.
std::vector<std::string> entry_names(int folder) {
  std::vector<std::string> names;
  const int listing = ::dup(folder);
  if (listing < 0) {
    return names;
  }
  DIR* stream = ::fdopendir(listing);
  if (stream == nullptr) {
    ::close(listing);
    return names;
  }
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = static_cast<const char*>(entry->d_name);
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  ::closedir(stream);
  return names;
}

// Deletes the slot's other pictures: the regular files and the links of the folder whose stem is
// the slot's, never a folder, a pipe or a device. A link is removed itself; what it points at,
// wherever that lies, is not touched.
void delete_other_pictures(int assets, const std::string& slot, const std::string& keep) {
  for (const auto& name : entry_names(assets)) {
    if (name == keep || split_file_name(name).stem != slot) {
      continue;
    }
    struct stat info {};
    if (::fstatat(assets, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
      (void)::unlinkat(assets, name.c_str(), 0);
    }
  }
}

// The file steps of an upload: the folder, the new picture (a temporary file renamed into
// place), then the slot's other pictures. The old picture is let go only once the new one is
// stored, so a full disk or a failed rename leaves the slot as it was, and no temporary file
// behind. Every step names its file relative to the open assets folder. The error text on
// failure, none on success.
std::optional<std::string> store_picture(const fs::path& deck_folder, const std::string& slot,
                                         const std::string& extension, const std::string& picture) {
  auto assets = open_assets_folder(deck_folder, MissingFolder::Create);
  if (!assets) {
    return "Failed to create assets dir: " + assets.error();
  }

  const std::string final_name = slot + "." + extension;
  AtomicWriteStep failed_step = AtomicWriteStep::Write;
  if (auto stored =
          write_file_atomic_in(assets->get(), final_name, picture, {.failed_step = &failed_step});
      !stored) {
    return (failed_step == AtomicWriteStep::Rename ? "Failed to finalize file: "
                                                   : "Failed to write file: ") +
           stored.error();
  }
  delete_other_pictures(assets->get(), slot, final_name);
  return std::nullopt;
}

struct DeckPlace {
  std::optional<fs::path> folder;
  bool loaded = false;
  std::shared_ptr<BroadcastChannel> tx;
};

DeckPlace copy_deck_place(ServerState& state) {
  return state.with_session([](SessionState& session) {
    DeckPlace place;
    if (!session.file_path) {
      return place;
    }
    place.loaded = true;
    place.folder = deck_folder(*session.file_path);
    place.tx = session.tx;
    return place;
  });
}

}  // namespace

bool is_valid_slot_name(std::string_view slot) {
  if (slot.empty() || slot.size() > SLOT_NAME_MAX) {
    return false;
  }
  return std::all_of(slot.begin(), slot.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

bool content_matches_extension(std::string_view bytes, std::string_view extension) {
  if (extension == "png") {
    return bytes.starts_with("\x89PNG");
  }
  if (extension == "jpg" || extension == "jpeg") {
    return bytes.starts_with("\xFF\xD8\xFF");
  }
  if (extension == "gif") {
    return bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a");
  }
  if (extension == "webp") {
    return bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP";
  }
  if (extension == "svg") {
    return looks_like_svg(bytes);
  }
  return false;
}

std::string served_image_path(std::string_view stem, std::string_view extension) {
  std::string path = "/slides/";
  path += deck::ASSETS_DIR;
  path += '/';
  path += stem;
  path += '.';
  path += extension;
  return path;
}

std::map<std::string, StoredPicture> stored_pictures(const fs::path& deck_folder) {
  std::map<std::string, StoredPicture> entries;
  // An assets folder that is a link lists nothing, as uploads refuse it.
  if (auto assets = open_assets_folder(deck_folder, MissingFolder::Fail)) {
    for (const auto& name : entry_names(assets->get())) {
      if (name.starts_with('.')) {
        continue;  // never a deck file: "/slides/" would not serve it
      }
      // Links followed: a picture kept elsewhere in the deck folder is listed by its link.
      struct stat info {};
      if (::fstatat(assets->get(), name.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode)) {
        continue;
      }
      const auto [stem, extension] = split_file_name(name);
      if (!extension || !is_valid_utf8(stem) || !is_valid_utf8(*extension)) {
        continue;
      }
      if (!is_image_extension(*extension)) {
        continue;
      }
      constexpr std::int64_t NANOSECONDS = 1'000'000'000;
      entries[std::string(stem)] = {
          .path = served_image_path(stem, *extension),
          .modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * NANOSECONDS +
                      static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
    }
  }
  return entries;
}

std::string image_manifest(const fs::path& deck_folder) {
  json::Json manifest = json::Json::object();
  for (auto& [stem, picture] : stored_pictures(deck_folder)) {
    manifest[stem] = std::move(picture.path);
  }
  return json::write_compact(manifest);
}

Handler image_manifest_handler(std::shared_ptr<ServerState> state,
                               const BlockingExecutor& blocking) {
  return [state = std::move(state), blocking](RequestContext&) -> boost::asio::awaitable<Response> {
    const DeckPlace place = copy_deck_place(*state);
    if (!place.loaded) {
      co_return no_presentation_response();
    }
    if (!place.folder) {
      co_return text_response(http::status::not_found, std::string(NO_DIRECTORY));
    }
    auto list = [folder = *place.folder] { return image_manifest(folder); };
    std::string manifest = co_await run_blocking(blocking, std::move(list));
    Response response = body_response(http::status::ok, "application/json", std::move(manifest));
    response.set(http::field::cache_control, "no-store");
    co_return response;
  };
}

Handler upload_image_handler(std::shared_ptr<ServerState> state, const BlockingExecutor& blocking) {
  return [state = std::move(state),
          blocking](RequestContext& request) -> boost::asio::awaitable<Response> {
    const RequestHeader& header = request.header();
    // Slots are the presenter's to fill, from the console. A deck's own page has the server's
    // origin, so only the front-end's origin passes; a request without one comes from a program
    // of the user's own, not from a page.
    const auto origin = header.find(http::field::origin);
    if (origin != header.end() && !is_front_end_origin(origin->value())) {
      co_return text_response(http::status::forbidden, "Origin not allowed");
    }
    const auto content_type = header.find(http::field::content_type);
    const auto boundary =
        content_type == header.end() ? std::nullopt : multipart_boundary(content_type->value());
    if (!boundary) {
      co_return text_response(http::status::bad_request,
                              "Invalid `boundary` for `multipart/form-data` request");
    }

    const DeckPlace place = copy_deck_place(*state);
    if (!place.loaded) {
      co_return no_presentation_response();
    }
    if (!place.folder) {
      co_return text_response(http::status::not_found, std::string(NO_DIRECTORY));
    }

    const BodyRead body = co_await request.read_body();
    UploadForm form = read_upload_form(body.bytes, *boundary);
    if (!form.slot || !is_valid_slot_name(*form.slot)) {
      co_return text_response(http::status::bad_request, "Invalid or missing slot name");
    }
    if (!form.picture || form.picture->empty()) {
      co_return text_response(http::status::bad_request, "No file uploaded");
    }
    if (!form.extension || !is_image_extension(*form.extension)) {
      co_return text_response(http::status::bad_request, "Unsupported file type");
    }
    if (!content_matches_extension(*form.picture, *form.extension)) {
      co_return text_response(http::status::bad_request, "File content does not match extension");
    }

    const std::string slot = *form.slot;
    const std::string extension = *form.extension;
    auto store = [folder = *place.folder, slot, extension, picture = std::move(*form.picture)] {
      return store_picture(folder, slot, extension, picture);
    };
    // Waited for here, on the connection's own executor: a queued upload holds no thread of the
    // blocking pool, which keeps serving deck files meanwhile.
    AsyncLock::Guard file_steps = co_await state->upload_lock().lock();
    std::optional<std::string> failure = co_await run_blocking(blocking, std::move(store));
    file_steps = AsyncLock::Guard();
    if (failure) {
      co_return text_response(http::status::internal_server_error, std::move(*failure));
    }

    const std::string path = served_image_path(slot, extension);
    json::Json update = json::Json::object();
    update["path"] = path;
    update["slot"] = slot;
    update["type"] = "image_updated";
    if (place.tx) {
      place.tx->send(json::write_compact(update));
    }

    json::Json answer = json::Json::object();
    answer["path"] = path;
    co_return body_response(http::status::ok, "application/json", json::write_compact(answer));
  };
}

}  // namespace tessavaron::server
