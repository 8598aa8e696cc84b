#pragma once

// A reader of multipart/form-data bodies held whole in memory. Fields come out in order; reading
// stops at the closing delimiter, at markup it cannot read, or where the bytes run out. A field
// whose content is cut off by that end is still reported, without its data.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessavaron::server {

struct MultipartField {
  std::optional<std::string> name;       // the content disposition's "name"
  std::optional<std::string> file_name;  // its "filename"
  std::optional<std::string> data;       // none when the content could not be read to its end
};

// The boundary of a "multipart/form-data" Content-Type (type compared without case, boundary
// quoted or not); none for any other type or a missing or empty boundary.
std::optional<std::string> multipart_boundary(std::string_view content_type);

std::vector<MultipartField> read_multipart_fields(std::string_view body, std::string_view boundary);

}  // namespace tessavaron::server
