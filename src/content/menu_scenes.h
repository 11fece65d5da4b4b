#pragma once
// The menu scenes "UI", "Maps" and "Shop". Object names are what input scripts, the bot and
// tests click; only one panel of a kind is shown at a time, so some names repeat.
//
// "UI" (uiHandler, audioManager, TutorialsManager):
//  - "CoinsText", "KeysText"; "PlayButton" (to "Maps"), "ShopButton" (to "Shop"),
//    "HeroinesButton", "WeaponsButton" (the selection screens), "FreeWeaponsButton" (the weapon
//    video panel), "FreeCoinsButton" (reward 1, its caption the coin offer), "FreeKeyButton"
//    (reward 2);
//  - the switches "SoundOnButton"/"SoundOffButton" and "MusicOnButton"/"MusicOffButton" (the
//    one shown says the state; a click turns it over);
//  - "ServicesPlace" with the service controls (see menu_services.h);
//  - "HeroineSelectPanel": "Select_isisx", "Select_isisy", "Select_isisz", each with its
//    "SelectionMark"; "CloseHeroinesButton";
//  - "WeaponSelectPanel": pages "WeaponsTierX", "WeaponsTierY", "WeaponsTierZ" (the first
//    shown) with "Select_w1x" ... "Select_w6z"; "WeaponsLeftButton", "WeaponsRightButton",
//    "CloseWeaponsButton"; each heroine and weapon card holds "NameText", "Picture", "InfoText",
//    "Lock" (shown while not owned) and "SelectionMark" (see item_cards.h);
//  - "BuyItFirstDialog" (asked when an item not owned is chosen): "BuyItFirstOk";
//  - "WeaponVideoPanel": "ScreenOne" ("WatchWeaponVideoButton", reward 3, 7 or 8 for the
//    weapon offered), "ScreenTwo"; "CloseWeaponVideoButton";
//  - "AdFailedPanel": "CloseAdFailedButton";
//  - the tutorial "TutorialPanel1" ... "TutorialPanel5", each with "TutorialNext" (not on the
//    last) and "TutorialClose"; while it runs "PlayButton", "ShopButton", "HeroinesButton",
//    "WeaponsButton" and the three video offers are inert.
//
// The run summary names the panels, dialogs and pages shown (ui::PanelMark).
//
// "Maps" (uiHandler, audioManager, LevelController):
//  - "CoinsText", "KeysText", "BackButton" (to "UI"), "ShopButton" (to "Shop");
//  - "SandMapPage" (shown first): "L1" ... "L12";
//  - "GrassMapPage": "GrassEntry" with "GrassMapButton" and "GrassMapLock" (shown while the
//    map is locked; the uiHandler's grassLock too), and "GrassMap" with "L13" ... "L25";
//  - "MapRightButton", "MapLeftButton": the pages;
//  - dialogs "UnlockItFirstDialog" ("UnlockItFirstOk"), "NoMoneyDialog" ("NoMoneyOk"),
//    "WantToUnlockItDialog" ("WatchMapVideoButton", reward 4, and "CloseUnlockMapDialog"),
//    "CongratsUnlockedItDialog" ("CongratsOk"), which takes the offer's place once a video has
//    opened the map.
//
// "Shop" (uiHandler with the pages as its carousel, audioManager, one shopController per item):
//  - "CoinsText", "KeysText", "BackButton" (to "UI"), "MapsButton" (to "Maps");
//  - "ShopLeftButton", "ShopRightButton": the pages;
//  - "KeysAndHeroinesPage" (shown first): "BuyKeys1" (1 key, 100 coins), "BuyKeys5" (5, 400),
//    "BuyKeys10" (10, 750), "Buy_isisx", "Buy_isisy", "Buy_isisz";
//  - "WeaponsTierXPage", "WeaponsTierYPage", "WeaponsTierZPage": "Buy_w1x" ... "Buy_w6z";
//  - each item's object "Item_" + id (or "Keys1", ...) holds its "Picture", its "Lock" and, for
//    heroines and weapons, "Owned" (see item_cards.h);
//  - dialogs "YouHaveItDialog" ("YouHaveItOk"), "YouUnlockedItDialog" ("YouUnlockedItOk"),
//    "NoMoneyDialog" ("NoMoneyOk").

namespace mir {
class Engine;
}

namespace content {

/// The key packs of the shop: keys and price in coins.
struct KeyPack {
  int amount;
  int cost;
};
inline constexpr KeyPack kKeyPacks[3] = {{1, 100}, {5, 400}, {10, 750}};

}  // namespace content
