#pragma once
// The map and level choice: locks the level buttons above the highest open level, shows the
// Grass map's lock and offers to open it for a rewarded video, turns the two pages of the map
// choice and starts a level.

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"

/// One on the map screen; it publishes itself in `Instance` at creation.
class LevelController : public mir::Component {
  MIR_COMPONENT(LevelController)
 public:
  /// The map screen's controller (the newest copy wins).
  static inline mir::Ref<LevelController> Instance;

  /// The level buttons: button i stands for level i + 1.
  std::vector<mir::Ref<mir::Button>> NormalMapsButtons;
  /// Texts of the four dialogs.
  mir::Ref<mir::Text> unlockItFirstText;
  mir::Ref<mir::Text> NoMoneyText;
  mir::Ref<mir::Text> wantToUnlockItText;
  mir::Ref<mir::Text> congrtsUnlockedItText;
  /// The four dialogs: unlock this first, not enough coins, unlock it now, congratulations.
  mir::Ref<mir::Object> UnlockItFirst;
  mir::Ref<mir::Object> NoMoney;
  mir::Ref<mir::Object> wantToUnlockIt;
  mir::Ref<mir::Object> congrtsUnlockedIt;
  /// The Grass map's page of level buttons.
  mir::Ref<mir::Object> GrassMap;
  /// The lock drawn over the Grass map's entry.
  mir::Ref<mir::Object> grassMapLock;
  /// The confirming buttons of three dialogs.
  mir::Ref<mir::Button> UnlockItFirstButton;
  mir::Ref<mir::Button> NoMoneyButton;
  mir::Ref<mir::Button> wantToUnlockItButton;
  /// The two pages of the map choice.
  std::vector<mir::Ref<mir::Object>> switchPanels;
  /// The page arrows.
  mir::Ref<mir::Button> rightButton;
  mir::Ref<mir::Button> LeftButton;

  /// Publishes this controller and locks the level buttons.
  void onCreate() override;
  /// Shows the Grass map's lock while that map is locked.
  void onStart() override;

  /// Makes the buttons of levels above the highest open one not interactable.
  void getLock();
  /// Opens the Grass map in place of `closeObject`, or offers to open it for a video.
  void selectGrassMap(const mir::Ref<mir::Object>& closeObject);
  /// Shows the second page of the map choice.
  void goright();
  /// Shows the first page of the map choice.
  void goleft();
  /// Starts the level named `l` ("L" and its number), or loads the scene named `l`.
  void loadLevel(const std::string& l);

 private:
  /// Asks for the rewarded video that opens the Grass map.
  void buyGrassMap();
  /// Loads the shop behind the loading screen. Nothing calls it: the map screen's shop control
  /// goes through its screen controller.
  void gotoShop();
};
