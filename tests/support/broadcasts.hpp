#pragma once

#include <string>
#include <variant>
#include <vector>

#include "server/broadcast.hpp"

namespace tessavaron::testing {

// The texts waiting for `receiver`, oldest first, as far as the first lag or the end.
inline std::vector<std::string> waiting_texts(server::BroadcastReceiver& receiver) {
  std::vector<std::string> texts;
  for (;;) {
    auto next = receiver.try_receive();
    if (auto* text = std::get_if<server::SharedText>(&next)) {
      texts.push_back(**text);
    } else {
      return texts;
    }
  }
}

}  // namespace tessavaron::testing
