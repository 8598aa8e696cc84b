/*
 * Keeps the onboarding state as the mere existence of an empty marker file in the config folder;
 * reading never fails, and writing creates the folder first.
 */
#include "slides/onboarding.hpp"

#include "lib/data_dir.hpp"
#include "lib/file_io.hpp"
#include "slides/path_text.hpp"

namespace tessavaron::slides {

bool get_onboarding_complete() {
  auto dir = config_dir();
  // A failure of config_dir reads as not complete.
  return dir && path_exists(*dir / "onboarding.done");
}

Status set_onboarding_complete() {
  auto dir = TRY(config_dir());
  std::error_code error;
  // create_directories reports no error when the folder already exists, so a repeated call still
  // works.
  std::filesystem::create_directories(dir, error);
  if (error) {
    return fail("Failed to create directory: " + system_error_text(error.value()));
  }
  auto written = write_file_atomic(dir / "onboarding.done", "");
  if (!written) {
    return fail("Failed to write: " + written.error());
  }
  return {};
}

}  // namespace tessavaron::slides
