// The menus headless through the real scenes: the tutorial of a first start, the shop's sales
// and refusals, the weapon video panel's offers, the map choice with its locks and the Grass
// map's video, the selection screens and their marks, the sound switches, the currency texts
// and screen names of every scene, the level scene's video offers, and the pause control that
// works only while the attempt is playing.

#include <gmock/gmock.h>

#include "menu_world.h"

namespace menus_test {
namespace {

using ::testing::ElementsAre;

// ---- the tutorial -------------------------------------------------------------------------

constexpr const char* kTutorialInert[] = {"PlayButton",    "ShopButton",        "HeroinesButton",
                                          "WeaponsButton", "FreeWeaponsButton", "FreeCoinsButton",
                                          "FreeKeyButton"};

// Closes the tutorial from its first, a middle and its last panel. The number of panels seen is
// one more than the taps on Next: 0 taps give 1, 2 give 3 and 4 give 5.
TEST(MenuScenario, FirstStartShowsTheTutorialWithTheMenuInertUntilItIsClosed) {
  struct Case {
    int nexts;
    int steps;
  };
  for (const Case c : {Case{0, 1}, Case{2, 3}, Case{4, 5}}) {
    SCOPED_TRACE(c.nexts);
    MenuRun run;
    ASSERT_TRUE(run.start(false));
    EXPECT_TRUE(run.shown("TutorialPanel1"));
    // The video offers too: what they grant would be written over at the next start.
    for (const char* inert : kTutorialInert) EXPECT_FALSE(run.interactable(inert)) << inert;
    for (int i = 0; i < c.nexts; ++i) run.tap("TutorialNext");
    EXPECT_TRUE(run.shown("TutorialPanel" + std::to_string(c.steps)));
    // Discards the calls noted so far, so that the exact list below holds what the close alone
    // reports. Other tests do the same before a checked step.
    run.calls();
    run.tap("TutorialClose");
    EXPECT_THAT(run.calls(), ElementsAre("tutorial " + std::to_string(c.steps)));
    // Checks each of the five panels, not just the one that was open, since closing must not bring
    // up another.
    for (int p = 1; p <= 5; ++p) EXPECT_FALSE(run.shown("TutorialPanel" + std::to_string(p)));
    for (const char* usable : kTutorialInert) EXPECT_TRUE(run.interactable(usable)) << usable;
    EXPECT_TRUE(run.record().finishedBasicTutorial);
    EXPECT_TRUE(run.saved().finishedBasicTutorial);

    // Once closed, the tutorial stays closed.
    ASSERT_TRUE(run.go(content::kMenuScene));
    // The menu scene has been loaded again here, so this shows that the stored flag, not the state
    // of the old panels, keeps the tutorial away.
    EXPECT_FALSE(run.shown("TutorialPanel1"));
    EXPECT_TRUE(run.interactable("PlayButton"));
  }
}

// ---- the shop -----------------------------------------------------------------------------

TEST(MenuScenario, ShopSellsKeyPacksAnyNumberOfTimesFromItsFirstPage) {
  // Traces two packs of five at 400 coins each: 1000 to 600 to 200 coins, and 3 to 8 to 13 keys.
  // The refused pack of ten changes neither, and a single key then brings them to 100 and 14.
  MenuRun run;
  ASSERT_TRUE(run.start());
  run.record().TotalCoins = 1000;
  run.record().totalLifeKeys = 3;
  ASSERT_TRUE(run.tapTo("ShopButton", "Shop"));
  EXPECT_TRUE(run.shown("KeysAndHeroinesPage"));
  EXPECT_EQ(run.text("CoinsText"), "1000");
  run.calls();

  run.tap("BuyKeys5");
  EXPECT_EQ(run.record().TotalCoins, 600);
  EXPECT_EQ(run.record().totalLifeKeys, 8);
  EXPECT_EQ(run.textIn("YouUnlockedItDialog", "Text"), "Congratulations You bought 5 Lifekeys");
  // The dialog is closed before the next purchase, as a player would have to do. The same pack can
  // then be bought again, unlike a weapon or a heroine.
  run.tap("YouUnlockedItOk");
  run.tap("BuyKeys5");
  EXPECT_EQ(run.record().TotalCoins, 200);
  EXPECT_EQ(run.record().totalLifeKeys, 13);
  EXPECT_THAT(run.calls(), ElementsAre("keys sold 5", "keys sold 5"));
  EXPECT_EQ(run.text("CoinsText"), "200");
  EXPECT_EQ(run.text("KeysText"), "13");
  // Read back from the save file: a purchase is stored at once and does not wait for the game to
  // quit.
  EXPECT_EQ(run.saved().totalLifeKeys, 13);
  EXPECT_EQ(run.saved().TotalCoins, 200);

  // 200 coins buy one key (100) but not ten (750).
  run.tap("YouUnlockedItOk");
  run.tap("BuyKeys10");
  EXPECT_TRUE(run.shown("NoMoneyDialog"));
  EXPECT_EQ(run.textIn("NoMoneyDialog", "Text"), "Sorry no enough coins");
  EXPECT_EQ(run.record().totalLifeKeys, 13);
  run.tap("NoMoneyOk");
  run.tap("BuyKeys1");
  EXPECT_EQ(run.record().TotalCoins, 100);
  EXPECT_EQ(run.record().totalLifeKeys, 14);
}

// Tests both sides of the price of 320. With 320 coins the weapon is sold and 0 remain, so an
// equal amount is enough; with 319 nothing changes and the card keeps its lock.
TEST(MenuScenario, ShopSellsAWeaponForItsExactPriceOnceAndRefusesOneCoinLess) {
  struct Case {
    int coins;
    const char* dialog;
    const char* line;
    bool owned;
    int coinsAfter;
  };
  for (const Case c :
       {Case{320, "YouUnlockedItDialog", "Congratulations you unlocked Mounto Axe", true, 0},
        Case{319, "NoMoneyDialog", "Sorry no enough coins", false, 319}}) {
    SCOPED_TRACE(c.coins);
    MenuRun run;
    ASSERT_TRUE(run.start());
    run.record().TotalCoins = c.coins;
    ASSERT_TRUE(run.tapTo("ShopButton", "Shop"));
    EXPECT_FALSE(run.shown("Buy_w3x"));  // on the page of the x weapons
    run.tap("ShopRightButton");
    ASSERT_TRUE(run.shown("WeaponsTierXPage"));
    run.step();
    EXPECT_EQ(run.textIn("Item_w3x", "InfoText"), "Damage: 4\nPrice: 320");
    EXPECT_TRUE(run.childShown("Item_w3x", "Lock"));
    run.tap("Buy_w3x");
    EXPECT_TRUE(run.shown(c.dialog));
    EXPECT_EQ(run.textIn(c.dialog, "Text"), c.line);
    EXPECT_EQ(GameManager::Instance->checkWeaponLock("w3x"), c.owned);
    EXPECT_EQ(run.childShown("Item_w3x", "Lock"), !c.owned);
    EXPECT_EQ(run.record().TotalCoins, c.coinsAfter);
    // The refused case ends here, since what follows needs a weapon that has been bought.
    if (!c.owned) continue;
    EXPECT_EQ(run.saved().TotalCoins, 0);
    // Bought once; a second click only says so.
    run.record().TotalCoins = 500;
    run.tap("YouUnlockedItOk");
    run.tap("Buy_w3x");
    EXPECT_EQ(run.textIn("YouHaveItDialog", "Text"), "You unlocked this Weapon before");
    // 500 coins would pay the price of 320 again, so an unchanged total shows that ownership
    // stopped the second sale and not a lack of money.
    EXPECT_EQ(run.record().TotalCoins, 500);
  }
}

// Goes through the three answers of the shop with 1000 coins: isisx is owned already, isisz at
// 1700 is too dear, and isisy at 900 is sold and leaves 100.
TEST(MenuScenario, ShopSellsHeroinesAndTheFirstIsOwned) {
  MenuRun run;
  ASSERT_TRUE(run.start());
  run.record().TotalCoins = 1000;
  ASSERT_TRUE(run.tapTo("ShopButton", "Shop"));
  EXPECT_EQ(run.textIn("Item_isisy", "InfoText"), "Health: 370\nPrice: 900");
  EXPECT_FALSE(run.childShown("Item_isisx", "Lock"));
  EXPECT_TRUE(run.childShown("Item_isisz", "Lock"));
  run.tap("Buy_isisx");
  EXPECT_EQ(run.textIn("YouHaveItDialog", "Text"), "You unlocked this character before");
  run.tap("YouHaveItOk");
  run.tap("Buy_isisz");  // 1700
  EXPECT_EQ(run.textIn("NoMoneyDialog", "Text"), "Sorry no enough coins");
  run.tap("NoMoneyOk");
  run.tap("Buy_isisy");
  EXPECT_EQ(run.textIn("YouUnlockedItDialog", "Text"),
            "Congratulations you unlocked Mother of Pharaohs");
  EXPECT_EQ(run.record().TotalCoins, 100);
  EXPECT_TRUE(GameManager::Instance->checkCharacterLock("isisy"));
  EXPECT_FALSE(run.childShown("Item_isisy", "Lock"));
  const PlayerData saved = run.saved();
  EXPECT_EQ(saved.TotalCoins, 100);
  // Index 1 is the entry of isisy, the heroine just bought, as it was read back from the file.
  EXPECT_TRUE((*saved.characterInfos)[1].unlocked);
}

// The four pages form a ring. One step left from the first page shows the last and one step right
// returns; four more steps right then go once round and end on the first page again.
TEST(MenuScenario, ShopPagesTurnRoundBothWays) {
  MenuRun run;
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.tapTo("ShopButton", "Shop"));
  run.tap("ShopLeftButton");
  EXPECT_TRUE(run.shown("WeaponsTierZPage"));
  EXPECT_FALSE(run.shown("KeysAndHeroinesPage"));
  run.tap("ShopRightButton");
  EXPECT_TRUE(run.shown("KeysAndHeroinesPage"));
  for (const char* page :
       {"WeaponsTierXPage", "WeaponsTierYPage", "WeaponsTierZPage", "KeysAndHeroinesPage"}) {
    run.tap("ShopRightButton");
    EXPECT_TRUE(run.shown(page)) << page;
  }
  ASSERT_TRUE(run.tapTo("MapsButton", "Maps"));
}

// ---- the weapon video panel ---------------------------------------------------------------

TEST(MenuScenario, WeaponVideoPanelOffersTheHeadOfDartWeaponsStrictlyInOrder) {
  // The offer is the first weapon not yet owned in the order w2x, w2y, w2z. The picture index
  // follows the same order, and each weapon has its own video number: 3, 7 and 8.
  struct Case {
    std::vector<const char*> owned;
    const char* text;  // "" for the all-owned page
    std::size_t picture;
    const char* video;
  };
  const Case cases[] = {
      {{}, "Watch 1 video to unlock Regular Head of Dart weapon", 0, "video 3"},
      {{"w2x"}, "Watch 2 videos to unlock Dark Kill Head of Dart Weapon", 1, "video 7"},
      // w2z bought in the shop: w2y is still the one offered.
      {{"w2x", "w2z"}, "Watch 2 videos to unlock Dark Kill Head of Dart Weapon", 1, "video 7"},
      {{"w2x", "w2y"}, "Watch 3 videos to unlock Golden Head of Dart Weapon", 2, "video 8"},
      {{"w2x", "w2y", "w2z"}, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MenuRun run;
    ASSERT_TRUE(run.start());
    // Unlocks through the game manager before the panel is opened, because the offer is chosen
    // from what is owned at that time.
    for (const char* id : c.owned) GameManager::Instance->unlockWeapon(id);
    run.tap("FreeWeaponsButton");
    ASSERT_TRUE(run.shown("WeaponVideoPanel"));
    // ScreenOne carries an offer and ScreenTwo stands for having nothing left to offer, so exactly
    // one of them may be shown.
    EXPECT_EQ(run.shown("ScreenOne"), *c.text != '\0');
    EXPECT_EQ(run.shown("ScreenTwo"), *c.text == '\0');
    run.calls();
    // With the three weapons owned there is no offer text, picture or video to check.
    if (*c.text == '\0') continue;
    EXPECT_EQ(run.textIn("ScreenOne", "OfferText"), c.text);
    EXPECT_EQ(run.find("WeaponPicture")->get<mir::Image>()->picture(),
              uiHandler::Instance->w2Images.at(c.picture));
    run.tap("WatchWeaponVideoButton");
    EXPECT_THAT(run.calls(), ElementsAre(c.video));
  }
}

// Follows one offer to its end. w2y needs 2 videos: the first leaves 1, the second unlocks it, and
// the panel moves on to w2z with its 3. The panel stays open throughout, so its text has to follow
// the record.
TEST(MenuScenario, WatchedWeaponVideosCountDownOnThePanelAndUnlock) {
  MenuRun run;
  ASSERT_TRUE(run.start());
  run.ads->complete = true;
  GameManager::Instance->unlockWeapon("w2x");
  run.tap("FreeWeaponsButton");
  run.calls();
  run.tap("WatchWeaponVideoButton");
  run.step();  // the game manager grants the video in its next frame step
  // The field counts the videos still to watch, not those watched: it goes from 2 down to 1.
  EXPECT_EQ(run.record().AdsWtoUnlockW2Y, 1);
  EXPECT_EQ(run.textIn("ScreenOne", "OfferText"),
            "Watch 1 videos to unlock Dark Kill Head of Dart Weapon");
  run.tap("WatchWeaponVideoButton");
  run.step();
  EXPECT_TRUE(GameManager::Instance->checkWeaponLock("w2y"));
  EXPECT_EQ(run.textIn("ScreenOne", "OfferText"),
            "Watch 3 videos to unlock Golden Head of Dart Weapon");
  // Both requests carry number 7. The number names the weapon on offer, not how many videos have
  // been watched for it.
  EXPECT_THAT(run.calls(), ElementsAre("video 7", "video 7"));
  EXPECT_TRUE(run.saved().weaponsInfos.has_value());
}

// The number passed with a video request is what tells the rewards apart: 1 for the coins and 2
// for the key.
TEST(MenuScenario, VideoOffersOfTheMenuCarryTheirRewardNumbers) {
  MenuRun run;
  ASSERT_TRUE(run.start());
  EXPECT_EQ(run.text("FreeCoinsButton"), "play video for 250 coins");
  run.calls();
  run.tap("FreeCoinsButton");
  run.tap("FreeKeyButton");
  EXPECT_THAT(run.calls(), ElementsAre("video 1", "video 2"));

  // A video that could not start shows the advert-failed screen until it is closed.
  uiHandler::Instance->adFailed();
  // The failure is reported straight to the screen controller, so the test needs no advert that
  // really fails.
  EXPECT_TRUE(run.shown("AdFailedPanel"));
  run.tap("CloseAdFailedButton");
  EXPECT_FALSE(run.shown("AdFailedPanel"));
}

// ---- the maps -----------------------------------------------------------------------------

TEST(MenuScenario, MapButtonsAboveTheHighestLevelAreLockedAndTheGrassMapWaitsForItsVideo) {
  // Two separate locks are at work. The highest level reached decides which level buttons can be
  // used, and the map's own lock decides whether the Grass map opens. Winning the video removes
  // the second and leaves the first as it was.
  MenuRun run;
  ASSERT_TRUE(run.start());
  run.record().maxLevelReached = 3;
  ASSERT_TRUE(run.tapTo("PlayButton", "Maps"));
  // With level 3 reached, L1 to L3 can be used and L4 to L12 cannot.
  for (int L = 1; L <= 12; ++L) EXPECT_EQ(run.interactable("L" + std::to_string(L)), L <= 3) << L;
  EXPECT_FALSE(run.shown("L13"));  // the Grass map's buttons sit behind its lock
  // Unlike the shop's pages, the maps do not go round: the left button is inert on the first page
  // and the right one on the last.
  EXPECT_FALSE(run.interactable("MapLeftButton"));

  run.tap("MapRightButton");
  EXPECT_TRUE(run.shown("GrassMapPage"));
  EXPECT_FALSE(run.shown("SandMapPage"));
  EXPECT_TRUE(run.shown("GrassMapLock"));
  EXPECT_FALSE(run.interactable("MapRightButton"));
  run.calls();
  // However often the offer opens, one click asks for one video.
  run.tap("GrassMapButton");
  // Opening the offer a second time must not register its button again, or the single tap below
  // would ask for two videos.
  run.tap("GrassMapButton");
  EXPECT_TRUE(run.shown("WantToUnlockItDialog"));
  EXPECT_EQ(run.textIn("WantToUnlockItDialog", "Text"), " Watch 1 Video to Unlock the Map ?");
  EXPECT_FALSE(run.shown("GrassMap"));
  run.ads->complete = true;
  run.tap("WatchMapVideoButton");
  EXPECT_THAT(run.calls(), ElementsAre("video 4"));
  // The reward is granted in the frame after the video completes, so the record is read after one
  // more step.
  run.step();
  // The one lock object is the screen controller's too, so the reward hides it at once.
  EXPECT_TRUE(run.record().lockOfGrassMap);
  EXPECT_FALSE(run.shown("GrassMapLock"));
  // The offer gives way to the congratulations.
  EXPECT_FALSE(run.shown("WantToUnlockItDialog"));
  EXPECT_EQ(run.textIn("CongratsUnlockedItDialog", "Text"),
            "Congratulations, the Grass map is open");
  run.tap("CongratsOk");
  run.tap("GrassMapButton");
  EXPECT_TRUE(run.shown("GrassMap"));
  EXPECT_FALSE(run.shown("GrassEntry"));
  EXPECT_THAT(run.calls(), ElementsAre("screen Grass_Map"));
  // The map is open, yet its levels stay locked, because the highest level reached is still 3.
  for (int L = 13; L <= 25; ++L) EXPECT_FALSE(run.interactable("L" + std::to_string(L))) << L;

  run.tap("MapLeftButton");
  EXPECT_TRUE(run.shown("SandMapPage"));
  EXPECT_FALSE(run.shown("GrassMapPage"));
  EXPECT_TRUE(run.interactable("MapRightButton"));
}

// The counterpart with the lock already open: no offer appears, and with level 14 reached L13 and
// L14 can be used while L15 cannot.
TEST(MenuScenario, AnOpenGrassMapShowsNoLockAndItsButtonsFollowTheHighestLevel) {
  MenuRun run;
  ASSERT_TRUE(run.start());
  run.record().lockOfGrassMap = true;
  run.record().maxLevelReached = 14;
  ASSERT_TRUE(run.tapTo("PlayButton", "Maps"));
  run.tap("MapRightButton");
  EXPECT_FALSE(run.shown("GrassMapLock"));
  run.calls();
  run.tap("GrassMapButton");
  EXPECT_FALSE(run.shown("WantToUnlockItDialog"));
  EXPECT_TRUE(run.interactable("L13"));
  EXPECT_TRUE(run.interactable("L14"));
  EXPECT_FALSE(run.interactable("L15"));
  const int played = run.record().numberOfPlayedGames;
  ASSERT_TRUE(run.tapTo("L14", "Levels"));
  EXPECT_EQ(run.level(), 14);
  EXPECT_EQ(run.record().numberOfPlayedGames, played + 1);
  // The order is part of the check: the start of the level is reported before the name of its
  // screen.
  EXPECT_THAT(run.calls(), ElementsAre("screen Grass_Map", "Level_start L14", "screen L14"));
}

// Walks through shop, menu, map and level, and compares the whole list of reports at the end, so a
// missing, doubled or misplaced one fails. The highest level is set to 7 first, as L7 would
// otherwise be locked.
TEST(MenuScenario, ALevelButtonStartsItsLevelAndEveryScreenReportsItsName) {
  MenuRun run;
  ASSERT_TRUE(run.start());
  run.record().maxLevelReached = 7;
  run.calls();
  ASSERT_TRUE(run.tapTo("ShopButton", "Shop"));
  ASSERT_TRUE(run.tapTo("BackButton", "UI"));
  ASSERT_TRUE(run.tapTo("PlayButton", "Maps"));
  const int played = run.record().numberOfPlayedGames;
  ASSERT_TRUE(run.tapTo("L7", "Levels"));
  EXPECT_EQ(run.level(), 7);
  EXPECT_EQ(run.record().numberOfPlayedGames, played + 1);
  EXPECT_THAT(run.calls(), ElementsAre("screen Shop", "screen UI", "screen Maps", "Level_start L7",
                                       "screen L7"));
}

// ---- the selection screens ----------------------------------------------------------------

TEST(MenuScenario, AHeroineNotOwnedAsksToBeBoughtAndAnOwnedOneIsChosen) {
  // The same card is tapped twice, before and after the heroine is owned. The first tap opens the
  // dialog and leaves the choice at isisx; the second changes the record.
  MenuRun run;
  ASSERT_TRUE(run.start());
  run.tap("HeroinesButton");
  ASSERT_TRUE(run.shown("HeroineSelectPanel"));
  EXPECT_EQ(run.textIn("Select_isisy", "NameText"), "Mother of Pharaohs");
  EXPECT_EQ(run.textIn("Select_isisy", "InfoText"), "Health: 370");
  EXPECT_TRUE(run.childShown("Select_isisx", "SelectionMark"));
  run.tap("Select_isisy");
  EXPECT_TRUE(run.shown("BuyItFirstDialog"));
  EXPECT_EQ(run.textIn("BuyItFirstDialog", "Text"), "You need to buy this character to select it ");
  EXPECT_EQ(run.record().selectedPlayer, "isisx");
  run.tap("BuyItFirstOk");

  // Unlocked through the game manager, without the shop, so the selection screen stays the sole
  // subject and no coins are involved.
  GameManager::Instance->unlockCharacter("isisy");
  run.tap("Select_isisy");
  EXPECT_EQ(run.record().selectedPlayer, "isisy");
  EXPECT_TRUE(run.childShown("Select_isisy", "SelectionMark"));
  // The mark shows exactly the record's heroine: it leaves the other one at once.
  run.step();
  EXPECT_FALSE(run.childShown("Select_isisx", "SelectionMark"));
  // Closes and opens the panel again to show that the marks are drawn from the record and not just
  // left over from the tap.
  run.tap("CloseHeroinesButton");
  run.tap("HeroinesButton");
  EXPECT_FALSE(run.childShown("Select_isisx", "SelectionMark"));
  EXPECT_TRUE(run.childShown("Select_isisy", "SelectionMark"));
}

TEST(MenuScenario, AWeaponGoesToItsTiersSlotAndItsMarkFollowsItsEnablings) {
  // The last letter of a weapon's id names its tier, and each tier has its own slot in the record.
  // Choosing w4y therefore replaces w1y and leaves w1x and w1z alone.
  MenuRun run;
  ASSERT_TRUE(run.start());
  GameManager::Instance->unlockWeapon("w4y");
  run.tap("WeaponsButton");
  run.tap("WeaponsRightButton");
  ASSERT_TRUE(run.shown("WeaponsTierY"));
  run.step();
  EXPECT_EQ(run.textIn("Select_w4y", "InfoText"), "Damage: 15\nPrice: 450");
  EXPECT_TRUE(run.childShown("Select_w1y", "SelectionMark"));  // from the page's first showing
  run.tap("CloseWeaponsButton");
  run.tap("WeaponsButton");
  EXPECT_TRUE(run.shown("WeaponsTierY"));  // the page stays where it was
  EXPECT_TRUE(run.childShown("Select_w1y", "SelectionMark"));

  run.tap("Select_w4y");
  EXPECT_EQ(run.record().selectedYweaponID, "w4y");
  EXPECT_EQ(run.record().selectedXweaponID, "w1x");
  EXPECT_EQ(run.record().selectedZweaponID, "w1z");
  EXPECT_TRUE(run.childShown("Select_w4y", "SelectionMark"));
  run.step();
  EXPECT_FALSE(run.childShown("Select_w1y", "SelectionMark"));  // the mark moved with the choice

  run.tap("Select_w5y");  // not owned
  EXPECT_TRUE(run.shown("BuyItFirstDialog"));
  EXPECT_EQ(run.textIn("BuyItFirstDialog", "Text"), " Unlock this weapon to select it ");
  EXPECT_EQ(run.record().selectedYweaponID, "w4y");

  // The choice reaches the file with the next save.
  EXPECT_EQ(run.saved().selectedYweaponID, "w1y");
  // Choosing a weapon changes the record in memory without writing it. Adding a coin saves the
  // whole record, and the choice goes into the file with it.
  GameManager::Instance->IncreaseCoinBy(1);
  EXPECT_EQ(run.saved().selectedYweaponID, "w4y");

  run.tap("BuyItFirstOk");

  // A heroine's refusal in between does not change what the weapon screen says.
  run.tap("CloseWeaponsButton");
  run.tap("HeroinesButton");
  run.tap("Select_isisz");
  EXPECT_EQ(run.textIn("BuyItFirstDialog", "Text"), "You need to buy this character to select it ");
  run.tap("BuyItFirstOk");
  run.tap("CloseHeroinesButton");
  run.tap("WeaponsButton");
  run.tap("Select_w5y");
  EXPECT_EQ(run.textIn("BuyItFirstDialog", "Text"), " Unlock this weapon to select it ");
  run.tap("BuyItFirstOk");

  // The weapon screen is still on tier Y, so the first tap leads to tier X and the second from
  // there to tier Z.
  run.tap("WeaponsLeftButton");
  run.tap("WeaponsLeftButton");  // round from the first page to the last
  EXPECT_TRUE(run.shown("WeaponsTierZ"));
}

TEST(MenuScenario, ChoiceCardsShowTheirItemAndTellOwnedLockedAndSelectedFromTheFirstFrame) {
  // The three helpers below read a card's picture, the line of one of its marks, and whether it is
  // dimmed. The test then compares equipped, locked and newly won cards on the selection screens
  // and again in the shop.
  MenuRun run;
  ASSERT_TRUE(run.start());
  const auto picture = [&](const std::string& card) {
    const mir::Object* o = run.find(card);
    const mir::Object* p = o != nullptr ? o->findChild("Picture") : nullptr;
    return p != nullptr ? p->get<mir::Image>() : nullptr;
  };
  // The text of the line `mark` ("Lock", "Owned") of a shown card.
  const auto line = [&](const std::string& card, const char* mark) {
    const mir::Object* o = run.find(card);
    const mir::Object* m = o != nullptr ? o->findChild(mark) : nullptr;
    const mir::Object* t = m != nullptr && m->activeInHierarchy() ? m->findChild("Text") : nullptr;
    return t != nullptr ? t->get<mir::Text>()->text() : std::string("<none>");
  };
  const auto dimmed = [&](const std::string& card) {
    const mir::Image* image = picture(card);
    // A picture's red value below 1 is taken as dimmed. A missing picture counts as dimmed too, so
    // an expectation of an undimmed card fails if the card has none.
    return image == nullptr || image->colour().r < 1.0f;
  };

  // The first opening of the weapon screen marks the equipped weapon and locks the others.
  run.tap("WeaponsButton");
  EXPECT_TRUE(run.childShown("Select_w1x", "SelectionMark"));
  EXPECT_FALSE(run.childShown("Select_w1x", "Lock"));
  EXPECT_FALSE(dimmed("Select_w1x"));
  // Makes sure the card has a picture before it is dereferenced, and before a missing one could
  // pass for a dimmed one.
  ASSERT_NE(picture("Select_w3x"), nullptr);
  EXPECT_EQ(picture("Select_w3x")->picture(), "pictures/weapons/w3x.png");
  EXPECT_FALSE(run.childShown("Select_w3x", "SelectionMark"));
  EXPECT_TRUE(run.childShown("Select_w3x", "Lock"));
  EXPECT_EQ(line("Select_w3x", "Lock"), "Locked");
  EXPECT_TRUE(dimmed("Select_w3x"));

  // A weapon won while the screen is open loses its lock, and once chosen takes the mark.
  GameManager::Instance->unlockWeapon("w3x");
  // The lock follows ownership frame by frame, so one step is enough and the screen need not be
  // opened again.
  run.step();
  EXPECT_FALSE(run.childShown("Select_w3x", "Lock"));
  EXPECT_FALSE(dimmed("Select_w3x"));
  run.tap("Select_w3x");
  EXPECT_TRUE(run.childShown("Select_w3x", "SelectionMark"));
  EXPECT_FALSE(run.childShown("Select_w1x", "SelectionMark"));
  run.tap("CloseWeaponsButton");

  run.tap("HeroinesButton");
  EXPECT_EQ(picture("Select_isisz")->picture(), "pictures/heroines/isisz.png");
  EXPECT_TRUE(run.childShown("Select_isisz", "Lock"));
  EXPECT_FALSE(run.childShown("Select_isisx", "Lock"));
  EXPECT_TRUE(run.childShown("Select_isisx", "SelectionMark"));
  run.tap("CloseHeroinesButton");

  // The shop names what is owned, chosen or locked.
  ASSERT_TRUE(run.go(content::kShopScene));
  EXPECT_EQ(line("Item_isisx", "Owned"), "Selected");
  EXPECT_FALSE(run.childShown("Item_isisx", "Lock"));
  EXPECT_TRUE(run.childShown("Item_isisy", "Lock"));
  EXPECT_FALSE(run.childShown("Item_isisy", "Owned"));
  EXPECT_TRUE(dimmed("Item_isisy"));
  run.tap("ShopRightButton");
  EXPECT_EQ(line("Item_w3x", "Owned"), "Selected");
  // Each owned card shows a single word. w1x was equipped at the start and gave way to w3x, so w3x
  // now reads "Selected" and w1x falls back to "Owned".
  EXPECT_EQ(line("Item_w1x", "Owned"), "Owned");
  EXPECT_EQ(picture("Item_w6x")->picture(), "pictures/weapons/w6x.png");
  EXPECT_TRUE(run.childShown("Item_w6x", "Lock"));
}

// ---- sound --------------------------------------------------------------------------------

TEST(MenuScenario, MusicOffAtStartStaysPausedAtItsBeginningUntilSwitchedOn) {
  // Sets the switch in the record and then loads a scene, because a scene's music takes its
  // setting from the record as it starts. The source must be paused at time 0, not playing
  // silently.
  MenuRun run;
  ASSERT_TRUE(run.start());
  run.record().music = false;
  ASSERT_TRUE(run.go(content::kMapScene));
  const mir::AudioSource* music = audioManager::Instance->musicAudio.get();
  ASSERT_NE(music, nullptr);
  run.seconds(0.5);
  EXPECT_TRUE(music->isPaused());
  EXPECT_FALSE(music->isPlaying());
  EXPECT_EQ(music->time(), 0.0f);
  EXPECT_FALSE(audioManager::Instance->musicEnabled);

  ASSERT_TRUE(run.go(content::kMenuScene));
  // The buttons are named after the present state, not after what a tap does: MusicOffButton is
  // shown while the music is off, and tapping it turns the music on.
  EXPECT_TRUE(run.shown("MusicOffButton"));
  EXPECT_FALSE(run.shown("MusicOnButton"));
  run.tap("MusicOffButton");
  // Fetched again after the scene change; `music` points at the source of the map scene.
  const mir::AudioSource* menuMusic = audioManager::Instance->musicAudio.get();
  EXPECT_TRUE(menuMusic->isPlaying());
  EXPECT_TRUE(run.record().music);
  EXPECT_TRUE(run.shown("MusicOnButton"));
  run.seconds(0.5);
  // The clip has run for the half second since the switch. Time spent paused does not count
  // towards its position.
  EXPECT_NEAR(menuMusic->time(), 0.5f, 0.05f);  // from its beginning

  run.tap("MusicOnButton");
  EXPECT_TRUE(menuMusic->isPaused());
  EXPECT_FALSE(run.record().music);
  ASSERT_TRUE(run.go(content::kShopScene));
  // The switch survives a further scene change, this time after being set with the button.
  EXPECT_TRUE(audioManager::Instance->musicAudio->isPaused());
}

TEST(MenuScenario, SoundOffSilencesTheCoinsAndTheSwitchIsStoredAtQuit) {
  MenuRun run;
  ASSERT_TRUE(run.start());
  EXPECT_TRUE(run.shown("SoundOnButton"));
  // As with the music, the button shown names the present state, so tapping SoundOnButton turns
  // the sound off.
  run.tap("SoundOnButton");
  EXPECT_FALSE(run.record().sound);
  EXPECT_TRUE(run.shown("SoundOffButton"));
  EXPECT_FALSE(run.shown("SoundOnButton"));

  ASSERT_TRUE(run.enter(1));
  const mir::AudioSource* coin = audioManager::Instance->coinSoundAudio.get();
  ASSERT_NE(coin, nullptr);
  EXPECT_FALSE(audioManager::Instance->soundEnabled);
  const int collected = run.record().totalCollectedCoins;
  run.seconds(1.0);
  // Calls the coin sound directly, so the check does not hang on whether she happens to touch a
  // coin in that second.
  audioManager::Instance->playCoinSound();
  EXPECT_FALSE(coin->isPlaying());
  // The level's pause screen carries the switches too.
  run.tap("pause");
  run.tap("SoundOffButton");
  EXPECT_TRUE(audioManager::Instance->soundEnabled);
  audioManager::Instance->playCoinSound();
  EXPECT_TRUE(coin->isPlaying());
  // Leaves the sound off again, so that the value in the file after quitting is the one the test
  // looks for.
  run.tap("SoundOnButton");
  EXPECT_GE(run.record().totalCollectedCoins, collected);
  // The path is taken before quit() because it comes from the saveData instance. The file is then
  // read by path, without needing that object.
  const std::filesystem::path file = saveData::Instance->saveFilePath();
  run.engine->quit();
  EXPECT_FALSE(MenuRun::savedIn(file).sound);
}

// ---- currencies in every scene ------------------------------------------------------------

TEST(MenuScenario, EveryScreenShowsTheRecordsCoinsAndKeys) {
  // Visits the four scenes with one record. In each, the texts must match on arrival and follow a
  // change made while the scene is up.
  MenuRun run;
  ASSERT_TRUE(run.start());
  GameManager::Instance->IncreaseCoinBy(1000);  // 1250
  for (const char* scene : {"UI", "Maps", "Shop", "Levels"}) {
    SCOPED_TRACE(scene);
    if (std::string(scene) == "Levels") {
      // The level scene needs a level number, so it is entered as a level and not loaded by name
      // like the others.
      ASSERT_TRUE(run.enter(1));
    } else {
      ASSERT_TRUE(run.go(scene));
    }
    // Read after the scene is up, because coins may be picked up as soon as a level runs.
    const int coins = run.record().TotalCoins;
    EXPECT_EQ(run.text("CoinsText"), std::to_string(coins));
    EXPECT_EQ(run.text("KeysText"), std::to_string(run.record().totalLifeKeys));
    GameManager::Instance->IncreaseLifeKeyBy(1);
    // No step is run between the added key and this line, so the text has to change with the call
    // and not in a later frame.
    EXPECT_EQ(run.text("KeysText"), std::to_string(run.record().totalLifeKeys));
  }
}

// ---- the level scene ----------------------------------------------------------------------

TEST(MenuScenario, TheLevelsVideoOffersGoThroughTheScreenController) {
  // The first tap shows the request alone; the second, with the video set to complete, also brings
  // the revive. The one kill made earlier meets the goal of level 1, so reaching the end
  // afterwards wins.
  MenuRun run;
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.enter(1));
  run.kill(1);
  ASSERT_TRUE(run.fall());
  run.calls();
  run.tap("VideoReviveButton");
  EXPECT_THAT(run.calls(), ElementsAre("video 5"));
  run.ads->complete = true;
  run.tap("VideoReviveButton");
  run.step();
  EXPECT_EQ(run.state(), "playing");
  // Drops the request of the second revive tap, so the next list holds just the video for the
  // double coins.
  run.calls();

  // The win screen's double-coins offer pays the level's coins once more, then goes.
  run.backToStart();
  ASSERT_TRUE(run.reachEnd());
  ASSERT_EQ(run.state(), "won");
  // Read after the win, so the kill bonus is already in it and the difference below is the level's
  // own coins.
  const int coins = run.record().TotalCoins;
  const int levelCoins = run.manager().current_coins;
  ASSERT_TRUE(run.shown("DoubleCoinsButton"));
  run.tap("DoubleCoinsButton");
  run.step();
  EXPECT_THAT(run.calls(), ElementsAre("video 6"));
  EXPECT_EQ(run.record().TotalCoins, coins + levelCoins);
  // The button goes once the reward is paid, so the coins cannot be claimed a second time.
  EXPECT_FALSE(run.shown("DoubleCoinsButton"));
}

TEST(MenuScenario, PauseWorksOnlyWhileTheAttemptIsPlayingSoTheWinBonusIsPaidOnce) {
  // A pause that worked behind the win screen could be followed by a resume, which would start the
  // clock again and let her enter the level end once more for another bonus. The test tries each
  // of these steps after the win.
  MenuRun run;
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.enter(1));
  run.kill(1);
  const int before = run.record().TotalCoins;
  ASSERT_TRUE(run.reachEnd());
  ASSERT_EQ(run.state(), "won");
  const int paid = run.record().TotalCoins;
  // reachEnd() moves her straight into the trigger, so the difference is the bonus alone.
  EXPECT_EQ(paid, before + run.manager().bonus);
  // Behind the win screen, neither the on-screen control nor the key pauses or resumes.
  run.tap("pause");
  EXPECT_FALSE(run.shown("PausePanel"));
  // The key is a second way to the pause besides the on-screen control, so it is tried on its own.
  run.backend->pressKey("pause");
  run.step();
  run.backend->releaseKey("pause");
  run.step();
  EXPECT_FALSE(run.shown("PausePanel"));
  // Calls the manager directly, as the resume button is out of reach without the pause panel. The
  // clock must stay at 0.
  run.manager().ResumeGame();
  EXPECT_EQ(run.timeScale(), 0.0f);
  // Play does not go on behind it: re-entering the level end pays nothing more.
  run.backToStart();
  const mir::Vec3 end = CompletedLevelTrigger::Instance->object().position();
  // Repeats the move of reachEnd() by hand. That method waits for a state other than "playing",
  // which "won" already is, so it would not give the trigger any time to react.
  run.heroine()->object().setPosition({end.x, end.y + 1.5f, 0.0f});
  run.seconds(0.5);
  EXPECT_EQ(run.record().TotalCoins, paid);
  EXPECT_EQ(run.saved().TotalCoins, paid);

  // Leaving the won level for the map gives the map a running clock.
  ASSERT_TRUE(run.tapTo("MapButton", "Maps"));
  // The win had set the time scale to 0, and the scale belongs to the engine, not to the level. It
  // has to be put back on leaving, or the map would stand still.
  EXPECT_EQ(run.timeScale(), 1.0f);
}

TEST(MenuScenario, PauseDoesNothingBehindTheReviveOfferOrTheKillGoalPanel) {
  // Takes the pause through each state in turn: the kill-goal panel, the revive offer, the loss,
  // and finally normal play, where it must still work.
  MenuRun run;
  ASSERT_TRUE(run.start());
  run.record().totalLifeKeys = 0;
  ASSERT_TRUE(run.enter(1));
  ASSERT_TRUE(run.reachEnd());  // no kills yet: the kill-goal panel stops the level
  ASSERT_TRUE(run.shown("KillAllEnemyPanel"));
  run.tap("pause");
  EXPECT_FALSE(run.shown("PausePanel"));
  // The clock is stopped by the kill-goal panel itself, so the missing PausePanel is what shows
  // that the tap did nothing.
  EXPECT_EQ(run.timeScale(), 0.0f);
  run.tap("KillAllEnemyPanelClose");
  EXPECT_EQ(run.timeScale(), 1.0f);
  run.backToStart();

  ASSERT_TRUE(run.fall());
  run.tap("pause");
  EXPECT_FALSE(run.shown("PausePanel"));
  EXPECT_EQ(run.timeScale(), 1.0f);  // the countdown goes on
  // The tap on pause must not have held up the countdown. The 7 seconds leave room for its usual
  // 5.
  ASSERT_TRUE(run.until([&] { return run.state() == "lost"; }, 7.0));
  run.tap("pause");
  EXPECT_FALSE(run.shown("PausePanel"));
  ASSERT_TRUE(run.tapTo("MapButton", "Maps"));

  // While playing, pause and resume work as before, also from the map after a pause.
  ASSERT_TRUE(run.tapTo("L1", "Levels"));
  run.tap("pause");
  EXPECT_TRUE(run.shown("PausePanel"));
  EXPECT_EQ(run.timeScale(), 0.0f);
  run.tap("pause");  // a second pause changes nothing
  EXPECT_TRUE(run.shown("PausePanel"));
  run.tap("ResumeButton");
  EXPECT_EQ(run.timeScale(), 1.0f);
  run.tap("pause");
  ASSERT_TRUE(run.tapTo("MapButton", "Maps"));
  // Leaves from the pause screen without resuming. The map has to get a running clock here too.
  EXPECT_EQ(run.timeScale(), 1.0f);
}

/// The room the shown parts of `panel` take on the screen: its buttons, and for its texts
/// outside buttons their lines (about 1.2 letter heights each, letters about 0.6 of a letter
/// height wide).
std::vector<std::pair<std::string, mir::PixelRect>> shownParts(const mir::Object& panel) {
  std::vector<std::pair<std::string, mir::PixelRect>> parts;
  for (const mir::Button* b : panel.getAllInChildren<mir::Button>())
    parts.emplace_back(b->object().name(), b->screenRect());
  // Font sizes are given in interface units, so they are scaled by the screen size to compare with
  // the pixel rectangles.
  const float scale = mir::uiScale(panel.engine().screenSize());
  for (const mir::Text* t : panel.getAllInChildren<mir::Text>()) {
    // A button's caption lies inside the button and would always count as overlapping it. Empty
    // texts take no room.
    if (t->object().getInParents<mir::Button>() != nullptr || t->text().empty()) continue;
    std::size_t lines = 0;
    std::size_t longest = 0;
    std::size_t from = 0;
    // Counts lines and finds the longest. "Bonus \n90" gives a first line of 6 letters and a
    // second of 2, so lines is 2 and longest is 6. The <= lets an empty line after a final line
    // break count as well, since it takes height too.
    while (from <= t->text().size()) {
      // Without a further line break find() returns npos, and the minimum turns that into the end
      // of the text.
      const std::size_t end = std::min(t->text().find('\n', from), t->text().size());
      longest = std::max(longest, end - from);
      ++lines;
      from = end + 1;
    }
    const float letter = static_cast<float>(t->fontSize()) * scale;
    const mir::PixelRect r = t->screenRect();
    // The width is capped at the text's own rectangle, but the height is not, so too many lines
    // show up as an overlap with the part above or below. With letters 20 pixels high, 2 lines of
    // at most 6 letters take up to 72 by 48 pixels around the centre.
    const float w = std::min(r.w, static_cast<float>(longest) * 0.6f * letter);
    const float h = static_cast<float>(lines) * 1.2f * letter;
    const mir::Vec2 c = r.centre();
    parts.emplace_back(t->object().name(), mir::PixelRect{c.x - w / 2, c.y - h / 2, w, h});
  }
  return parts;
}

// Compares each pair of parts once and names both in the message. The ASSERT returns from this
// helper alone, so the calling test goes on after a missing panel.
void expectApart(const MenuRun& run, const std::string& panelName) {
  SCOPED_TRACE(panelName);
  const mir::Object* panel = run.find(panelName);
  ASSERT_NE(panel, nullptr);
  const auto parts = shownParts(*panel);
  for (std::size_t i = 0; i < parts.size(); ++i)
    for (std::size_t j = i + 1; j < parts.size(); ++j) {
      const mir::PixelRect& a = parts[i].second;
      const mir::PixelRect& b = parts[j].second;
      // Allows one pixel for rounding. For a part at x 0 and 100 wide, a neighbour at x 99 still
      // counts as apart, while one at 98 overlaps if their heights meet as well.
      const bool overlap =
          a.x < b.x + b.w - 1 && b.x < a.x + a.w - 1 && a.y < b.y + b.h - 1 && b.y < a.y + a.h - 1;
      EXPECT_FALSE(overlap) << parts[i].first << " and " << parts[j].first << " overlap";
    }
}

TEST(MenuScenario, TheLevelsScreensKeepTheirLinesAndButtonsApart) {
  // Brings up the pause, win and loss panels in one run, each through play, so that they are
  // measured with the texts and buttons they really show.
  MenuRun run;
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.enter(1));
  run.tap("pause");
  expectApart(run, "PausePanel");
  run.tap("ResumeButton");
  run.kill(1);
  ASSERT_TRUE(run.reachEnd());
  ASSERT_EQ(run.state(), "won");
  expectApart(run, "WonPanel");

  // Without keys and coins the next fall offers neither a key nor a coin revive, and the countdown
  // is left to run out into the loss panel.
  run.record().totalLifeKeys = 0;
  run.record().TotalCoins = 0;
  ASSERT_TRUE(run.tapTo("MapButton", "Maps"));
  ASSERT_TRUE(run.tapTo("L1", "Levels"));
  ASSERT_TRUE(run.fall());
  ASSERT_TRUE(run.until([&] { return run.state() == "lost"; }, 7.0));
  expectApart(run, "LossPanel");
}

// ---- the run summary ----------------------------------------------------------------------

TEST(MenuScenario, TheSummaryListsTheShownButtonsAndPanels) {
  // Takes the summary twice, with the tutorial open and later with the weapon video panel, so that
  // a hidden button or panel is seen to drop out of the lists.
  MenuRun run;
  ASSERT_TRUE(run.start(false));
  content::AttemptSummary s = run.summary();
  EXPECT_THAT(s.panels, ElementsAre("TutorialPanel1"));
  // Captures s by reference, so after s is assigned again the same helper searches the new
  // summary.
  const auto button = [&s](const std::string& name) {
    for (const content::ShownButton& b : s.buttons)
      if (b.name == name) return b;
    // A name not in the list gives this placeholder, which lets a test state that a button is not
    // shown.
    return content::ShownButton{"<none>", "", false};
  };
  EXPECT_EQ(button("PlayButton").label, "Play");
  EXPECT_FALSE(button("PlayButton").interactable);
  EXPECT_EQ(button("TutorialNext").label, "Next");
  EXPECT_TRUE(button("TutorialNext").interactable);
  EXPECT_EQ(button("MusicOnButton").label, "Music: on");
  EXPECT_EQ(button("MusicOffButton").name, "<none>");  // hidden
  EXPECT_EQ(s.buttons.front().name, "PlayButton");     // scene order
  run.tap("TutorialClose");
  run.tap("FreeWeaponsButton");
  s = run.summary();
  // A panel inside another is listed as well, after the one that holds it.
  EXPECT_THAT(s.panels, ElementsAre("WeaponVideoPanel", "ScreenOne"));
  EXPECT_EQ(button("TutorialNext").name, "<none>");
}

}  // namespace
}  // namespace menus_test
