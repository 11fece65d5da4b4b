/*
 * Carries one attempt at a level from scene start to a win, a loss or a change of scene. Kills
 * reported during play feed killBonus, whose result sits in bonus until a win pays it out or a
 * death hands it to the countdown. LevelWon may stop at the like prompt, and then one of the
 * prompt answers finishes the win. LevelLost picks one revive offer, and the three revives meet in
 * reviveTail.
 */
#include "flow/level_manager.h"

#include <cstdint>
#include <limits>

#include "flow/store_page.h"
#include "flow/timer_end_game.h"
#include "level/level_generator.h"
#include "loading/level_selector.h"
#include "play/player.h"
#include "progress/clamped_int.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"
#include "services/analytics/data_analysis.h"

namespace {

constexpr const char* kNullError = "NULL ERROR HANDELED CHECK IT OUT";
constexpr const char* kLabelError = "THERE IS A HANDELED NULL ERROR CHECK IT OUT ";
/// The last level of the first map; the second map ("Grass") runs from 13 to 24.
constexpr int kLastSandLevel = 12;
constexpr int kLastGrassLevel = 24;
constexpr int kMaxKeyPrice = 500;
constexpr int kMaxKeysToUse = 5;

dataAnalysis* analytics() {
  return dataAnalysis::instance.get();
}

PlayerData* record() {
  return saveData::Instance ? &saveData::Instance->mData : nullptr;
}

int currentLevel() {
  return saveData::Instance ? saveData::Instance->currentLevelNumber : 0;
}

}  // namespace

// ---- lifecycle ----------------------------------------------------------------------------

void LevelManager::onCreate() {
  Instance = this;
}

void LevelManager::onDestroy() {
  // A level left while won or paused would leave the clock stopped for the next scene.
  if (GameManager::Instance) GameManager::Instance->ResumeGame();
}

void LevelManager::onStart() {
  if (GameManager::Instance)
    GameManager::Instance->ResumeGame();
  else
    log(kNullError);
  Update_enemies_Text();
  // A level number without a layout would leave the heroine in an empty level.
  if (!levelHasLayout()) GoToLevel("Maps");
}

bool LevelManager::levelHasLayout() const {
  const LevelGenerator* generator = engine().findComponent<LevelGenerator>();
  if (generator == nullptr) return true;
  // The saved level number outranks the generator's own, which counts only without save data.
  // Levels are numbered from 1 but stored from 0, so level 13 needs a non-null levels[12].
  const int L = saveData::Instance ? currentLevel() : generator->levelNumber;
  return L >= 1 && L <= static_cast<int>(generator->levels.size()) &&
         generator->levels[static_cast<std::size_t>(L - 1)] != nullptr;
}

std::string LevelManager::levelName() const {
  return "L" + std::to_string(currentLevel());
}

// ---- scenes and the game clock ------------------------------------------------------------

void LevelManager::Restart() {
  const std::string scene = engine().activeSceneName();
  if (dataAnalysis* a = analytics()) a->setLevel_RestartEvent(levelName());
  GoToLevel(scene);
}

void LevelManager::GoToLevel(const std::string& levelName) {
  if (!LevelSelector::Instance) return log(kNullError);
  LevelSelector::Instance->LoadLevel(levelName);
}

bool LevelManager::attemptPlaying() const {
  const auto shown = [](const mir::Ref<mir::Object>& o) {
    const mir::Object* object = o.get();
    return object != nullptr && object->activeSelf();
  };
  // LevelLost clears EnemeyCanMove and each revive sets it again, so the whole time of a revive
  // offer counts as not playing.
  if (!EnemeyCanMove || shown(PausePanel)) return false;
  for (const mir::Ref<mir::Object>* screen :
       {&WonPanel, &LossPanel, &likethegameScreen, &rateScreen, &enoughKeysPanel, &enoughMoneyPanel,
        &noKeyNoMoneyPanel, &KillAllEnemyPanel})
    if (shown(*screen)) return false;
  return true;
}

void LevelManager::PauseGame() {
  // Only a running attempt pauses: pausing behind the win screen, a prompt, a revive offer or
  // the kill-goal panel would let Resume restart the clock behind it.
  if (!attemptPlaying()) return;
  mir::setActive(PausePanel, true);
  if (!GameManager::Instance) return log(kNullError);
  GameManager::Instance->PauseGame();
}

void LevelManager::ResumeGame() {
  // Only the pause screen's own pause is resumed here.
  const mir::Object* pause = PausePanel.get();
  if (pause == nullptr || !pause->activeSelf()) return;
  mir::setActive(PausePanel, false);
  if (!GameManager::Instance) return log(kNullError);
  GameManager::Instance->ResumeGame();
}

void LevelManager::NextLevel() {
  const int n = currentLevel();
  const PlayerData* r = record();
  const bool grassOpen = r != nullptr && r->lockOfGrassMap;
  if (n > kLastGrassLevel) return GoToLevel("Maps");
  if (n <= kLastSandLevel || grassOpen) {
    // The logged name is the level just played, formed before the number is raised.
    const std::string name = "L" + std::to_string(n);
    // The number is raised before the scene loads because onStart of the level scene reads it
    // through levelHasLayout. After level 5 the log gets L5 and the save data holds 6.
    if (saveData::Instance) saveData::Instance->currentLevelNumber = n + 1;
    if (dataAnalysis* a = analytics()) a->setLevel_StartEvent(name);
    return GoToLevel("Levels");
  }
  GoToLevel("Maps");
}

// ---- counts of the attempt ----------------------------------------------------------------

void LevelManager::increase_current_coins(int value) {
  current_coins = addClamped(current_coins, value);
}

void LevelManager::increase_current_enemy_kills() {
  current_kills = addClamped(current_kills, 1);
  Update_enemies_Text();
}

int LevelManager::killBonus(int kills, int needed) noexcept {
  // Worked out in 64 bits because 20 times a large count overflows an int. With 12 kills and 10
  // needed it is 240 for the kills plus 100 for the two extra, 340 in all; results outside the int
  // range are cut to its ends.
  std::int64_t b = 20 * static_cast<std::int64_t>(kills);
  if (kills > needed) b += 50 * (static_cast<std::int64_t>(kills) - needed);
  if (b > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (b < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(b);
}

std::string LevelManager::killCountText(int kills) {
  const std::string digits = std::to_string(kills);
  // Tested from the largest down, so each branch knows the digit count: 7 gets three spaces, 42
  // gets two, and 1000 or more gets none.
  if (kills >= 1000) return digits;
  if (kills >= 100) return " " + digits;
  if (kills >= 10) return "  " + digits;
  if (kills >= 1) return "   " + digits;
  return {};
}

void LevelManager::return_extra_info() {
  bonus = killBonus(current_kills, killsneeded);
}

void LevelManager::write_on_extra_info_screen() {
  // Computed before the label check, because the callers pay or pass on bonus even when a label is
  // missing and nothing is written.
  bonus = killBonus(current_kills, killsneeded);
  if (!winCollectedCoinsText || !winKilledEnemiesText || !winBonusText || !loseCollectedCoinsText ||
      !loseKilledEnemiesText || !loseBonusText)
    return log(kLabelError);
  const std::string bonusText = "Bonus \n" + std::to_string(bonus);
  const std::string coinsText = "Collected Coins \n" + std::to_string(current_coins);
  const std::string killsText = "Enemies Killed \n" + std::to_string(current_kills);
  winBonusText->setText(bonusText);
  winCollectedCoinsText->setText(coinsText);
  winKilledEnemiesText->setText(killsText);
  loseBonusText->setText(bonusText);
  loseCollectedCoinsText->setText(coinsText);
  loseKilledEnemiesText->setText(killsText);
}

void LevelManager::Update_enemies_Text() {
  if (!numberOfKilledEnemiesText || !numberOfEnemyKillsNeededText) return log(kLabelError);
  numberOfEnemyKillsNeededText->setText(std::to_string(killsneeded));
  if (current_kills >= 1) numberOfKilledEnemiesText->setText(killCountText(current_kills));
}

void LevelManager::RefreshUIValues() {
  if (!GameManager::Instance) return log(kNullError);
  GameManager::Instance->RefreshAllValues();
}

// ---- the win ------------------------------------------------------------------------------

void LevelManager::LevelWon(const std::string& lName) {
  if (GameManager::Instance)
    GameManager::Instance->PauseGame();
  else
    log(kNullError);
  if (dataAnalysis* a = analytics()) a->setLevel_CompletedEvent(lName, true);
  const PlayerData* r = record();
  if (r != nullptr && !r->likeTheGame && currentLevel() >= r->leveltoRateTheGame) {
    mir::setActive(likethegameScreen, true);
    return;  // the prompt's answer finishes the win
  }
  completeLevelWonFunction();
}

void LevelManager::completeLevelWonFunction() {
  // This must come first: it recomputes the bonus that is paid next. Each call pays again, so a
  // win may reach this method once, either straight from LevelWon or from one prompt answer.
  write_on_extra_info_screen();
  if (GameManager::Instance)
    GameManager::Instance->IncreaseCoinBy(bonus);
  else
    log(kNullError);
  mir::setActive(WonPanel, true);
}

void LevelManager::likethegame() {
  // Only records the answer. The win stays open until ratethegame or notratingthegame finishes it.
  if (PlayerData* r = record()) r->likeTheGame = true;
  if (dataAnalysis* a = analytics()) a->set_LiketheGameEvent(true);
}

void LevelManager::dontlikethegame() {
  // Moves the threshold, not the current level: 4 becomes 6, and the prompt is due again from a
  // win at level 6.
  if (PlayerData* r = record()) r->leveltoRateTheGame = addClamped(r->leveltoRateTheGame, 2);
  if (dataAnalysis* a = analytics()) a->set_LiketheGameEvent(false);
  completeLevelWonFunction();
}

void LevelManager::ratethegame() {
  if (dataAnalysis* a = analytics()) a->set_ratetheGameEvent(true);
  if (PlayerData* r = record()) {
    r->ratedTheGame = true;
    r->likeTheGame = true;
  }
  // The result is ignored, so the win is finished even when no page opens.
  StorePage::of(engine()).open();
  completeLevelWonFunction();
}

void LevelManager::notratingthegame() {
  if (PlayerData* r = record()) r->leveltoRateTheGame = addClamped(r->leveltoRateTheGame, 2);
  if (dataAnalysis* a = analytics()) a->set_ratetheGameEvent(false);
  completeLevelWonFunction();
}

// ---- the death and the revives ------------------------------------------------------------

void LevelManager::LevelLost() {
  // Also blocks pausing, through attemptPlaying. The game clock is left running because the
  // countdown subtracts game time and would stand still under a pause.
  EnemeyCanMove = false;
  write_on_extra_info_screen();

  const PlayerData* r = record();
  if (r == nullptr) log(kNullError);
  const int keys = r != nullptr ? r->totalLifeKeys : 0;
  const int coins = r != nullptr ? r->TotalCoins : 0;
  mir::Ref<mir::Object> offer;
  // Keys are tried before coins. With keysToUse at 2 and keyPrice at 250, a player with 1 key and
  // 300 coins is offered the purchase; without a record both amounts are 0.
  if (keys >= keysToUse) {
    mir::setText(keyReviveButtonText, "Use " + std::to_string(keysToUse) + " to Revive");
    offer = enoughKeysPanel;
  } else if (coins >= keyPrice) {
    mir::setText(reviveButtonText, "Buy Key for " + std::to_string(keyPrice) + " Coins");
    offer = enoughMoneyPanel;
  } else {
    offer = noKeyNoMoneyPanel;
  }
  mir::setActive(offer, true);

  // The countdown sits in the shown offer, so the lookup among active objects finds its own.
  TimerEndGame* countdown = engine().findComponent<TimerEndGame>();
  if (countdown == nullptr) return log(kNullError);
  countdown->SetStartTime(afterDeathTimer, bonus);
}

// Does not check the key count itself; it relies on LevelLost showing this offer only when there
// are enough.
void LevelManager::ActuallyUseKey() {
  EnemeyCanMove = true;
  if (GameManager::Instance)
    GameManager::Instance->DecreaseLifeKeyBy(keysToUse);
  else
    log(kNullError);
  if (dataAnalysis* a = analytics()) a->setLifeKey_UsedEvent(levelName(), keysToUse);
  // Raised after the charge and the log, which need the number of keys just paid. From 1 it
  // reaches 5 after four uses and stays there.
  if (keysToUse < kMaxKeysToUse) ++keysToUse;
  reviveTail();
}

void LevelManager::ReviveWithNoKey() {
  if (GameManager::Instance)
    GameManager::Instance->DecreaseCoinBy(keyPrice);
  else
    log(kNullError);
  if (dataAnalysis* a = analytics()) a->setBoughtKeyForRevieve(keyPrice, levelName());
  // From 200 the sixth purchase brings the price to 500, where it stays.
  if (keyPrice < kMaxKeyPrice) keyPrice += 50;
  EnemeyCanMove = true;
  reviveTail();
}

void LevelManager::RevieveWithVideo() {
  EnemeyCanMove = true;
  reviveTail();
}

void LevelManager::reviveTail() {
  mir::Ref<Player> heroine = engine().findComponent<Player>();
  mir::setActive(PausePanel, false);
  mir::setActive(WonPanel, false);
  // Hiding the offer also stops the countdown inside it, which would otherwise run out, pay the
  // bonus and end the attempt as a loss.
  mir::setActive(enoughKeysPanel, false);
  mir::setActive(noKeyNoMoneyPanel, false);
  mir::setActive(enoughMoneyPanel, false);
  mir::setActive(LossPanel, false);
  if (GameManager::Instance)
    GameManager::Instance->ResumeGame();
  else
    log(kNullError);
  // By now the panels are hidden and the clock runs, so without a heroine only the respawn is left
  // out.
  if (!heroine) return log(kNullError);
  heroine->RespawnToLastCheckPoint();
}
