#pragma once

#include <string>
#include <string_view>

namespace mir {

/// `bytes` in standard base64 (A-Z a-z 0-9 + /, "=" padding to a multiple of four): "" gives "",
/// "\x00\x01\x02\xff" gives "AAEC/w==".
[[nodiscard]] std::string base64Encode(std::string_view bytes);

}  // namespace mir
