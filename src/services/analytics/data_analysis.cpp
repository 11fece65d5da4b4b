/*
 * Sends game events and player properties to the analytics client, once that client has reported
 * its dependencies as available. Starting the component asks for that check; the answer arrives on
 * the main-thread queue and sets canWork, the flag that gates events and properties. Each event
 * method builds its parameters and passes them to record, which reports whether the client was
 * given the event, and only then is the event's name logged. Player figures are read from the
 * saved record at the moment of sending.
 */
#include "services/analytics/data_analysis.h"

#include "platform/clients/service_clients.h"
#include "progress/save_data.h"

namespace {

constexpr const char* kNullError = "NULL ERROR HANDELED CHECK IT OUT";

std::string text(bool value) {
  return value ? "True" : "False";
}

// Only the first letter counts: "L3" and "G1" pass, "Menu" does not. The empty test must come
// first, because front() on an empty string is undefined.
bool isLevelOrMapName(const std::string& name) {
  return !name.empty() && (name.front() == 'L' || name.front() == 'G');
}

mir::AnalyticsParam textParam(const char* name, const std::string& value) {
  return {name, value};
}

mir::AnalyticsParam intParam(const char* name, int value) {
  return {name, static_cast<std::int64_t>(value)};
}

}  // namespace

void dataAnalysis::onCreate() {
  // A later copy removes its own object and returns before publishing itself, so the first copy
  // stays the instance that other code reaches.
  if (instance && instance.get() != this) {
    engine().remove(object());
    return;
  }
  instance = this;
  engine().keepAcrossLoads(object());
}

void dataAnalysis::onStart() {
  log("data analysis start");
  mir::AnalyticsClient* c = client();
  // Without a client no check is requested, so InitializeNimbrel is not reached from here.
  if (c == nullptr) return log(kNullError);
  // The answer may come on the client's thread; what it does (flags, the record) runs on the
  // main thread.
  const mir::Ref<dataAnalysis> self(this);
  c->checkDependencies().then(
      engine().mainQueue(), [self](const mir::Task<mir::DependencyStatus>& check) {
        // The component may be removed while the check is under way; the captured Ref then tests
        // false and the answer is dropped.
        if (!self) return;
        // result() is read only after isCompleted() holds. A check that did not complete takes the
        // same branch as one that reports another status.
        if (check.isCompleted() && check.result() == mir::DependencyStatus::Available) {
          self->InitializeNimbrel();
        } else {
          self->canWork = false;
          self->log("cant init nimbrel data analysis");
        }
      });
}

void dataAnalysis::InitializeNimbrel() {
  if (mir::AnalyticsClient* c = client()) c->setCollectionEnabled(true);
  // Must be set before setProperties, which returns at once while canWork is false.
  canWork = true;
  setProperties();
  // The saved-data flag is raised only on this successful path. Missing save data is logged but
  // leaves canWork true, so events still go out.
  if (saveData::Instance)
    saveData::Instance->nimbrelCheckDone = true;
  else
    log(kNullError);
  log("Initialized  Data Analytics");
}

// Sends a snapshot: later changes to the saved record reach the client's properties only when this
// runs again. Nothing is sent unless both the client and the save data exist.
void dataAnalysis::setProperties() {
  if (!canWork) return;
  mir::AnalyticsClient* c = client();
  if (c == nullptr || !saveData::Instance) return log(kNullError);
  const PlayerData& r = saveData::Instance->mData;
  // Each count is widened before the addition, so two counts of 2,000,000,000 give 4,000,000,000,
  // which a 32-bit sum could not hold.
  const long long allAds = static_cast<long long>(r.totalWatchedInterstitialAds) +
                           static_cast<long long>(r.totalWatchedRewardAds);
  c->setUserProperty("Coins", std::to_string(r.TotalCoins));
  c->setUserProperty("Lifekeys", std::to_string(r.totalLifeKeys));
  c->setUserProperty("Total_Reward_Ads_Watched", std::to_string(r.totalWatchedRewardAds));
  c->setUserProperty("Total_Interstitial_Ads", std::to_string(r.totalWatchedInterstitialAds));
  c->setUserProperty("Max_Level_Reached", std::to_string(r.maxLevelReached));
  c->setUserProperty("Total_Watched_Ads", std::to_string(allAds));
  c->setUserProperty("Number_Of_Playedgames", std::to_string(r.numberOfPlayedGames));
  c->setUserProperty("Total_Used_Lifekeys", std::to_string(r.totalUsedLifeKeys));
  c->setUserProperty("Like_The_Game", text(r.likeTheGame));
  log("User Properties is set");
}

// Depends on the client alone, not on canWork, and logs the name even when there is no client.
void dataAnalysis::changeScreenName(const std::string& screenName) {
  if (mir::AnalyticsClient* c = client()) c->setCurrentScreen(screenName, "No_Screen_Class");
  log("changeScreenName: " + screenName);
}

void dataAnalysis::DebugEvent(const std::string& eventName) {
  log(eventName + "  Event");
}

mir::AnalyticsClient* dataAnalysis::client() {
  return mir::ServiceClients::of(engine()).analytics.get();
}

// The common gate of all events. It returns true only after handing the event to the client, which
// callers use to decide whether to log it. A closed gate is silent, while a missing client is
// logged.
bool dataAnalysis::record(const std::string& name, Params params) {
  if (!canWork) return false;
  mir::AnalyticsClient* c = client();
  if (c == nullptr) {
    log(kNullError);
    return false;
  }
  c->logEvent(name, std::move(params));
  return true;
}

// Without save data both amounts are sent as 0 and the event still goes out, so a zero does not
// prove an empty wallet.
dataAnalysis::Params dataAnalysis::levelWallet(const std::string& levelName) {
  const PlayerData* r = saveData::Instance ? &saveData::Instance->mData : nullptr;
  if (r == nullptr) log(kNullError);
  return {textParam("Level_Name", levelName), intParam("Total_Coins", r ? r->TotalCoins : 0),
          intParam("Total_Lifekeys", r ? r->totalLifeKeys : 0)};
}

dataAnalysis::Params dataAnalysis::playedGames() {
  const PlayerData* r = saveData::Instance ? &saveData::Instance->mData : nullptr;
  if (r == nullptr) log(kNullError);
  return {intParam("Played_Games_Number", r ? r->numberOfPlayedGames : 0)};
}

// ---- events -------------------------------------------------------------------------------

void dataAnalysis::setLevel_StartEvent(const std::string& LevelName) {
  // Logged ahead of both checks, so a start event that is dropped for its name still leaves this
  // line in the log.
  log("requested event");
  if (!canWork) return log("cant work oh snap");
  if (!isLevelOrMapName(LevelName)) return;
  if (record("Level_start", {textParam("Level_Name", LevelName)})) DebugEvent("Level_start");
}

void dataAnalysis::setLevel_RestartEvent(const std::string& LevelName) {
  if (!canWork || !isLevelOrMapName(LevelName)) return;
  if (record("Level_Restart", {textParam("Level_Name", LevelName)})) DebugEvent("Level_Restart");
}

// A finished level yields two events, the general one and then the outcome: a win sends
// "Level_Complete" and "Level_Won". Each is logged on its own result.
void dataAnalysis::setLevel_CompletedEvent(const std::string& LevelName, bool win) {
  if (!canWork) return;
  if (record("Level_Complete", {textParam("Level_Name", LevelName)})) DebugEvent("Level_Complete");
  const char* outcome = win ? "Level_Won" : "Level_Lost";
  if (record(outcome, {textParam("Level_Name", LevelName)})) DebugEvent(outcome);
}

void dataAnalysis::setBoughtKeyForRevieve(int price, const std::string& levelName) {
  if (record("Bought_Revive_Key",
             {intParam("Key_Price", price), textParam("Level_Name", levelName)}))
    DebugEvent("Bought_Revive_Key");
}

void dataAnalysis::setLifeKey_UsedEvent(const std::string& LevelName, int amount) {
  if (record("LifeKey_Used", {textParam("Level_Name", LevelName), intParam("Amount_Used", amount)}))
    DebugEvent("LifeKey_Used");
}

void dataAnalysis::set_ratetheGameEvent(bool rateit) {
  // record checks canWork too, but its arguments are built first; leaving here keeps playedGames
  // from reading the save data, or logging its absence, for an event that would be dropped.
  if (!canWork) return;
  const char* name = rateit ? "Player_Rated_TheGame" : "Player_Didnt_Rate_TheGame";
  if (record(name, playedGames())) DebugEvent(name);
}

void dataAnalysis::set_LiketheGameEvent(bool likethegame) {
  if (!canWork) return;
  const char* name = likethegame ? "Player_Like_TheGame" : "Player_Dont_like_theGame";
  if (record(name, playedGames())) DebugEvent(name);
}

void dataAnalysis::set_BasicTutorialEvent(int takenSteps) {
  if (!canWork) return;
  // The step count travels as text, unlike the amounts sent through intParam.
  if (record("Closed_Basic_Tutorial", {textParam("Finished_Steps", std::to_string(takenSteps))}))
    DebugEvent("Closed_Basic_Tutorial");
  // Exactly five steps count as finishing: 5 sends both the closed and the finished event, 4 sends
  // only the closed one.
  if (takenSteps == 5 && record("Finished_Basic_Tutorial")) DebugEvent("Finished_Basic_Tutorial");
}

void dataAnalysis::setSharedGame() {
  if (record("Shared_Game")) DebugEvent("Shared_Game");
}

void dataAnalysis::setWeaponUnlocked(const std::string& weaponName) {
  if (record("Weapon_Unlocked", {textParam("WeaponName", weaponName)}))
    DebugEvent("Weapon_Unlocked");
}

void dataAnalysis::setCharacterUnlocked(const std::string& characterName) {
  if (record("Character_Unlocked", {textParam("Character_Name", characterName)}))
    DebugEvent("Character_Unlocked");
}

void dataAnalysis::setMapUnlocked(const std::string& MapName) {
  if (record("Map_Unlocked", {textParam("Map_Name", MapName)})) DebugEvent("Map_Unlocked");
}

void dataAnalysis::setWeaponSelected(const std::string& weaponName) {
  if (record("Weapon_Selected", {textParam("WeaponName", weaponName)}))
    DebugEvent("Weapon_Selected");
}

void dataAnalysis::setCharacterSelected(const std::string& characterName) {
  if (record("Character_Selected", {textParam("CharacterName", characterName)}))
    DebugEvent("Character_Selected");
}

void dataAnalysis::buyLifeKeys(int amount) {
  if (record("LifeKeys_Sold", {intParam("LifeKeys_Amount", amount)})) DebugEvent("LifeKeys_Sold");
}

void dataAnalysis::setSubmit_Report() {
  if (record("Submited_Report")) DebugEvent("Submited_Report");
}

void dataAnalysis::set_UnlockAchievementEent(const std::string& achievementId) {
  // Logs the bare name through log, without the "  Event" ending that DebugEvent adds.
  if (record("Unlocked_Achievement", {textParam("Achievement_ID", achievementId)}))
    log("Unlocked_Achievement");
}

void dataAnalysis::setRewardAdRequest() {
  if (record("Reward_Ad_Request")) DebugEvent("Reward_Ad_Request");
}

void dataAnalysis::setRewardAdOrdered() {
  if (record("Reward_Ad_Ordered")) DebugEvent("Reward_Ad_Ordered");
}

void dataAnalysis::setRewardAdStarted() {
  if (record("Reward_Ad_Start")) DebugEvent("Reward_Ad_Start");
}

void dataAnalysis::setRewardAdClosed() {
  if (record("Reward_Ad_Closed")) DebugEvent("Reward_Ad_Closed");
}

void dataAnalysis::setRewardAdFinished() {
  if (record("Reward_Ad_Completed")) DebugEvent("Reward_Ad_Completed");
}

void dataAnalysis::setRewardAdForRevive(const std::string& levelName) {
  // Checked before levelWallet is built, for the same reason as in set_ratetheGameEvent: a dropped
  // event should not touch the save data.
  if (!canWork) return;
  if (record("Reward_Ad_For_Revive", levelWallet(levelName))) DebugEvent("Reward_Ad_For_Revive");
}

void dataAnalysis::setRewardAdForDoubleCoins(const std::string& levelName) {
  if (!canWork) return;
  if (record("Reward_Ad_For_Doublecoins", levelWallet(levelName)))
    DebugEvent("Reward_Ad_For_Doublecoins");
}
