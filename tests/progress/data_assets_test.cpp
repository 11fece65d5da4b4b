// The heroine and weapon data assets, their authored files, and the achievement identifier
// settings.

#include <fstream>
#include <set>

#include "platform/engine/files.h"
#include "progress/character_data.h"
#include "progress/default_catalogue.h"
#include "progress/weapon_data.h"
#include "progress_fixture.h"

namespace progress_test {
namespace {

// Checks the weapon and heroine assets against the two things they must agree with: the rows of
// the live record, which an asset copies when updateData is called, and the first-start catalogue,
// which the authored files must match. A load that fails gives a null asset and fills the error
// string, so the tests stop there and print it. The last test loads the achievement identifiers
// and counts the distinct ones.
TEST_F(ProgressTest, AssetsRefreshFromTheirRowsAndKeepValuesWithoutOne) {
  saveData& save = createSaveData();
  std::string error;
  auto axe = weaponData::load(mir::contentFolder() / "weapons" / "w3x.json", error);
  auto isis = characterData::load(mir::contentFolder() / "characters" / "isisy.json", error);
  ASSERT_TRUE(axe && isis) << error;

  // A remote price change reaches the asset with its next refresh only.
  for (auto& row : *save.mData.weaponsInfos)
    if (row.weaponId == "w3x") row.price = 300;
  // The row already says 300, but the asset holds its own copy of the 320 from w3x.json until it
  // is refreshed.
  EXPECT_EQ(axe->getWeaponPrice(), 320);
  axe->updateData();
  EXPECT_EQ(axe->getWeaponPrice(), 300);

  // With several matching rows the last wins; name, id and trigger are never touched.
  save.mData.weaponsInfos->push_back({"w3x", "Other", "weapon99", 12, 7.5f, 4, false});
  save.mData.characterInfos->push_back({"isisy", "Other", 5, 1.5f, 42.0f, false});
  axe->updateData();
  isis->updateData();
  EXPECT_EQ(axe->getWeaponPrice(), 12);
  EXPECT_EQ(axe->getWeaponDamage(), 7.5f);
  EXPECT_EQ(axe->getAdsNumber(), 4);
  // The appended row carries "Other" and "weapon99", so a refresh that copied names or triggers
  // would show up here.
  EXPECT_EQ(axe->getWeaponShowenName(), "Mounto Axe");
  EXPECT_EQ(axe->getAnimatorTriggerName(), "weapon7");
  EXPECT_EQ(isis->getCharactePrice(), 5);
  EXPECT_EQ(isis->getCharacteDamage(), 1.5f);
  EXPECT_EQ(isis->getHealth(), 42.0f);
  EXPECT_EQ(isis->getCharacteShowenName(), "Mother of Pharaohs");

  // An id that is not in the record keeps the asset's own values.
  axe->setWeaponId("w7x");
  isis->setCharacterId("isisq");
  // 370 differs from the 42 read last, so a refresh that still found the old row would be noticed.
  isis->setCharacteHealth(370);
  axe->updateData();
  isis->updateData();
  // The price stays at the 12 of the previous refresh; a miss does not go back to the file's 320.
  EXPECT_EQ(axe->getWeaponPrice(), 12);
  EXPECT_EQ(isis->getHealth(), 370.0f);
}

TEST(DataAssetFiles, OneAssetPerCatalogueEntryMatchingItsRow) {
  const PlayerData catalogue = firstStartRecord();
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(mir::contentFolder() / "weapons")) {
    ++files;
    SCOPED_TRACE(entry.path().string());
    std::string error;
    const auto asset = weaponData::load(entry.path(), error);
    ASSERT_TRUE(asset) << error;
    // The file name must be the id. File names in a folder are distinct, so the ids are too, and
    // the count after the loop then proves that no catalogue row lacks a file.
    EXPECT_EQ(entry.path().stem(), asset->getWeaponId());
    const weaponInfo* row = nullptr;
    for (const auto& w : *catalogue.weaponsInfos)
      if (w.weaponId == asset->getWeaponId()) row = &w;
    // Stops the test here, because the lines below read through the pointer.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(asset->getWeaponShowenName(), row->showenName);
    EXPECT_EQ(asset->getAnimatorTriggerName(), row->animatorTriggerName);
    EXPECT_EQ(asset->getWeaponPrice(), row->price);
    EXPECT_EQ(asset->getWeaponDamage(), row->damage);
    EXPECT_EQ(asset->getAdsNumber(), row->adsNumber);
    EXPECT_FALSE(asset->getWeaponPhoto().empty());
  }
  EXPECT_EQ(files, catalogue.weaponsInfos->size());

  files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(mir::contentFolder() / "characters")) {
    ++files;
    SCOPED_TRACE(entry.path().string());
    std::string error;
    const auto asset = characterData::load(entry.path(), error);
    ASSERT_TRUE(asset) << error;
    EXPECT_EQ(entry.path().stem(), asset->getcharacterId());
    const characterInfo* row = nullptr;
    for (const auto& c : *catalogue.characterInfos)
      if (c.characterId == asset->getcharacterId()) row = &c;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(asset->getCharacteShowenName(), row->showenName);
    EXPECT_EQ(asset->getCharactePrice(), row->price);
    EXPECT_EQ(asset->getHealth(), row->health);
    EXPECT_EQ(asset->getCharacteDamage(), row->damage);
    EXPECT_FALSE(asset->getCharacterPhoto().empty());
  }
  EXPECT_EQ(files, catalogue.characterInfos->size());
}

TEST(DataAssetFiles, BrokenAssetNamesTheFileAndTheField) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "mirendal-broken-weapon.json";
  // The trigger name is absent and the price is text; the message must name the absent field. The
  // temporary stream closes at the end of this statement, so the text is on disk before the load.
  std::ofstream(file) << R"({"showenName": "Dagger", "weaponId": "w1x", "price": "cheap"})";
  std::string error;
  EXPECT_EQ(weaponData::load(file, error), nullptr);
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  EXPECT_NE(error.find("animatorTriggerName"), std::string::npos) << error;
  std::filesystem::remove(file);
}

TEST(VantryIdsSettings, FifteenDistinctIdentifiersAreConfigured) {
  VantryIds ids;
  std::string error;
  ASSERT_TRUE(VantryIds::load(VantryIds::settingsFile(), ids, error)) << error;
  // A set drops repeats, so two fields sharing an identifier would bring the count below 15.
  std::set<std::string> distinct;
  for (const auto& f : VantryIds::fields()) distinct.insert(ids.*f.member);
  EXPECT_EQ(distinct.size(), 15u);
  EXPECT_EQ(VantryIds::values().achievement_king_of_egypt, ids.achievement_king_of_egypt);
}

}  // namespace
}  // namespace progress_test
