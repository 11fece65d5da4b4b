#pragma once
// The screen controller of the menus and of the level scene: the coin and key texts, a carousel
// of pages, the advert-failed screen, the Grass map lock, the double-coins buttons, the weapon
// video panel, scene loads for the menu's controls, the rewarded-video requests of the scenes'
// offer controls and the screen name for analytics.

#include <memory>
#include <string>
#include <vector>

#include "flow/countdown_screen_listener.h"
#include "platform/engine/engine.h"
#include "platform/engine/listener.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "progress/progress_screen_listener.h"
#include "services/ads/ads_screen_listener.h"

/// One per scene that shows coins and keys; it publishes itself in `Instance` at creation (the
/// newest copy wins). Saves, the game manager, the countdown and the rewarded videos reach it
/// through the listener interfaces it implements. Every reference is optional: what a scene
/// lacks is skipped.
class uiHandler : public mir::Component,
                  public ProgressScreenListener,
                  public AdsScreenListener,
                  public CountdownScreenListener {
  MIR_COMPONENT(uiHandler)
 public:
  /// The controller of the current scene (the newest copy wins).
  static inline mir::Published<uiHandler, ProgressScreenListener, AdsScreenListener,
                               CountdownScreenListener>
      Instance;

  /// The pages of a carousel; one is shown at a time.
  std::vector<mir::Ref<mir::Object>> lists;
  /// Index of the shown page.
  int currentSelectedList = 0;
  /// Every text of the scene that shows the coin count.
  std::vector<mir::Ref<mir::Text>> CoinsTexts;
  /// Every text of the scene that shows the key count.
  std::vector<mir::Ref<mir::Text>> keysTexts;
  /// The weapon video panel's page that offers the next Head of Dart weapon.
  mir::Ref<mir::Object> screenOne;
  /// The weapon video panel's page shown once all three Head of Dart weapons are owned.
  mir::Ref<mir::Object> screenTwo;
  /// The advert-failed screen.
  mir::Ref<mir::Object> adFailedScreen;
  /// The lock drawn over the Grass map.
  mir::Ref<mir::Object> grassLock;
  /// The buttons that offer doubled level coins for a video.
  std::vector<mir::Ref<mir::Object>> doubleCoinsButton;
  /// Pictures of the Head of Dart weapons: w2x, w2y, w2z.
  std::vector<std::string> w2Images;
  /// The offer text of the weapon video panel.
  mir::Ref<mir::Text> w2Text;
  /// The texts of the coins-for-a-video offers.
  std::vector<mir::Ref<mir::Text>> coinRewardValueText;
  /// The picture shown by the weapon video panel.
  mir::Ref<mir::Image> showenImage;

  /// Publishes this controller and reports the screen name.
  void onCreate() override;
  /// Coin and key texts.
  void onStart() override;

  /// Refreshes the coin texts, then the key texts. Called by every save.
  void refreshUI() override;
  /// Shows the record's coin count in every coin text.
  void updateCoins() override;
  /// Shows the record's key count in every key text.
  void UpdateKeys() override;
  /// Loads a scene by name behind the loading screen (the menu's controls).
  void loadScene(const std::string& sceneName);
  /// Reports the shown screen to analytics.
  void changeScreenName(const std::string& name);
  /// Turns the carousel one page on, from the last page back to the first.
  void rightOnList();
  /// Turns the carousel one page back, from the first page round to the last.
  void leftOnList();
  /// Shows the advert-failed screen.
  void adFailed() override;
  /// Hides the advert-failed screen.
  void closeadFailed() override;
  /// Hides the Grass map's lock.
  void close_grass_lock() override;
  /// Hides every double-coins button.
  void disableDoubleCoinsButton() override;
  /// Refreshes the coin-offer texts and the weapon video panel. The panel's count of videos
  /// reads a needed count of 0 as 2 ("w2y") or 3 ("w2z") and shows between one and all of them.
  void updateAdsStauts() override;
  /// Asks the rewarded-video component for a video with `rewardNumber`.
  void CallRewardAd(int rewardNumber);

  /// The reward number of the Head of Dart weapon the panel offers now (3, 7 or 8), or 0 when
  /// all three are owned. The panel's offer control asks for this number.
  [[nodiscard]] static int weaponVideoReward();
};
