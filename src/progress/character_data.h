#pragma once
// The data asset of a heroine.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/data_asset.h"

/// A heroine's authored data (id, display name, picture) with a copy of her balance values
/// from the player record, refreshed by `updateData`. Shared by everything that shows or plays
/// the heroine; never saved.
class characterData : public mir::DataAsset {
 public:
  /// Copies price, damage and health from every heroine row of the live record with this
  /// asset's id (the last match wins); without a match the values stay as they were.
  void updateData();

  [[nodiscard]] int getCharactePrice() const noexcept { return price; }
  [[nodiscard]] float getCharacteDamage() const noexcept { return damage; }
  [[nodiscard]] float getHealth() const noexcept { return health; }
  [[nodiscard]] const std::string& getCharacteShowenName() const noexcept { return showenName; }
  [[nodiscard]] const std::string& getcharacterId() const noexcept { return characterId; }
  /// The name of the heroine's picture in the content (drawing resolves it).
  [[nodiscard]] const std::string& getCharacterPhoto() const noexcept { return characterPhoto; }

  void setCharacterPrice(int nprice) noexcept { price = nprice; }
  void setCharacteDamage(int ndamage) noexcept { damage = static_cast<float>(ndamage); }
  void setCharacteHealth(int nhealth) noexcept { health = static_cast<float>(nhealth); }
  void setCharacteShowenName(std::string nName) { showenName = std::move(nName); }
  void setCharacterId(std::string nName) { characterId = std::move(nName); }

  /// Reads an authored asset: a JSON object with "showenName", "characterId", "price",
  /// "damage", "health" and "characterPhoto". Null with `error` (naming the file) on failure.
  static std::shared_ptr<characterData> load(const std::filesystem::path& file, std::string& error);

 private:
  std::string showenName;
  std::string characterId;
  int price = 0;
  float damage = 0.0f;
  float health = 0.0f;
  std::string characterPhoto;
};
