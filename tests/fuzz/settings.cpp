// The readers of the settings files: the achievement identifiers and the store page's address,
// read from a content folder of the run's own.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>

#include "flow/store_page.h"
#include "fuzz_check.h"
#include "progress/vantry_ids.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::filesystem::create_directories(scratchFolder() / "settings");
  setenv("MIRENDAL_CONTENT_DIR", scratchFolder().c_str(), 1);
  // The store page says on stderr why it has no address; once per input would drown the run.
  std::cerr.rdbuf(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto ids = scratchFolder() / "settings" / "vantry_ids.json";
  static const auto store = scratchFolder() / "settings" / "store.json";
  writeScratch(ids, data, size);
  writeScratch(store, data, size);
  VantryIds read;
  std::string error;
  if (!VantryIds::load(ids, read, error)) FUZZ_CHECK(!error.empty(), "a rejected file says why");
  for (const auto& f : VantryIds::fields()) FUZZ_CHECK(!(read.*f.member).empty(), "no empty id");
  (void)StorePage::addressSetting();
  return 0;
}
