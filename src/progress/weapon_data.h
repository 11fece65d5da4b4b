#pragma once
// The data asset of a weapon.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/data_asset.h"

/// A weapon's authored data (id, display name, animation parameter, picture) with a copy of its
/// balance values from the player record, refreshed by `updateData`. Shared; never saved.
class weaponData : public mir::DataAsset {
 public:
  /// Copies price, damage and adsNumber from every weapon row of the live record with this
  /// asset's id (the last match wins); without a match the values stay as they were.
  void updateData();

  [[nodiscard]] int getWeaponPrice() const noexcept { return price; }
  [[nodiscard]] float getWeaponDamage() const noexcept { return damage; }
  [[nodiscard]] const std::string& getWeaponShowenName() const noexcept { return showenName; }
  [[nodiscard]] const std::string& getWeaponId() const noexcept { return weaponId; }
  [[nodiscard]] const std::string& getAnimatorTriggerName() const noexcept {
    return animatorTriggerName;
  }
  [[nodiscard]] int getAdsNumber() const noexcept { return adsNumber; }
  /// The name of the weapon's picture in the content (drawing resolves it).
  [[nodiscard]] const std::string& getWeaponPhoto() const noexcept { return weaponPhoto; }

  void setWeaponPrice(int nprice) noexcept { price = nprice; }
  void setWeaponDamage(int ndamage) noexcept { damage = static_cast<float>(ndamage); }
  void setWeaponShowenName(std::string nName) { showenName = std::move(nName); }
  void setWeaponId(std::string nName) { weaponId = std::move(nName); }
  void setAnimatorTriggerName(std::string nName) { animatorTriggerName = std::move(nName); }
  void setAdsNumber(int number) noexcept { adsNumber = number; }

  /// Reads an authored asset: a JSON object with "showenName", "weaponId",
  /// "animatorTriggerName", "price", "damage", "adsNumber" and "weaponPhoto". Null with `error`
  /// (naming the file) on failure.
  static std::shared_ptr<weaponData> load(const std::filesystem::path& file, std::string& error);

 private:
  std::string showenName;
  std::string weaponId;
  std::string animatorTriggerName;
  int price = 0;
  float damage = 0.0f;
  int adsNumber = 0;
  std::string weaponPhoto;
};
