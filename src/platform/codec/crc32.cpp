#include "platform/codec/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace mir {

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  // zlib takes the length as uInt, so very large inputs go in chunks.
  constexpr std::size_t kChunk = std::numeric_limits<uInt>::max();
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kChunk);
    crc = ::crc32(crc, bytes.data(), static_cast<uInt>(n));
    bytes = bytes.subspan(n);
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace mir
