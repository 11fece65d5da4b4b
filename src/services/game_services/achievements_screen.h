#pragma once
// The achievements screen, drawn by the game from the account's list of achievements.

#include <string>
#include <vector>

#include "platform/clients/game_services_client.h"
#include "platform/engine/engine.h"
#include "platform/ui/text.h"

/// A full-screen panel over the current scene: the title, a status line, one line per
/// achievement ("name - Unlocked" or "name - Locked") and a Close button. The lines are the
/// record's catalogue in its order, marked from the account's list of unlocked achievements
/// (identifiers the catalogue does not know come after it). It asks the game-services client
/// for the list when it starts and fills itself in on the main thread when the answer comes;
/// it ends with its scene or its Close button.
class achievementsScreen : public mir::Component {
  MIR_COMPONENT(achievementsScreen)
 public:
  /// Lines shown at most (two columns); the rest of a longer list is left out.
  static constexpr int kMaxLines = 16;
  static constexpr const char* kLoadingText = "Loading achievements...";
  static constexpr const char* kFailedText = "Achievements could not be loaded";
  static constexpr const char* kEmptyText = "No achievements yet";

  /// The open screen of the current scene, or a new one on a new object "AchievementsScreen".
  static achievementsScreen& open(mir::Engine& engine);

  void onStart() override;
  /// Asks for the list again (the screen shows the loading line meanwhile).
  void reload();
  /// Removes the screen.
  void close();

  /// What the screen shows now (for the menu and tests).
  [[nodiscard]] std::string statusText() const { return mir::textOf(status_); }
  [[nodiscard]] std::vector<std::string> lines() const;
  /// The answer of the client, on the main thread.
  void showList(bool success, const std::vector<mir::AchievementEntry>& unlocked);
  /// The shown name of an achievement identifier: its constant's words ("A Warrior"), or the
  /// identifier itself when no constant has it.
  [[nodiscard]] static std::string nameOf(const std::string& id);

 private:
  void build();
  bool built_ = false;
  mir::Ref<mir::Text> status_;
  std::vector<mir::Ref<mir::Text>> lines_;
};
