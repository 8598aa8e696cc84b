/*
 * Replaces readdir and readdir64 for the whole process. Each call first checks, under one mutex,
 * whether the listing's folder (found through /proc/self/fd) equals the canonical folder that a
 * live FailedFolderRead armed. If it does, the call counts the failure and returns null with errno
 * set to EIO; otherwise it forwards to the next definition, found with dlsym(RTLD_NEXT). The
 * constructor arms and resets the count, and the destructor disarms.
 */
#include "failed_read/failed_folder_read.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>

namespace tessavaron::testing {
namespace {

struct Armed {
  std::mutex mutex;
  std::optional<std::string> folder;  // canonical; none while no test asks for a failure
  int failed_reads = 0;
};

Armed& armed() {
  static Armed state;
  return state;
}

// The folder a listing reads, from its descriptor.
std::string listed_folder(DIR* listing) {
  std::array<char, 4096> target{};
  const std::string link = "/proc/self/fd/" + std::to_string(::dirfd(listing));
  // An unreadable link gives an empty string, which never matches a canonical folder, so that read
  // goes through.
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
  return length > 0 ? std::string(target.data(), static_cast<std::size_t>(length)) : "";
}

bool fails(DIR* listing) {
  Armed& state = armed();
  const std::scoped_lock lock(state.mutex);
  if (!state.folder || listed_folder(listing) != *state.folder) {
    return false;
  }
  ++state.failed_reads;
  return true;
}

template <class Entry>
Entry* read_through(const char* symbol, DIR* listing) {
  if (fails(listing)) {
    errno = EIO;
    return nullptr;
  }
  using Read = Entry* (*)(DIR*);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym answers untyped.
  static const auto real = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, symbol));
  return real(listing);
}

}  // namespace

FailedFolderRead::FailedFolderRead(const std::filesystem::path& folder) {
  Armed& state = armed();
  const std::scoped_lock lock(state.mutex);
  // Canonical because the /proc link names the resolved path, so a relative or symlinked folder
  // would never match.
  state.folder = std::filesystem::canonical(folder).string();
  state.failed_reads = 0;
}

FailedFolderRead::~FailedFolderRead() {
  Armed& state = armed();
  const std::scoped_lock lock(state.mutex);
  // The count is kept, so failed_reads still answers after disarming.
  state.folder.reset();
}

int FailedFolderRead::failed_reads() {
  Armed& state = armed();
  const std::scoped_lock lock(state.mutex);
  return state.failed_reads;
}

}  // namespace tessavaron::testing

// The C library's entry points, which the program's own listing and libstdc++'s
// directory_iterator both call.
extern "C" dirent* readdir(DIR* listing) {
  return tessavaron::testing::read_through<dirent>("readdir", listing);
}
extern "C" dirent64* readdir64(DIR* listing) {
  return tessavaron::testing::read_through<dirent64>("readdir64", listing);
}
