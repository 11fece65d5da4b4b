#pragma once
// A small world for the progression tests: an engine with its own data folder, the persistence
// manager and the game manager, and fakes of the classes they call that write every call into
// one journal.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "flow/level_manager.h"
#include "loading/level_selector.h"
#include "menus/ui_handler.h"
#include "platform/engine/engine.h"
#include "progress/game_manager.h"
#include "progress/player_record_codec.h"
#include "progress/player_record_text.h"
#include "progress/save_data.h"
#include "progress/vantry_ids.h"
#include "services/ads/show_ads.h"
#include "services/analytics/data_analysis.h"
#include "services/game_services/g_services.h"
#include "support/game_instances.h"

namespace progress_test {

using Journal = std::shared_ptr<std::vector<std::string>>;

class FakeUi : public uiHandler {
  MIR_COMPONENT(FakeUi)
 public:
  explicit FakeUi(Journal j = {}) : journal(std::move(j)) {}
  void onCreate() override { Instance = this; }
  // Only what the game manager and the saves call is noted, not the controller's own start.
  void onStart() override {}
  void refreshUI() override { note("ui.refreshUI"); }
  void updateCoins() override { note("ui.updateCoins"); }
  void UpdateKeys() override { note("ui.UpdateKeys"); }
  void updateAdsStauts() override { note("ui.updateAdsStauts"); }
  void close_grass_lock() override { note("ui.close_grass_lock"); }
  void closeadFailed() override { note("ui.closeadFailed"); }
  void disableDoubleCoinsButton() override { note("ui.disableDoubleCoinsButton"); }
  Journal journal;

 private:
  void note(const std::string& call) { journal->push_back(call); }
};

class FakeAnalytics : public dataAnalysis {
  MIR_COMPONENT(FakeAnalytics)
 public:
  explicit FakeAnalytics(Journal j = {}) : journal(std::move(j)) {}
  void onCreate() override { instance = this; }
  void setMapUnlocked(const std::string& a) override { note("setMapUnlocked(" + a + ")"); }
  void setCharacterUnlocked(const std::string& a) override {
    note("setCharacterUnlocked(" + a + ")");
  }
  void setWeaponUnlocked(const std::string& a) override { note("setWeaponUnlocked(" + a + ")"); }
  void set_UnlockAchievementEent(const std::string& a) override {
    note("set_UnlockAchievementEent(" + a + ")");
  }
  void setRewardAdFinished() override { note("setRewardAdFinished"); }
  void setRewardAdClosed() override { note("setRewardAdClosed"); }
  void setRewardAdForRevive(const std::string& a) override {
    note("setRewardAdForRevive(" + a + ")");
  }
  void setRewardAdForDoubleCoins(const std::string& a) override {
    note("setRewardAdForDoubleCoins(" + a + ")");
  }
  Journal journal;

 private:
  void note(const std::string& call) { journal->push_back("analytics." + call); }
};

/// Game services that record achievement requests and cloud writes. With `confirm` set, an
/// unlock request is confirmed at once (as a signed-in account would).
class FakeGServices : public gServices {
  MIR_COMPONENT(FakeGServices)
 public:
  explicit FakeGServices(Journal j = {}) : journal(std::move(j)) {}
  void onCreate() override { Instance = this; }
  void unlockAchievement(const std::string& aID) override {
    journal->push_back("gs.unlockAchievement(" + aID + ")");
    if (confirm && GameManager::Instance) GameManager::Instance->saveAchievementLockLocaly(aID);
  }
  void writeData() override {
    if (noteWrites) journal->push_back("gs.writeData");
    if (saveData::Instance) cloudWrites.push_back(saveData::Instance->getLocalSavedData());
  }
  Journal journal;
  bool confirm = false;
  /// Whether cloud writes go into the journal (the game manager's tests leave them out).
  bool noteWrites = true;
  std::vector<std::vector<std::uint8_t>> cloudWrites;
};

class FakeShowAds : public showAds {
  MIR_COMPONENT(FakeShowAds)
 public:
  explicit FakeShowAds(Journal j = {}) : journal(std::move(j)) {}
  void onCreate() override { Instance = this; }
  void RequestRewardBasedVideo() override { journal->push_back("ads.RequestRewardBasedVideo"); }
  Journal journal;
};

class FakeLevelManager : public LevelManager {
  MIR_COMPONENT(FakeLevelManager)
 public:
  explicit FakeLevelManager(Journal j = {}) : journal(std::move(j)) {}
  void onCreate() override { Instance = this; }
  void RevieveWithVideo() override { journal->push_back("level.RevieveWithVideo"); }
  Journal journal;
};

/// The id of an achievement by its constant's name.
inline std::string ach(std::string_view name) {
  for (const auto& f : VantryIds::fields())
    if (f.name == name) return VantryIds::values().*f.member;
  ADD_FAILURE() << "no achievement constant " << name;
  return {};
}

inline std::string unlockRequest(std::string_view name) {
  return "gs.unlockAchievement(" + ach(name) + ")";
}

/// Test printing of records: their JSON text, so failures show which field differs.
inline std::string show(const PlayerData& r) {
  return playerRecordJson(r);
}

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetInstances();
    folder = test::makeTempFolder("mirendal-progress");
    engine = test::makeQuietEngine(folder);
  }

  void TearDown() override {
    engine.reset();
    resetInstances();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  static void resetInstances() { test::resetGameInstances(); }

  /// A new persistence manager on its own object (its creation loads the save file).
  saveData& createSaveData() { return engine->createObject("Persistence").add<saveData>(); }
  GameManager& createGameManager() { return engine->createObject("Game").add<GameManager>(); }
  template <class Fake>
  Fake& install() {
    return engine->createObject(typeid(Fake).name()).add<Fake>(journal);
  }

  /// Writes `record` as the save file.
  void writeSaveFile(const PlayerData& record) const {
    const auto bytes = encodePlayerRecord(record);
    writeBytes(saveFile(), bytes);
  }
  static void writeBytes(const std::filesystem::path& file,
                         const std::vector<std::uint8_t>& bytes) {
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
    std::vector<std::uint8_t> bytes;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return bytes;
  }
  /// The record in the save file (fails the test when it does not decode).
  PlayerData savedRecord() const {
    PlayerRecordRead read = decodePlayerRecord(readBytes(saveFile()));
    EXPECT_TRUE(read.ok()) << read.error;
    return read.record.value_or(PlayerData{});
  }
  std::filesystem::path saveFile() const { return folder / "playerData.data"; }
  std::size_t logged(std::string_view line) const { return engine->log().count(line); }

  std::filesystem::path folder;
  std::unique_ptr<mir::Engine> engine;
  Journal journal = std::make_shared<std::vector<std::string>>();
};

}  // namespace progress_test
