/*
 * Applies game events to the live player record and tells the screen, analytics, game services,
 * advert and level listeners about them. A typical change fetches the record, alters it with
 * clamped arithmetic, refreshes the texts, saves, and then asks for achievements that the new
 * value may have earned. Achievement rewards take a round trip: checkAchievement only sends a
 * request, and saveAchievementLockLocaly pays once the services confirm. Closed videos are posted
 * to a mailbox and granted in onFrame, through the same methods that other changes use.
 */
#include "progress/game_manager.h"

#include <array>

#include "platform/engine/listener.h"
#include "progress/clamped_int.h"
#include "progress/game_services_listener.h"
#include "progress/level_counts_listener.h"
#include "progress/progress_analytics_listener.h"
#include "progress/progress_screen_listener.h"
#include "progress/reward_video_listener.h"
#include "progress/save_data.h"
#include "progress/vantry_ids.h"

namespace {

constexpr const char* kNoLevelManager = "Level manager null error handeled as it should";
constexpr const char* kNullError = "NULL ERROR HANDELED CHECK IT OUT";

// The managers on higher floors that the game manager calls, through the listener interfaces
// they publish; each is null when absent, and the call is skipped as for an absent Instance.
ProgressScreenListener* ui() {
  return mir::listener<ProgressScreenListener>();
}
ProgressAnalyticsListener* analytics() {
  return mir::listener<ProgressAnalyticsListener>();
}
GameServicesListener* gameServices() {
  return mir::listener<GameServicesListener>();
}
RewardVideoListener* ads() {
  return mir::listener<RewardVideoListener>();
}
LevelCountsListener* levelManager() {
  return mir::listener<LevelCountsListener>();
}

// Gives the level label for analytics, for example "L4" for level 4, and "L0" when there is no
// saveData.
std::string levelName() {
  return "L" + std::to_string(saveData::Instance ? saveData::Instance->currentLevelNumber : 0);
}

}  // namespace

// ---- helpers ------------------------------------------------------------------------------

PlayerData* GameManager::record() const {
  // Points into the live saveData component, so the result is good only while that instance lives.
  // Methods fetch it anew on entry instead of keeping it.
  return saveData::Instance ? &saveData::Instance->mData : nullptr;
}

void GameManager::save() const {
  if (saveData::Instance) saveData::Instance->saveLocal();
}

void GameManager::coinTexts() const {
  if (ProgressScreenListener* u = ui()) u->updateCoins();
}

void GameManager::keyTexts() const {
  if (ProgressScreenListener* u = ui()) u->UpdateKeys();
}

// Returns void so that callers can log and leave in one statement, as in `return
// missingReference();`. Nothing has been changed in the record at that point.
void GameManager::missingReference() const {
  log(kNullError);
}

// ---- lifecycle ----------------------------------------------------------------------------

void GameManager::onCreate() {
  // A second copy, made when the first scene loads again, asks for its own removal and returns
  // before it can replace Instance or be kept across loads.
  if (Instance && Instance.get() != this) {
    engine().remove(object());
    return;
  }
  Instance = this;
  engine().keepAcrossLoads(object());
}

void GameManager::onStart() {
  // The mirrors start from the record. Without a record they keep their earlier values, and the
  // texts are still refreshed below.
  if (PlayerData* r = record()) {
    TotalNumberOfLifeKeis = r->totalLifeKeys;
    TotalCoinsCollected = r->TotalCoins;
  } else {
    missingReference();
  }
  coinTexts();
  keyTexts();
}

// ---- currencies and counters --------------------------------------------------------------

void GameManager::IncreaseCoinBy(int value) {
  PlayerData* r = record();
  if (r == nullptr) return missingReference();
  // The sum stops at the int limit: 2147483640 plus 10 gives 2147483647. The order matters too,
  // since the texts and the save must see the new balance.
  r->TotalCoins = addClamped(r->TotalCoins, value);
  coinTexts();
  save();
}

void GameManager::DecreaseCoinBy(int value) {
  PlayerData* r = record();
  if (r == nullptr) return missingReference();
  // Nothing here compares value with the balance, so the caller must have checked that the coins
  // are there.
  r->TotalCoins = subtractClamped(r->TotalCoins, value);
  coinTexts();
  save();
}

void GameManager::IncreaseCollectedCoins(int value) {
  PlayerData* r = record();
  if (r == nullptr) return missingReference();
  // The pickup goes into the lifetime total and the balance alike, while IncreaseCoinBy moves the
  // balance alone. Rewards and doubled coins therefore do not count as collected.
  r->totalCollectedCoins = addClamped(r->totalCollectedCoins, value);
  r->TotalCoins = addClamped(r->TotalCoins, value);
  TotalCoinsCollected = addClamped(TotalCoinsCollected, value);
  // The level's own count is optional: without a level manager the player still keeps the coins,
  // and only a message is logged.
  if (LevelCountsListener* level = levelManager()) {
    level->increase_current_coins(value);
  } else {
    log(kNoLevelManager);
  }
  coinTexts();
  save();
}

void GameManager::IncreaseLifeKeyBy(int value) {
  PlayerData* r = record();
  if (r == nullptr) return missingReference();
  r->totalLifeKeys = addClamped(r->totalLifeKeys, value);
  TotalNumberOfLifeKeis = addClamped(TotalNumberOfLifeKeis, value);
  keyTexts();
  save();
}

void GameManager::DecreaseLifeKeyBy(int value) {
  PlayerData* r = record();
  if (r == nullptr) return missingReference();
  // Balance and used total move together before the save. With 3 keys and 4 used, spending 1
  // leaves 2 and 5, which meets the first threshold below.
  r->totalLifeKeys = subtractClamped(r->totalLifeKeys, value);
  r->totalUsedLifeKeys = addClamped(r->totalUsedLifeKeys, value);
  TotalNumberOfLifeKeis = subtractClamped(TotalNumberOfLifeKeis, value);
  keyTexts();
  save();
  // Each threshold on its own: a request that failed earlier is made again here.
  const VantryIds& ids = VantryIds::values();
  // The tests are not exclusive: at 20 used keys the first two both run, and checkAchievement
  // returns at once for a row that is already unlocked.
  if (r->totalUsedLifeKeys >= 5) checkAchievement(ids.achievement_revive_the_dead);
  if (r->totalUsedLifeKeys >= 20) checkAchievement(ids.achievement_warrior_of_the_dead);
  if (r->totalUsedLifeKeys >= 50) checkAchievement(ids.achievement_king_of_the_dead);
}

void GameManager::IncreasEnemyKill() {
  PlayerData* r = record();
  if (r == nullptr) return missingReference();
  if (LevelCountsListener* level = levelManager()) {
    level->increase_current_enemy_kills();
  } else {
    log(kNoLevelManager);
  }
  r->numberOfKilledEnemies = addClamped(r->numberOfKilledEnemies, 1);
  save();
  const VantryIds& ids = VantryIds::values();
  // The count was raised above, so the fifth kill itself arrives here as 5 and asks for its
  // achievement.
  switch (r->numberOfKilledEnemies) {
    case 5:
      checkAchievement(ids.achievement_a_warrior);
      break;
    case 50:
      checkAchievement(ids.achievement_true_egyptian_warrior);
      break;
    case 100:
      checkAchievement(ids.achievement_army_destroyer);
      break;
    default:
      break;
  }
}

void GameManager::IncreaseWatchedAds(bool rewardAd) {
  PlayerData* r = record();
  if (r == nullptr) return missingReference();
  if (rewardAd) {
    r->totalWatchedRewardAds = addClamped(r->totalWatchedRewardAds, 1);
  } else {
    r->totalWatchedInterstitialAds = addClamped(r->totalWatchedInterstitialAds, 1);
  }
  save();
}

void GameManager::RefreshAllValues() {
  coinTexts();
  keyTexts();
}

// ---- unlocks ------------------------------------------------------------------------------

void GameManager::UnlockGrassMap() {
  PlayerData* r = record();
  if (r == nullptr) return missingReference();
  // True means open here, despite the field's name.
  r->lockOfGrassMap = true;
  if (ProgressAnalyticsListener* a = analytics()) a->setMapUnlocked("GrassMap");
  save();
  checkAchievement(VantryIds::values().achievement_oasis_king);
}

void GameManager::unlockCharacter(const std::string& CharacterId) {
  PlayerData* r = record();
  if (r == nullptr) return missingReference();
  if (!r->characterInfos) return;
  // By index: a save or an analytics call may not change the list, but must not be trusted to.
  for (std::size_t i = 0; r->characterInfos && i < r->characterInfos->size(); ++i) {
    characterInfo& row = (*r->characterInfos)[i];
    // The id of a row is optional, and an absent one matches no text. The walk goes on after a
    // match, so duplicate rows are unlocked as well.
    if (row.characterId != CharacterId) continue;
    row.unlocked = true;
    if (ProgressAnalyticsListener* a = analytics()) a->setCharacterUnlocked(CharacterId);
    save();
    // isisx has no case because she starts unlocked in the default catalogue.
    if (CharacterId == "isisy") {
      checkAchievement(VantryIds::values().achievement_mother_of_pharaohs);
    } else if (CharacterId == "isisz") {
      checkAchievement(VantryIds::values().achievement_goddess_of_magic);
    }
  }
}

bool GameManager::checkCharacterLock(const std::string& characterId) const {
  const PlayerData* r = record();
  if (r == nullptr || !r->characterInfos) return false;
  for (const characterInfo& row : *r->characterInfos)
    if (row.characterId == characterId) return row.unlocked;
  return false;
}

void GameManager::unlockWeapon(const std::string& weaponId) {
  PlayerData* r = record();
  if (r == nullptr) return missingReference();
  // The list and its size are read again on each round, since the analytics call and the save run
  // between rounds. row is not used after those calls. An unknown id changes no row, but the tier
  // tests below still run.
  for (std::size_t i = 0; r->weaponsInfos && i < r->weaponsInfos->size(); ++i) {
    weaponInfo& row = (*r->weaponsInfos)[i];
    if (row.weaponId != weaponId) continue;
    row.unlocked = true;
    if (ProgressAnalyticsListener* a = analytics()) a->setWeaponUnlocked(weaponId);
    save();
  }
  // Builds the ids w1 to w6 with the tier letter, such as "w1x" to "w6x", and stops at the first
  // one not owned. A missing row counts as not owned.
  auto tierComplete = [this](char tier) {
    for (char number = '1'; number <= '6'; ++number)
      if (!checkWeaponLock(std::string{'w', number, tier})) return false;
    return true;
  };
  const VantryIds& ids = VantryIds::values();
  if (tierComplete('x')) {
    checkAchievement(ids.achievement_assassin);
  } else if (tierComplete('y')) {
    checkAchievement(ids.achievement_dark_souls_assassin);
  } else if (tierComplete('z')) {
    checkAchievement(ids.achievement_king_of_assassination);
  }
}

bool GameManager::checkWeaponLock(const std::string& weaponId) const {
  const PlayerData* r = record();
  if (r == nullptr || !r->weaponsInfos) return false;
  bool owned = false;
  // There is no early return, so with duplicate rows a later one overrides an earlier one: false
  // followed by true gives true. checkCharacterLock instead stops at the first match.
  for (const weaponInfo& row : *r->weaponsInfos)
    if (row.weaponId == weaponId) owned = row.unlocked;
  return owned;
}

void GameManager::unlockNewLevel() {
  PlayerData* r = record();
  if (r == nullptr) return missingReference();
  // Instance needs no test of its own, because record() returns a pointer only when it is set.
  // With n = 4 the record gets 5, and the first achievement test below applies.
  const int n = saveData::Instance->currentLevelNumber;
  r->maxLevelReached = addClamped(n, 1);
  save();
  const VantryIds& ids = VantryIds::values();
  if (n == 4) checkAchievement(ids.achievement_egyptian_warrior);
  if (n == 9) checkAchievement(ids.achievement_the_true_king);
  if (n == 19) checkAchievement(ids.achievement_king_of_egypt);
}

// ---- achievements -------------------------------------------------------------------------

void GameManager::checkAchievement(const std::string& aId) {
  const PlayerData* r = record();
  if (r == nullptr) return missingReference();
  // The game services may confirm at once and so change a row's flag while this walks.
  for (std::size_t i = 0; r->achievements && i < r->achievements->size(); ++i) {
    const achievement& row = (*r->achievements)[i];
    if (row.achievementId != aId) continue;
    // A confirmed achievement ends the walk without a request, which is what makes repeated calls
    // from the counters harmless.
    if (row.unlocked) return;
    if (GameServicesListener* g = gameServices()) g->unlockAchievement(aId);
    // The confirmation can arrive inside the request and run saveAchievementLockLocaly, so the
    // record is fetched again before the loop touches it.
    r = record();
    if (r == nullptr) return;
  }
}

void GameManager::saveAchievementLockLocaly(const std::string& aId) {
  PlayerData* r = record();
  if (r == nullptr) return missingReference();
  for (std::size_t i = 0; r->achievements && i < r->achievements->size(); ++i) {
    achievement& row = (*r->achievements)[i];
    // A row already unlocked has been paid: a repeated confirmation pays nothing.
    if (row.achievementId != aId || row.unlocked) continue;
    // The flag is set before the coins are paid. A confirmation that arrives during the payment
    // then finds the row unlocked and pays nothing, and the save inside IncreaseCoinBy already
    // sees flag and coins together.
    row.unlocked = true;
    // The reward is copied out first, so that row is not needed once the calls below have run.
    const int reward = row.reward;
    IncreaseCoinBy(reward);
    if (ProgressAnalyticsListener* a = analytics()) a->set_UnlockAchievementEent(aId);
    save();
  }
}

// ---- game clock and start -----------------------------------------------------------------

void GameManager::PauseGame() {
  engine().clock().setTimeScale(0.0f);
}

void GameManager::ResumeGame() {
  engine().clock().setTimeScale(1.0f);
}

void GameManager::SelectPlayer(mir::Component* player) {
  selectedPlayer = player;
}

void GameManager::StartGame() {
  if (selectedPlayer) engine().loadSceneAsync(1);
}

// ---- rewarded videos ----------------------------------------------------------------------

void GameManager::HanldeAdClosedEvents(bool rewardAdCompleted, int rewardNumber) {
  // Only stores the outcome, because this may run on any thread. The record, the listeners and the
  // engine are left to onFrame.
  closedRewardAd.post({rewardAdCompleted, rewardNumber});
}

void GameManager::onFrame() {
  const std::optional<ClosedRewardAd> ad = closedRewardAd.take();
  if (!ad) return;
  log("in outOfMainThread Call");
  // A video closed before its end skips this block: it grants nothing and is not counted, but the
  // closing steps below still run for it.
  if (ad->completed) {
    log("RewardAd Clompleted");
    grantReward(ad->rewardNumber);
    IncreaseWatchedAds(true);
    if (RewardVideoListener* v = ads()) v->RequestRewardBasedVideo();
    if (ProgressAnalyticsListener* a = analytics()) a->setRewardAdFinished();
    if (RewardVideoListener* v = ads()) v->RewardAdRequested = false;
    log("out of rewardAd Completed");
  }
  // Both outcomes pass through here: the request flag is cleared, the next video is asked for and
  // the closing is reported.
  log("RewardAdClosed");
  if (RewardVideoListener* v = ads()) {
    v->RewardAdRequested = false;
    v->RequestRewardBasedVideo();
  }
  if (ProgressAnalyticsListener* a = analytics()) a->setRewardAdClosed();
}

// Without an advert listener there is nobody to say that the level was left, so the level counts
// as open and the grant goes ahead.
bool GameManager::videoLevelOpen() const {
  const RewardVideoListener* v = ads();
  return v == nullptr || v->videoLevelOpen();
}

void GameManager::grantReward(int rewardNumber) {
  PlayerData* r = record();
  if (r == nullptr) return missingReference();
  // The number chooses the reward: 1 pays rewardCoinsValue coins (250 by default), 2 one life key,
  // 4 the Grass map, 5 a revive, 6 doubled coins, and 3, 7 and 8 pass on to the w2x, w2y and w2z
  // steps of the advert listener. A number outside 1 to 8 grants nothing.
  switch (rewardNumber) {
    case 1:
      IncreaseCoinBy(r->rewardCoinsValue);
      break;
    case 2:
      IncreaseLifeKeyBy(1);
      break;
    case 3:
      if (RewardVideoListener* v = ads()) v->updateW2xStatus();
      break;
    case 4:
      if (ProgressScreenListener* u = ui()) u->close_grass_lock();
      UnlockGrassMap();
      break;
    case 5:
      // The revive belongs to the level the video was asked in; after that level was left
      // (or replaced by another attempt) there is nobody to revive.
      if (!videoLevelOpen()) return missingReference();
      if (ProgressAnalyticsListener* a = analytics()) a->setRewardAdForRevive(levelName());
      if (ProgressScreenListener* u = ui()) u->closeadFailed();
      if (RewardVideoListener* v = ads()) v->callLevelMangerReviveFunction();
      break;
    case 6: {
      // Doubles the coins of the level the video was asked in, and of no other.
      if (!videoLevelOpen()) return missingReference();
      // The label is taken before the screen and coin calls, so the report at the end names the
      // level as it was when the grant began.
      const std::string name = levelName();
      if (ProgressScreenListener* u = ui()) {
        u->closeadFailed();
        u->disableDoubleCoinsButton();
      }
      if (LevelCountsListener* level = levelManager()) {
        // These coins entered the balance once when they were picked up, so paying the count again
        // doubles them: 40 collected add another 40. IncreaseCoinBy leaves current_coins as it is.
        IncreaseCoinBy(level->current_coins);
      } else {
        missingReference();
      }
      if (ProgressAnalyticsListener* a = analytics()) a->setRewardAdForDoubleCoins(name);
      break;
    }
    case 7:
      if (RewardVideoListener* v = ads()) v->updateW2YStatus();
      break;
    case 8:
      if (RewardVideoListener* v = ads()) v->updateW2ZStatus();
      break;
    default:
      break;
  }
}
