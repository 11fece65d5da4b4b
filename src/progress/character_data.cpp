/*
 * Fills a heroine's data in two stages: load reads the authored JSON, and updateData replaces the
 * balance values from the live record, leaving name, id and picture alone.
 */
#include "progress/character_data.h"

#include "progress/authored_json.h"
#include "progress/save_data.h"

void characterData::updateData() {
  if (!saveData::Instance || !saveData::Instance->mData.characterInfos) return;
  for (const characterInfo& row : *saveData::Instance->mData.characterInfos) {
    // A row without an id never equals the asset's id, so it is skipped.
    if (row.characterId != characterId) continue;
    price = row.price;
    damage = row.damage;
    health = row.health;
  }
}

std::shared_ptr<characterData> characterData::load(const std::filesystem::path& file,
                                                   std::string& error) {
  nlohmann::json json;
  auto asset = std::make_shared<characterData>();
  // The chain stops at the first failure, so `error` describes that one and the partly filled
  // asset is dropped. A price of 5.0 fails as not whole, while health accepts 5 or 5.0.
  const bool ok = authored::readObject(file, json, error) &&
                  authored::member(json, "showenName", asset->showenName, file, error) &&
                  authored::member(json, "characterId", asset->characterId, file, error) &&
                  authored::member(json, "price", asset->price, file, error) &&
                  authored::member(json, "damage", asset->damage, file, error) &&
                  authored::member(json, "health", asset->health, file, error) &&
                  authored::member(json, "characterPhoto", asset->characterPhoto, file, error);
  return ok ? asset : nullptr;
}
