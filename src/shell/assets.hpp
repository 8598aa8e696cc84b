#pragma once

// Looking up and unpacking the embedded front-end files for the app's URI scheme. No GTK here.

#include <span>
#include <string>
#include <string_view>

#include "lib/result.hpp"
#include "shell/asset_table.hpp"

namespace tessavaron::shell {

struct Asset {
  std::string path;  // the key that matched
  std::string content_type;
  std::string bytes;
};

// The MIME type for a file name by its extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

// The asset for a request path ("/", "/assets/x.js?v=1", "/present"): the query and fragment are
// dropped and the path percent-decoded; "/" and paths of the front-end's own routes (no file
// extension) give the entry page. Fails with "not found" for anything else.
Result<Asset> load_asset(std::span<const EmbeddedAsset> table, std::string_view request_path);

}  // namespace tessavaron::shell
