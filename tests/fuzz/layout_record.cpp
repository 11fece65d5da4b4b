// The layout record reader (data/levels/level_NN.json and any file the level tools are given).
// A record that reads must write out and read back to the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "level/layout_record_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  level::LayoutFile file;
  std::string error;
  if (!level::parseLayoutRecord(text, file, error)) {
    FUZZ_CHECK(!error.empty(), "a rejected record says why");
    return 0;
  }
  const std::string written = level::formatLayoutRecord(*file.record, file.levelNumber, file.seed);
  level::LayoutFile again;
  FUZZ_CHECK(level::parseLayoutRecord(written, again, error), "a written record reads back");
  FUZZ_CHECK(level::formatLayoutRecord(*again.record, again.levelNumber, again.seed) == written,
             "a record reads back to the same text");
  return 0;
}
