// The readers of the authored data assets: the enemies' and heroines' tables, the heroines'
// and the weapons' data files. Each input is offered to every reader; a reader either returns an
// asset or says why not.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "play/damage_value.h"
#include "play/health.h"
#include "progress/character_data.h"
#include "progress/weapon_data.h"
#include "scratch_file.h"

namespace {

template <class Asset>
void offer(const std::filesystem::path& file) {
  std::string error;
  const auto asset = Asset::load(file, error);
  FUZZ_CHECK(asset != nullptr || !error.empty(), "a rejected file says why");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto file = scratchFolder() / "asset.json";
  writeScratch(file, data, size);
  offer<Health>(file);
  offer<DamageValue>(file);
  offer<characterData>(file);
  offer<weaponData>(file);
  return 0;
}
