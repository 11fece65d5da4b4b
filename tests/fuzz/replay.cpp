// The replay reader (`mirendal play --play-demo FILE`, and the replays attached to problem
// reports). A replay that reads must write out and read back to the same replay.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/backend/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  mir::Replay replay;
  std::string error;
  if (!mir::decodeReplay(text, replay, error)) {
    FUZZ_CHECK(!error.empty(), "a rejected replay says why");
    return 0;
  }
  const std::string written = mir::encodeReplay(replay);
  mir::Replay again;
  FUZZ_CHECK(mir::decodeReplay(written, again, error), "a written replay reads back");
  FUZZ_CHECK(mir::encodeReplay(again) == written, "a replay reads back to the same text");
  return 0;
}
