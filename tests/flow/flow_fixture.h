#pragma once
// A small world for the level-flow tests: an engine with its own data folder, the persistence
// manager (default record), the game manager, the scene loader, analytics and screen-controller
// fakes that write their calls into one journal, a store page that records what it opens, and
// a level manager wired to hidden panels and labels the way the level scene wires it. The
// scenes "Levels", "Maps" and "UI" are registered empty, so loads can be followed by name.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "flow/level_manager.h"
#include "flow/store_page.h"
#include "flow/timer_end_game.h"
#include "loading/level_selector.h"
#include "menus/ui_handler.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"
#include "platform/ui/text.h"
#include "play/player.h"
#include "progress/game_manager.h"
#include "progress/player_record_codec.h"
#include "progress/save_data.h"
#include "services/ads/show_ads.h"
#include "services/analytics/data_analysis.h"
#include "services/game_services/g_services.h"
#include "support/game_instances.h"

namespace flow_test {

using Journal = std::shared_ptr<std::vector<std::string>>;

/// Analytics that writes the level-flow events into the journal.
class JournalAnalytics : public dataAnalysis {
  MIR_COMPONENT(JournalAnalytics)
 public:
  explicit JournalAnalytics(Journal j = {}) : journal(std::move(j)) {}
  void onCreate() override { instance = this; }
  void setLevel_StartEvent(const std::string& n) override { note("Level_start " + n); }
  void setLevel_RestartEvent(const std::string& n) override { note("Level_Restart " + n); }
  void setLevel_CompletedEvent(const std::string& n, bool win) override {
    note(std::string(win ? "Level_Won " : "Level_Lost ") + n);
  }
  void setBoughtKeyForRevieve(int price, const std::string& n) override {
    note("Bought_Revive_Key " + std::to_string(price) + " " + n);
  }
  void setLifeKey_UsedEvent(const std::string& n, int amount) override {
    note("LifeKey_Used " + n + " " + std::to_string(amount));
  }
  void set_LiketheGameEvent(bool like) override {
    note(like ? "Player_Like_TheGame" : "Player_Dont_like_theGame");
  }
  void set_ratetheGameEvent(bool rate) override {
    note(rate ? "Player_Rated_TheGame" : "Player_Didnt_Rate_TheGame");
  }
  Journal journal;

 private:
  void note(const std::string& line) { journal->push_back(line); }
};

/// A screen controller that notes the advert-failed screen being closed.
class JournalUi : public uiHandler {
  MIR_COMPONENT(JournalUi)
 public:
  explicit JournalUi(Journal j = {}) : journal(std::move(j)) {}
  void onCreate() override { Instance = this; }
  void closeadFailed() override { journal->push_back("closeadFailed"); }
  Journal journal;
};

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetInstances();
    folder = test::makeTempFolder("mirendal-flow");
    engine = test::makeQuietEngine(folder);
    engine->installService(std::make_unique<StorePage>("https://store.example/mirendal",
                                                       [this](const std::string& address) {
                                                         opened.push_back(address);
                                                         return true;
                                                       }));
    for (const char* scene : {"Levels", "Maps", "UI"}) engine->registerScene(scene, {});
    save = &engine->createObject("saveData").add<saveData>();
    game = &engine->createObject("GameManager").add<GameManager>();
    engine->createObject("LevelSelector").add<LevelSelector>();
    engine->createObject("dataAnalysis").add<JournalAnalytics>(journal);
    engine->createObject("uiHandler").add<JournalUi>(journal);
    save->currentLevelNumber = 1;
  }

  void TearDown() override {
    engine.reset();
    resetInstances();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  static void resetInstances() { test::resetGameInstances(); }

  /// A level manager wired like the level scene's, on a root object "LevelScene" that holds
  /// its hidden panels and labels (removing it removes them all). `withCountdowns` puts a
  /// countdown on each revive offer, its final loss screen being the loss panel.
  LevelManager& makeManager(bool withCountdowns = true) {
    mir::Object& root = engine->createObject("LevelScene");
    const auto hidden = [&](const char* name) {
      mir::Object& o = engine->createObject(name, &root);
      o.setActive(false);
      return &o;
    };
    const auto label = [&](const char* name) {
      return &engine->createObject(name, &root).add<mir::Text>();
    };
    LevelManager& m = root.add<LevelManager>();
    m.PausePanel = hidden("PausePanel");
    m.WonPanel = hidden("WonPanel");
    m.LossPanel = hidden("LossPanel");
    m.likethegameScreen = hidden("LikeTheGamePanel");
    m.rateScreen = hidden("RatePanel");
    m.enoughKeysPanel = hidden("EnoughKeysPanel");
    m.enoughMoneyPanel = hidden("EnoughMoneyPanel");
    m.noKeyNoMoneyPanel = hidden("NoKeyNoMoneyPanel");
    m.KillAllEnemyPanel = hidden("KillAllEnemyPanel");
    m.reviveButtonText = label("BuyKeyLabel");
    m.keyReviveButtonText = label("UseKeyLabel");
    m.winCollectedCoinsText = label("WinCoins");
    m.winKilledEnemiesText = label("WinKills");
    m.winBonusText = label("WinBonus");
    m.loseCollectedCoinsText = label("LoseCoins");
    m.loseKilledEnemiesText = label("LoseKills");
    m.loseBonusText = label("LoseBonus");
    m.numberOfKilledEnemiesText = label("KillsText");
    m.numberOfEnemyKillsNeededText = label("KillsNeededText");
    if (withCountdowns) {
      for (const auto& offer : {m.enoughKeysPanel, m.enoughMoneyPanel, m.noKeyNoMoneyPanel}) {
        TimerEndGame& t = offer->add<TimerEndGame>();
        t.timerText = &engine->createObject("TimerText", offer.get()).add<mir::Text>();
        t.remainingText = &engine->createObject("KeysText", offer.get()).add<mir::Text>();
        t.loseScreen = m.LossPanel;
      }
    }
    return m;
  }

  /// The record in the save file (fails the test when there is none that decodes).
  PlayerData savedRecord() const {
    std::string bytes;
    EXPECT_TRUE(mir::readFile(save->saveFilePath(), bytes));
    const PlayerRecordRead read = decodePlayerRecord(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(read.ok()) << read.error;
    return read.record.value_or(PlayerData{});
  }

  /// Runs `count` frames of `seconds` each.
  void frames(int count, double seconds = 1.0 / 60.0) {
    for (int i = 0; i < count; ++i) engine->frame(seconds);
  }
  /// Runs frames until a scene load has finished; the name of the active scene.
  std::string loadedScene() {
    frames(4);
    return engine->activeSceneName();
  }
  static bool shown(const mir::Ref<mir::Object>& o) { return o && o->activeSelf(); }
  std::size_t logged(std::string_view line) const { return engine->log().count(line); }
  PlayerData& record() { return save->mData; }

  std::filesystem::path folder;
  std::unique_ptr<mir::Engine> engine;
  Journal journal = std::make_shared<std::vector<std::string>>();
  std::vector<std::string> opened;
  saveData* save = nullptr;
  GameManager* game = nullptr;
};

}  // namespace flow_test
