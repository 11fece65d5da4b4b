// The player record's payload decoder on its own, below the envelope's CRC check, so every
// input reaches the field parser. A payload that decodes must encode again and read back to the
// same bytes: nothing the decoder accepts may be lost or changed by a save.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "progress/player_record_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const PlayerRecordRead read = decodePlayerRecordPayload(std::span(data, size));
  if (!read.ok()) {
    FUZZ_CHECK(!read.error.empty(), "a rejected payload says why");
    return 0;
  }
  const auto encoded = encodePlayerRecordPayload(*read.record);
  const PlayerRecordRead again = decodePlayerRecordPayload(encoded);
  FUZZ_CHECK(again.ok(), "an accepted record's payload reads back");
  FUZZ_CHECK(encodePlayerRecordPayload(*again.record) == encoded,
             "an accepted record saves to the same bytes each time");
  return 0;
}
