#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mir {

/// Names a kind of enveloped document: which tag and version a reader expects.
struct CborEnvelopeFormat {
  std::string_view tag;       ///< Text naming the kind of document, e.g. the record's name.
  std::uint32_t version = 0;  ///< Layout version of the payload.
};

/// What reading an envelope gives: the payload, or an error message saying why there is none.
struct CborEnvelopeRead {
  std::optional<std::vector<std::uint8_t>> payload;  ///< Set when the envelope was accepted.
  std::string error;                                 ///< Empty when the envelope was accepted.

  /// True when the envelope was accepted and `payload` holds its bytes.
  [[nodiscard]] bool ok() const noexcept { return payload.has_value(); }
};

/// Wraps `payload` in a self-delimiting CBOR (RFC 8949) item: a definite-length array of four,
/// [text tag, unsigned version, unsigned CRC-32 of the payload, payload as a byte string],
/// each in its shortest encoding. The same input always gives the same bytes.
[[nodiscard]] std::vector<std::uint8_t> encodeCborEnvelope(const CborEnvelopeFormat& format,
                                                           std::span<const std::uint8_t> payload);

/// Reads one envelope from the front of `bytes`; anything after the item is ignored. Accepts
/// it only when it is a definite-length array of the four items above, the tag and version
/// equal `format`'s, the payload is at most `maxPayloadBytes` long and its CRC-32 matches.
/// Never throws; nested or unexpected items are rejected before they are read, and memory use
/// is bounded by the size of `bytes`.
[[nodiscard]] CborEnvelopeRead decodeCborEnvelope(std::span<const std::uint8_t> bytes,
                                                  const CborEnvelopeFormat& format,
                                                  std::size_t maxPayloadBytes);

}  // namespace mir
