// The screen controllers one by one, on hand-made objects: the carousels of the menu controller
// and the list changer, the weapon video panel with too few pictures, the level choice's locks
// and level names, the shop's key packs and missing references, the tutorial's steps past the
// last panel, the weapon item without a tier letter, and the sound switches of a scene.

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "loading/level_selector.h"
#include "menus/level_controller.h"
#include "menus/list_changer.h"
#include "menus/shop_controller.h"
#include "menus/tutorials_manager.h"
#include "menus/ui_handler.h"
#include "menus/weapons_selection.h"
#include "platform/engine/engine.h"
#include "platform/media/audio_source.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"
#include "services/analytics/data_analysis.h"
#include "sound/audio_manager.h"
#include "support/game_instances.h"

namespace {

using ::testing::ElementsAre;
using Journal = std::shared_ptr<std::vector<std::string>>;

// Stands in for dataAnalysis and turns the reported events into plain lines such as "keys 5" in a
// journal that the fixture also holds. Tests can then compare the events, their order and their
// arguments as text.
class NotingAnalytics : public dataAnalysis {
  MIR_COMPONENT(NotingAnalytics)
 public:
  // The default argument leaves the journal null, and the event methods write through it
  // unchecked, so an instance that will receive events must be handed a journal, as SetUp does.
  explicit NotingAnalytics(Journal j = {}) : journal(std::move(j)) {}
  // Puts this object into the inherited instance, so reports made through that pointer land in the
  // journal.
  void onCreate() override { instance = this; }
  void setLevel_StartEvent(const std::string& n) override { journal->push_back("start " + n); }
  void set_BasicTutorialEvent(int steps) override {
    journal->push_back("tutorial " + std::to_string(steps));
  }
  void buyLifeKeys(int amount) override { journal->push_back("keys " + std::to_string(amount)); }
  Journal journal;
};

// Builds a quiet engine on its own temporary folder, with the save data, game manager, scene
// loader and noting analytics in place before the test body runs. A test then adds the one
// controller it examines and reads the result from objects, record, log or journal.
class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shared instances outlive a single engine, so they are reset before the new one is built
    // and again in TearDown; otherwise a test could meet pointers left by the one before it.
    test::resetGameInstances();
    folder = test::makeTempFolder("mirendal-menus");
    engine = test::makeQuietEngine(folder);
    // These scenes have empty builders: loads can reach them and the active scene name can be
    // checked, without other objects getting in the way.
    for (const char* scene : {"Levels", "Maps", "UI", "Shop"}) engine->registerScene(scene, {});
    save = &engine->createObject("saveData").add<saveData>();
    game = &engine->createObject("GameManager").add<GameManager>();
    engine->createObject("LevelSelector").add<LevelSelector>();
    mir::Object& analytics = engine->createObject("dataAnalysis");
    // Tests change scenes and still expect events in the journal. Objects normally go with their
    // scene, and the onCreate above does nothing but set the instance, so the object is kept
    // explicitly here.
    engine->keepAcrossLoads(analytics);
    analytics.add<NotingAnalytics>(journal);
    // A frame of zero length lets the start-up steps of these objects run before the test adds its
    // own, without moving time on.
    engine->frame(0.0);
  }
  void TearDown() override {
    // The engine goes first and takes its components along; only then are the shared instances
    // reset and the folder deleted, so no component outlives what it may use.
    engine.reset();
    test::resetGameInstances();
    std::error_code ec;
    // With an error code passed in, a folder that cannot be removed does not throw out of
    // TearDown.
    std::filesystem::remove_all(folder, ec);
  }

  // Gives a reference into the save component's own data, so a value set here is what the
  // controllers read next. A test that needs the state from before a call has to copy it.
  PlayerData& record() { return save->mData; }
  /// A hidden-or-shown object under a test root (built inside one batch, so components
  /// created on it see every reference).
  mir::Object& object(const std::string& name, bool active = true) {
    mir::Object& o = engine->createObject(name);
    // The state is set before the caller adds a component, so a component put on a hidden object
    // finds it hidden from the beginning.
    o.setActive(active);
    return o;
  }
  std::vector<mir::Ref<mir::Object>> pages(int n) {
    std::vector<mir::Ref<mir::Object>> out;
    // Only page 0 starts visible, which matches the index 0 from which the carousels start. A
    // different start page would make the first turn hide the wrong one.
    for (int i = 0; i < n; ++i) out.emplace_back(&object("Page" + std::to_string(i), i == 0));
    return out;
  }
  // Lists the pages whose own flag is on, so a carousel that left the old page visible would
  // return two indices instead of one.
  static std::vector<int> shownPages(const std::vector<mir::Ref<mir::Object>>& p) {
    std::vector<int> shown;
    for (std::size_t i = 0; i < p.size(); ++i)
      if (p[i]->activeSelf()) shown.push_back(static_cast<int>(i));
    return shown;
  }
  /// The scene that the loader is loading now ("" when none).
  std::string loading() {
    // A load reports progress 0, 0.45 and 0.9 over three frames, and the third activates the new
    // scene, so three frames are what it takes before the active name can be read.
    engine->frame(1.0 / 60.0);
    engine->frame(1.0 / 60.0);
    engine->frame(1.0 / 60.0);
    return engine->activeSceneName();
  }
  std::size_t logged(const std::string& line) const { return engine->log().count(line); }
  // Writes the flag straight into the record, bypassing the game manager, and can therefore also
  // take a weapon away again. An id without a row changes nothing.
  void setWeaponOwned(const std::string& id, bool owned) {
    for (weaponInfo& row : *record().weaponsInfos)
      if (row.weaponId == id) row.unlocked = owned;
  }

  std::filesystem::path folder;
  std::unique_ptr<mir::Engine> engine;
  // Both pointers refer to components owned by the engine and are invalid once TearDown has reset
  // it.
  saveData* save = nullptr;
  GameManager* game = nullptr;
  // Shared with the analytics component, and new for each test because the fixture is built anew.
  Journal journal = std::make_shared<std::vector<std::string>>();
};

// ---- carousels ----------------------------------------------------------------------------

TEST_F(MenusTest, CarouselsTurnRoundAtBothEnds) {
  uiHandler& ui = object("ui").add<uiHandler>();
  ui.lists = pages(3);
  ui.rightOnList();
  ui.rightOnList();
  // One visible index proves two things: page 2 was shown, and pages 0 and 1 were hidden on the
  // way.
  EXPECT_THAT(shownPages(ui.lists), ElementsAre(2));
  ui.rightOnList();  // from the last page to the first
  EXPECT_THAT(shownPages(ui.lists), ElementsAre(0));
  EXPECT_EQ(ui.currentSelectedList, 0);
  ui.leftOnList();  // from the first page round to the last
  EXPECT_THAT(shownPages(ui.lists), ElementsAre(2));
  EXPECT_EQ(ui.currentSelectedList, 2);
  // An index beyond the last page does nothing on the way back.
  ui.currentSelectedList = 7;
  ui.leftOnList();
  EXPECT_EQ(ui.currentSelectedList, 7);
  ui.lists.clear();
  ui.rightOnList();  // no pages: nothing

  ListChanger& changer = object("changer").add<ListChanger>();
  changer.lists = pages(2);
  // With two pages the index runs 0, 1, 0, and the turn to the left from 0 then lands on 1.
  changer.right();
  changer.right();
  EXPECT_THAT(shownPages(changer.lists), ElementsAre(0));
  changer.left();
  EXPECT_THAT(shownPages(changer.lists), ElementsAre(1));
  EXPECT_EQ(changer.currentSelectedList, 1);
}

// ---- the weapon video panel ---------------------------------------------------------------

TEST_F(MenusTest, WeaponPanelKeepsItsPictureWhenThePictureOfTheOfferIsMissing) {
  uiHandler& ui = object("ui").add<uiHandler>();
  ui.screenOne = &object("one", false);
  ui.screenTwo = &object("two");
  ui.w2Text = &object("text").add<mir::Text>();
  mir::Image& shown = object("image").add<mir::Image>();
  shown.setPicture("before");
  ui.showenImage = &shown;
  // Two pictures for three weapons: once w2x and w2y are owned the offer is w2z, the third, and
  // has no picture, so the image must keep "before".
  ui.w2Images = {"a", "b"};
  // The second label is an empty reference, which the update has to pass over while it still fills
  // the first.
  ui.coinRewardValueText = {&object("coins").add<mir::Text>(), {}};
  record().rewardCoinsValue = 300;
  game->unlockWeapon("w2x");
  game->unlockWeapon("w2y");
  // Three videos needed and one watched leave the two that the text below names.
  record().adsToUnlockW2Z = 3;
  record().AdsWtoUnlockW2Z = 1;
  ui.updateAdsStauts();
  EXPECT_EQ(shown.picture(), "before");
  EXPECT_EQ(ui.w2Text->text(), "Watch 2 videos to unlock Golden Head of Dart Weapon");
  EXPECT_TRUE(ui.screenOne->activeSelf());
  EXPECT_FALSE(ui.screenTwo->activeSelf());
  EXPECT_EQ(ui.coinRewardValueText[0]->text(), "play video for 300 coins");
  EXPECT_EQ(uiHandler::weaponVideoReward(), 8);

  // Without the second page the panel is left alone.
  ui.screenTwo = {};
  // Now all three weapons are owned and nothing is left to offer, so the reward drops from 8 to 0,
  // while the pages stay as the previous update left them.
  game->unlockWeapon("w2z");
  ui.updateAdsStauts();
  EXPECT_TRUE(ui.screenOne->activeSelf());
  EXPECT_EQ(uiHandler::weaponVideoReward(), 0);
}

TEST_F(MenusTest, WeaponPanelCountsTheVideosReallyLeft) {
  uiHandler& ui = object("ui").add<uiHandler>();
  ui.screenOne = &object("one", false);
  ui.screenTwo = &object("two");
  ui.w2Text = &object("text").add<mir::Text>();
  game->unlockWeapon("w2x");
  struct Case {
    const char* weapon;  // offered
    int needed;
    int watched;
    int left;
  };
  // A needed count of 0 reads as 2 ("w2y") or 3 ("w2z"), as the video reward counts it; the
  // count never falls below one video nor rises above all of them.
  for (const Case c : {Case{"w2y", 2, 1, 1}, Case{"w2y", 0, 0, 2}, Case{"w2y", 0, 1, 1},
                       Case{"w2y", 2, 2, 1}, Case{"w2y", 2, 5, 1}, Case{"w2y", 2, -3, 2},
                       Case{"w2z", 0, 0, 3}, Case{"w2z", 0, 2, 1}, Case{"w2z", 3, 4, 1}}) {
    SCOPED_TRACE(std::string(c.weapon) + " " + std::to_string(c.needed) + " " +
                 std::to_string(c.watched));
    const bool z = std::string(c.weapon) == "w2z";
    // The offer is the first weapon not yet owned. Owning w2y moves it to w2z, and taking w2y away
    // moves it back, so a case does not depend on the one before it.
    setWeaponOwned("w2y", z);
    (z ? record().adsToUnlockW2Z : record().adsToUnlockW2Y) = c.needed;
    (z ? record().AdsWtoUnlockW2Z : record().AdsWtoUnlockW2Y) = c.watched;
    // For w2y, 2 needed and 5 watched give -3, raised to 1, while -3 watched gives 5, cut to 2.
    // For w2z, a needed count of 0 is read as 3, so 2 watched leave 1.
    ui.updateAdsStauts();
    EXPECT_EQ(ui.w2Text->text(), "Watch " + std::to_string(c.left) +
                                     (z ? " videos to unlock Golden Head of Dart Weapon"
                                        : " videos to unlock Dark Kill Head of Dart Weapon"));
  }
}

// ---- the level choice ---------------------------------------------------------------------

TEST_F(MenusTest, LevelButtonsAboveTheHighestOpenLevelAreLocked) {
  record().maxLevelReached = 3;
  // The controller is created ahead of its buttons, but the builder fills the list before the
  // activation finishes, so the start-up step sees all twelve. No frame is run: the locks are in
  // place once the scene is active.
  engine->registerScene("Choice", [](mir::Engine& e) {
    LevelController& c = e.createObject("controller").add<LevelController>();
    for (int i = 0; i < 12; ++i) {
      mir::Button& b = e.createObject("L" + std::to_string(i + 1)).add<mir::Button>();
      c.NormalMapsButtons.emplace_back(&b);
    }
  });
  engine->activateSceneNow("Choice");
  const LevelController& c = *LevelController::Instance;
  // The index is zero-based and the level number one-based: with 3 reached, indices 0 to 2 are
  // open and index 3, level 4, is the first one locked.
  for (std::size_t i = 0; i < 12; ++i)
    EXPECT_EQ(c.NormalMapsButtons[i]->interactable(), i < 3) << "level " << i + 1;
}

// An "L" name sets the level number, counts a game, reports the start and loads "Levels"; without
// a readable number after the letter the level becomes 0. "Maps" loads the scene of that name and
// leaves number, count and journal alone.
TEST_F(MenusTest, LoadLevelReadsTheLevelNumberOrLoadsTheSceneByName) {
  struct Case {
    const char* name;
    int level;
    const char* scene;
    bool counted;
  };
  for (const Case c : {Case{"L7", 7, "Levels", true}, Case{"Lx", 0, "Levels", true},
                       Case{"L", 0, "Levels", true}, Case{"Maps", 3, "Maps", false}}) {
    SCOPED_TRACE(c.name);
    // Going back to "UI" in each round makes the load visible. Otherwise the second "L" case would
    // find "Levels" already active and pass without loading anything.
    engine->activateSceneNow("UI");
    LevelController& controller = object("controller").add<LevelController>();
    // Starting from 3 tells the outcomes apart: "Lx" must write a 0, while "Maps" must leave the 3
    // standing.
    save->currentLevelNumber = 3;
    // The count keeps growing from case to case, so the check compares with the value just before
    // the call.
    const int played = record().numberOfPlayedGames;
    journal->clear();
    controller.loadLevel(c.name);
    EXPECT_EQ(save->currentLevelNumber, c.level);
    EXPECT_EQ(record().numberOfPlayedGames, played + (c.counted ? 1 : 0));
    EXPECT_EQ(*journal, c.counted ? std::vector<std::string>{std::string("start ") + c.name}
                                  : std::vector<std::string>{});
    // This comes last because it runs the frames that change the scene, and the controller goes
    // with the scene it was created in.
    EXPECT_EQ(loading(), c.scene);
  }
}

TEST_F(MenusTest, AnOpenGrassMapIsShownWithoutTouchingTheUnlockOffer) {
  // In this field true means that the map is open, as the checks below show: the map appears and
  // the unlock offer stays hidden.
  record().lockOfGrassMap = true;
  LevelController& c = object("controller").add<LevelController>();
  c.GrassMap = &object("grass", false);
  c.wantToUnlockIt = &object("want", false);
  c.wantToUnlockItText = &object("wantText").add<mir::Text>("as authored");
  mir::Object& entry = object("entry");
  c.selectGrassMap(&entry);
  EXPECT_FALSE(entry.activeSelf());
  EXPECT_TRUE(c.GrassMap->activeSelf());
  EXPECT_FALSE(c.wantToUnlockIt->activeSelf());
  EXPECT_EQ(c.wantToUnlockItText->text(), "as authored");
  // No screen controller in this scene: the missing reference is logged, nothing breaks.
  EXPECT_EQ(logged("NULL ERROR HANDELED CHECK IT OUT"), 1u);
}

// ---- the shop -----------------------------------------------------------------------------

TEST_F(MenusTest, AKeyPackTakesItsPriceAndGivesItsKeys) {
  mir::Object& item = object("keys");
  shopController& shop = item.add<shopController>();
  shop.amount = 5;
  shop.cost = 500;
  shop.youUnlockedit = &object("unlocked", false);
  shop.youUnlockeditText = &object("unlockedText").add<mir::Text>();
  shop.lock_image = &object("lock", false);
  // Start-up runs in this frame, after the fields have been filled in. With no weaponInfo set, the
  // item is handled as a key pack.
  engine->frame(0.0);
  EXPECT_FALSE(shop.lock_image->activeSelf());  // a key pack counts as owned
  record().TotalCoins = 600;
  record().totalLifeKeys = 2;
  // The price of 500 leaves 100 of the 600 coins, and the 5 keys join the 2 already there.
  shop.Buy();
  EXPECT_EQ(record().TotalCoins, 100);
  EXPECT_EQ(record().totalLifeKeys, 7);
  EXPECT_EQ(shop.youUnlockeditText->text(), "Congratulations You bought 5 Lifekeys");
  EXPECT_TRUE(shop.youUnlockedit->activeSelf());
  EXPECT_THAT(*journal, ElementsAre("keys 5"));
}

TEST_F(MenusTest, AWeaponItemWithoutItsDialogTextsStillSellsAndAMissingLockIsLogged) {
  const auto asset = std::make_shared<weaponData>();
  asset->setWeaponId("w3x");
  asset->setWeaponShowenName("Mounto Axe");
  shopController& shop = object("item").add<shopController>();
  // With a weapon asset the item takes its id from the asset and its price from the record during
  // start-up, so neither is set here.
  shop.weaponInfo = asset;
  shop.InfoText = &object("info").add<mir::Text>("authored");
  engine->frame(0.0);  // start: the record's price, no info line without the dialog text
  EXPECT_EQ(shop.cost, 320);
  EXPECT_EQ(shop.itemId, "w3x");
  EXPECT_EQ(shop.InfoText->text(), "authored");
  EXPECT_EQ(logged("NULL ERROR HANDELED CHECK IT OUT"), 1u);
  // 400 coins less the price of 320 leave 80. The sale goes through although the dialog references
  // are empty.
  record().TotalCoins = 400;
  shop.Buy();
  EXPECT_EQ(record().TotalCoins, 80);
  // Despite its name, the call returns true for a weapon that is owned.
  EXPECT_TRUE(game->checkWeaponLock("w3x"));
  // The log is not cleared in between, so this is a running total: one line from start-up and one
  // from the purchase.
  EXPECT_EQ(logged("NULL ERROR HANDELED CHECK IT OUT"), 2u);
}

// ---- the tutorial -------------------------------------------------------------------------

TEST_F(MenusTest, TutorialStepsPastTheLastPanelDoNothing) {
  TutorialsManager& t = object("tutorial").add<TutorialsManager>();
  // The panels are all created visible, so finding them hidden at the end shows that the tutorial
  // switched them off.
  for (int i = 0; i < 5; ++i) t.tutorialPanels.emplace_back(&object("panel" + std::to_string(i)));
  mir::Button& play = object("play").add<mir::Button>();
  t.buttonsToClose = {&play, {}};
  engine->frame(0.0);  // start: the tutorial runs
  EXPECT_FALSE(play.interactable());
  // Seven calls for five panels: the step stops at 5, one past the last index, and the two extra
  // calls neither move it nor reach outside the list.
  for (int i = 0; i < 7; ++i) t.nextBasicTutorialStep();
  EXPECT_EQ(t.currentStep, 5);
  for (const auto& p : t.tutorialPanels) EXPECT_FALSE(p->activeSelf());
  EXPECT_FALSE(play.interactable());  // inert until closed
  EXPECT_EQ(engine->log().count("tutorial start"), 1u);
}

TEST_F(MenusTest, AClosedTutorialStaysClosedButItsStartIsStillLogged) {
  // Has to be set before the frame below, in which the tutorial starts and decides whether to run.
  record().finishedBasicTutorial = true;
  TutorialsManager& t = object("tutorial").add<TutorialsManager>();
  t.tutorialPanels.emplace_back(&object("panel", false));
  mir::Button& play = object("play").add<mir::Button>();
  t.buttonsToClose = {&play};
  engine->frame(0.0);
  EXPECT_FALSE(t.tutorialPanels[0]->activeSelf());
  EXPECT_TRUE(play.interactable());
  EXPECT_EQ(engine->log().count("tutorial start"), 1u);
}

// ---- selection ----------------------------------------------------------------------------

TEST_F(MenusTest, AnOwnedWeaponWithoutATierLetterChangesNoSlot) {
  const auto asset = std::make_shared<weaponData>();
  asset->setWeaponId("w7");
  // The row makes w7 a known and owned weapon, so the missing letter in its id, not a lock, is
  // what keeps the slots unchanged.
  record().weaponsInfos->push_back({"w7", "Odd", "weapon0", 0, 1.0f, 0, true});
  weaponsSelection& item = object("item").add<weaponsSelection>();
  item.weaponInfo = asset;
  engine->frame(0.0);
  // Copied after start-up and right before the call, so the comparison covers what selectWeapon
  // does and nothing earlier.
  const PlayerData before = record();
  item.selectWeapon();
  EXPECT_EQ(record(), before);
}

// ---- sound --------------------------------------------------------------------------------

TEST_F(MenusTest, SwitchesShowTheirStateAndTheMusicPausesAndResumesInPlace) {
  record().music = true;
  // Music and sound start with opposite settings, so a mix-up of the two switches would show.
  record().sound = false;
  audioManager& audio = object("audio").add<audioManager>();
  mir::AudioSource& music = object("music").add<mir::AudioSource>("tune");
  audio.musicAudio = &music;
  audio.coinSoundAudio = &object("coin").add<mir::AudioSource>("coin");
  audio.soundOnButton = &object("soundOn");
  audio.soundOffButton = &object("soundOff");
  audio.musicOnButton = &object("musicOn");
  audio.musicOffButton = &object("musicOff");
  engine->frame(0.0);
  EXPECT_TRUE(music.isPlaying());
  EXPECT_TRUE(audio.musicOnButton->activeSelf());
  EXPECT_FALSE(audio.musicOffButton->activeSelf());
  EXPECT_FALSE(audio.soundOnButton->activeSelf());
  EXPECT_TRUE(audio.soundOffButton->activeSelf());
  // With sound off the request is dropped, and the source stays silent.
  audio.playCoinSound();
  EXPECT_FALSE(audio.coinSoundAudio->isPlaying());

  // Thirty frames of 1/60 second play about half a second, hence the bound of 0.4 below, which
  // leaves room for rounding.
  for (int i = 0; i < 30; ++i) engine->frame(1.0 / 60.0);
  audio.UpdateMusicSetting(false);
  const float at = music.time();
  EXPECT_GT(at, 0.4f);
  for (int i = 0; i < 30; ++i) engine->frame(1.0 / 60.0);
  // Exact equality is meant: a paused source must not advance at all during another half second.
  EXPECT_EQ(music.time(), at);
  audio.UpdateMusicSetting(true);
  EXPECT_TRUE(music.isPlaying());
  // No frame lies between the resume and this check, so the position must be the paused one; a
  // restart from the beginning would give 0.
  EXPECT_EQ(music.time(), at);
  audio.UpdateSoundSetting(true);
  EXPECT_TRUE(record().sound);
  EXPECT_TRUE(audio.soundOnButton->activeSelf());
  audio.playCoinSound();
  EXPECT_TRUE(audio.coinSoundAudio->isPlaying());
}

}  // namespace
