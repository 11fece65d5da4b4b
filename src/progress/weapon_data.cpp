/*
 * Fills a weapon asset in two stages: `load` builds it from an authored JSON file, and
 * `updateData` later overwrites its balance values from the live player record.
 */
#include "progress/weapon_data.h"

#include "progress/authored_json.h"
#include "progress/save_data.h"

void weaponData::updateData() {
  if (!saveData::Instance || !saveData::Instance->mData.weaponsInfos) return;
  for (const weaponInfo& row : *saveData::Instance->mData.weaponsInfos) {
    // A row whose id is absent never equals the asset's id, not even an empty one, so it is
    // skipped.
    if (row.weaponId != weaponId) continue;
    price = row.price;
    damage = row.damage;
    adsNumber = row.adsNumber;
  }
}

std::shared_ptr<weaponData> weaponData::load(const std::filesystem::path& file,
                                             std::string& error) {
  nlohmann::json json;
  auto asset = std::make_shared<weaponData>();
  // The chain stops at the first failed read, and the half-filled asset is then dropped.
  const bool ok =
      authored::readObject(file, json, error) &&
      authored::member(json, "showenName", asset->showenName, file, error) &&
      authored::member(json, "weaponId", asset->weaponId, file, error) &&
      authored::member(json, "animatorTriggerName", asset->animatorTriggerName, file, error) &&
      authored::member(json, "price", asset->price, file, error) &&
      authored::member(json, "damage", asset->damage, file, error) &&
      authored::member(json, "adsNumber", asset->adsNumber, file, error) &&
      authored::member(json, "weaponPhoto", asset->weaponPhoto, file, error);
  return ok ? asset : nullptr;
}
