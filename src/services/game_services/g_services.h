#pragma once
// The game-services component: sign-in, the cloud saved game and achievements.

#include <chrono>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/clients/game_services_client.h"
#include "platform/engine/engine.h"
#include "platform/engine/listener.h"
#include "progress/game_services_listener.h"

/// Connects the game to the player's game-services account: signs in (silently at start,
/// interactively on request), links the authentication client, keeps the record in the cloud
/// slot "MirendalDataV" (read after sign-in; written on request, at sign-out and with the first
/// and every fourth local save), unlocks achievements and opens the achievements screen.
///
/// Every client callback is handed to the main-thread queue before it touches anything, so the
/// busy flags, the record and the account controls are only ever used on the main thread; a
/// callback that arrives after this component was removed does nothing. Lives on a surviving
/// object of the first scene; a later copy removes its own object at creation.
class gServices : public mir::Component, public GameServicesListener {
  MIR_COMPONENT(gServices)
 public:
  /// The live game-services component. Saves and the game manager reach it through the
  /// listener interface it implements.
  static inline mir::Published<gServices, GameServicesListener> Instance;

  /// The cloud slot's name.
  static constexpr const char* kSlotName = "MirendalDataV";

  /// The client was configured and the silent sign-in started; set once per run.
  bool initialized = false;

  void onCreate() override;
  /// "vantry start", then initVantryPlayServices.
  void onStart() override;

  /// Configures and activates the client once, and starts the silent sign-in.
  void initVantryPlayServices();
  /// Starts an interactive sign-in unless an account is signed in.
  void signInVantry();
  /// The outcome of either sign-in: on success reads the cloud copy and links the
  /// authentication client; in both cases refreshes the account controls.
  void SignInCallback(bool success);
  /// Starts a cloud read unless a read or write is under way (then the request is dropped).
  void readData();
  /// Starts a cloud write of saveData::getLocalSavedData() unless busy.
  void writeData() override;
  /// Signs the authentication client in with the server auth code.
  void cetNimbrelUid();
  /// Asks for a write, then signs both clients out and refreshes the account controls.
  void signOutVantry();
  /// Reports the achievement complete; a confirmed unlock goes to
  /// GameManager::saveAchievementLockLocaly, a refused one changes nothing.
  void unlockAchievement(const std::string& aID) override;
  /// Opens the achievements screen (drawn by the game from the account's list).
  void showAchievementsUI();

  /// A cloud read / write is under way (for the account screen and tests).
  [[nodiscard]] bool isReading() const noexcept { return reading; }
  [[nodiscard]] bool isWriting() const noexcept { return writing; }

 private:
  void OpenSavedGame();
  void OnSavedGameOpened(mir::SavedGameStatus status, const mir::SavedGameMetadata& game);
  void LoadGameData(const mir::SavedGameMetadata& game);
  void OnSavedGameDataRead(mir::SavedGameStatus status, const std::vector<std::uint8_t>& data);
  void SaveGame(const mir::SavedGameMetadata& game, std::vector<std::uint8_t> savedData,
                std::chrono::milliseconds totalPlaytime);
  void OnSavedGameWritten(mir::SavedGameStatus status, const mir::SavedGameMetadata& game);
  void refreshAccountControls();
  mir::GameServicesClient& client();

  /// A callback for a client: when called (on any thread) it posts `step(*this, args...)` to
  /// the main-thread queue, where it runs only if this component is still alive.
  template <class Step>
  auto onMainThread(Step step) {
    mir::MainThreadQueue* queue = &engine().mainQueue();
    mir::Ref<gServices> self(this);
    return [queue, self, step](auto&&... args) {
      queue->post([self, step,
                   ... values =
                       std::decay_t<decltype(args)>(std::forward<decltype(args)>(args))]() mutable {
        if (gServices* live = self.get()) step(*live, std::move(values)...);
      });
    };
  }

  bool reading = false;
  bool writing = false;
};
