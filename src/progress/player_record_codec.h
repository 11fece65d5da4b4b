#pragma once
// The save-file encoding of the player record.
//
// A record is one CBOR (RFC 8949) envelope: an array of four items, the text
// "mirendal-player-record", the format version 1, the CRC-32 of the payload bytes and the
// payload as a byte string. The payload is a CBOR map of the record's fields in declared order,
// keyed by their names; rows are maps keyed by their field names (declared order); lists are
// arrays; the body-part map is a map in insertion order; absent text, lists and maps are null.
// Integers are CBOR integers, floats are CBOR floats (single precision when exact, which every
// float is), flags are CBOR booleans.
//
// Decoding reads one envelope from the front and ignores any bytes after it. It accepts only
// the exact layout: every field present once, in declared order, of its type, integers within
// 32 bits, floats exactly representable as 32-bit floats, texts of at most 64 KiB, lists and the
// map of at most 4,096 entries, body-part keys unique. It never throws, and input is rejected
// as soon as it stops fitting, so nesting and sizes of hostile input are never followed.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/codec/cbor_envelope.h"
#include "progress/player_data.h"

/// Tag and version of the player record's envelope.
inline constexpr mir::CborEnvelopeFormat kPlayerRecordFormat{"mirendal-player-record", 1};
/// Longest text accepted in a record (bytes).
inline constexpr std::size_t kPlayerRecordMaxText = 64 * 1024;
/// Most rows accepted in one list, and most entries in the body-part map.
inline constexpr std::size_t kPlayerRecordMaxRows = 4096;
/// Largest payload accepted in an envelope (bytes).
inline constexpr std::size_t kPlayerRecordMaxPayload = 16 * 1024 * 1024;

/// What decoding gives: the record, or why there is none.
struct PlayerRecordRead {
  std::optional<PlayerData> record;  ///< Set when the bytes held a valid record.
  std::string error;                 ///< Empty on success.

  [[nodiscard]] bool ok() const noexcept { return record.has_value(); }
};

/// The envelope of `record` (what the save file and the cloud saved game hold).
[[nodiscard]] std::vector<std::uint8_t> encodePlayerRecord(const PlayerData& record);
/// Reads one envelope from the front of `bytes` and decodes its record.
[[nodiscard]] PlayerRecordRead decodePlayerRecord(std::span<const std::uint8_t> bytes);

/// The record as an ordered JSON document: the map of its fields in declared order, rows as
/// maps, lists as arrays, the body parts as a map in insertion order, absent values as null,
/// floats widened to double. The payload is this document's CBOR as nlohmann writes it.
[[nodiscard]] nlohmann::ordered_json playerRecordDocument(const PlayerData& record);

/// The payload alone: the CBOR map of the record's fields (the same bytes as
/// `nlohmann::ordered_json::to_cbor(playerRecordDocument(record))`, written directly).
[[nodiscard]] std::vector<std::uint8_t> encodePlayerRecordPayload(const PlayerData& record);
/// Decodes a payload that must be exactly one record map (no bytes after it).
[[nodiscard]] PlayerRecordRead decodePlayerRecordPayload(std::span<const std::uint8_t> payload);
