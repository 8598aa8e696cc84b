#pragma once

// The marker that the first-run onboarding was closed: "onboarding.done" in the data folder.

#include "lib/result.hpp"

namespace tessavaron::slides {

// Whether the marker exists; false when there is no home folder. Never fails.
bool get_onboarding_complete();
Status set_onboarding_complete();

}  // namespace tessavaron::slides
