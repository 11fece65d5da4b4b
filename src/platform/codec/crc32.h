#pragma once

#include <cstdint>
#include <span>

namespace mir {

/// The CRC-32 of `bytes` as zlib computes it (polynomial 0xEDB88320 reflected, initial value and
/// final xor 0xFFFFFFFF): "123456789" gives 0xCBF43926, no bytes give 0.
[[nodiscard]] std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace mir
