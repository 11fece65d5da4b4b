#pragma once
// The account and sharing controls of a screen.

#include <string>

#include "platform/engine/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"

/// Carries the operations of the account buttons: sign in and out, read and write the cloud
/// saved game, unlock an achievement, show the achievements screen, and share the game. It
/// keeps the sign-in and sign-out buttons in step with the account. Belongs to its scene; the
/// newest copy is `Instance`.
class gServicesController : public mir::Component {
  MIR_COMPONENT(gServicesController)
 public:
  /// The most recently created controller.
  static inline mir::Ref<gServicesController> Instance;

  /// The sign-in button.
  mir::Ref<mir::Button> loginButton;
  /// The sign-out button.
  mir::Ref<mir::Button> signoutButton;
  /// A panel asking the player to sign in first.
  mir::Ref<mir::Object> signinFirstPanel;
  /// Where the screen says what sharing did (a desktop copies the link to the clipboard).
  mir::Ref<mir::Text> shareNotice;

  static constexpr const char* kShareSubject =
      "Hi, Play this amazing game with me its called Mirendal with.";
  static constexpr const char* kChooserTitle = "Share The Game with Your friends";
  static constexpr const char* kContentType = "text/plain";
  static constexpr const char* kCopiedNotice = "Share link copied to the clipboard";
  static constexpr const char* kNotCopiedNotice = "The share link could not be copied";

  void onCreate() override;
  /// changeLoginStatus.
  void onStart() override;

  /// Shows the sign-out button while an account is signed in, else the sign-in button.
  void changeLoginStatus();
  void readVantryData();
  void writeDataToVantry();
  void signInVantry();
  void signoutVantry();
  void unlockAchievement(const std::string& aID);
  /// The achievements screen while signed in, else the sign-in-first panel.
  void showAchievementsUI();
  /// Shares the game (records "Shared_Game" first), and says on the screen what happened.
  void shareGame();

  /// The share link setting (data/settings/links.json, member "shareLink"); "" when missing.
  [[nodiscard]] static std::string shareLinkSetting();
};
