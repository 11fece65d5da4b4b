// The whole save-file encoding: the CBOR envelope (tag, version, CRC-32, payload) and the
// record inside it, then the text and JSON forms the save tools print. Random bytes almost never
// pass the CRC, so the seeds are real saves and the payload target covers the field parser.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "progress/player_record_codec.h"
#include "progress/player_record_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span bytes(data, size);
  const auto envelope =
      mir::decodeCborEnvelope(bytes, kPlayerRecordFormat, kPlayerRecordMaxPayload);
  const PlayerRecordRead read = decodePlayerRecord(bytes);
  if (!read.ok()) {
    FUZZ_CHECK(!read.error.empty(), "a rejected record says why");
    return 0;
  }
  FUZZ_CHECK(envelope.ok(), "a record that decodes has a valid envelope");
  const auto saved = encodePlayerRecord(*read.record);
  const PlayerRecordRead again = decodePlayerRecord(saved);
  FUZZ_CHECK(again.ok(), "an accepted record's save reads back");
  FUZZ_CHECK(encodePlayerRecord(*again.record) == saved,
             "an accepted record saves to the same bytes each time");
  (void)playerRecordJson(*read.record);
  (void)playerRecordText(*read.record);
  return 0;
}
