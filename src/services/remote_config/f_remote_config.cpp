/*
 * Registers default balance values with the remote configuration client, fetches the service's
 * values and copies the usable ones into the player record. Control runs from `onStart` through
 * `InitializeNimbrel` and `callfetchdataasync` to `FetchDataAsync`, whose continuation calls
 * `FetchComplete` and, after a successful fetch, `getData`. Two flags in `saveData` outlive the
 * component and record which steps are done. The defaults and `getData` must spell the keys alike,
 * since the key text is their only link.
 */
#include "services/remote_config/f_remote_config.h"

#include <array>
#include <map>
#include <type_traits>

#include "platform/clients/service_clients.h"
#include "progress/save_data.h"

namespace {

constexpr const char* kNullError = "NULL ERROR HANDELED CHECK IT OUT";
// The position is the tier index and must match the rows of `kWeaponPrice` and `kWeaponDamage`.
constexpr std::array<char, 3> kTiers = {'x', 'y', 'z'};
// The position pairs each id with its price and health in `buildDefaults`. `getData` uses the same
// list to decide which characters it updates.
constexpr std::array<const char*, 3> kHeroines = {"isisx", "isisy", "isisz"};

// Default weapon prices and damages: [tier][slot - 1].
constexpr int kWeaponPrice[3][6] = {
    {0, 250, 320, 400, 430, 470}, {0, 300, 370, 450, 480, 520}, {0, 350, 420, 480, 530, 570}};
constexpr int kWeaponDamage[3][6] = {
    {2, 3, 4, 5, 6, 8}, {9, 11, 13, 15, 17, 20}, {22, 24, 26, 28, 31, 34}};

// `tier` counts from 0 and `slot` from 1: tier 1, slot 3 gives "w3y", whose default price is
// `kWeaponPrice[1][2]`, 370, and whose damage is 13.
std::string weaponId(std::size_t tier, int slot) {
  return "w" + std::to_string(slot) + kTiers[tier];
}

// The groups add up to 94 entries: 4 single values, 3 heroine prices, 18 weapon prices, 3 heroine
// healths, 48 entries of value 1, and 18 weapon damages.
std::vector<std::pair<std::string, std::int64_t>> buildDefaults() {
  std::vector<std::pair<std::string, std::int64_t>> d;
  d.emplace_back("reward_coin", 250);
  d.emplace_back("1lifekey_price", 100);
  d.emplace_back("5lifekey_price", 400);
  d.emplace_back("10lifekey_price", 750);
  const int heroinePrice[3] = {0, 900, 1700};
  const int heroineHealth[3] = {180, 370, 730};
  for (std::size_t t = 0; t < 3; ++t)
    d.emplace_back(std::string(kHeroines[t]) + "_price", heroinePrice[t]);
  for (std::size_t t = 0; t < 3; ++t)
    for (int slot = 1; slot <= 6; ++slot)
      d.emplace_back(weaponId(t, slot) + "_price", kWeaponPrice[t][slot - 1]);
  for (std::size_t t = 0; t < 3; ++t)
    d.emplace_back(std::string(kHeroines[t]) + "_health", heroineHealth[t]);
  // 2 suffixes, 3 tiers, 2 families and 4 numbers make 48 keys, from "e1x_health" to "g4z_damage".
  for (const char* suffix : {"_health", "_damage"})
    for (const char tier : kTiers)
      for (const char family : {'e', 'g'})
        for (int n = 1; n <= 4; ++n)
          d.emplace_back(std::string(1, family) + std::to_string(n) + tier + suffix, 1);
  for (std::size_t t = 0; t < 3; ++t)
    for (int slot = 1; slot <= 6; ++slot)
      d.emplace_back(weaponId(t, slot) + "_damage", kWeaponDamage[t][slot - 1]);
  return d;
}

// The weapon ids in the order they are compared.
const std::vector<std::string>& weaponIds() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (std::size_t t = 0; t < 3; ++t)
      for (int slot = 1; slot <= 6; ++slot) out.push_back(weaponId(t, slot));
    return out;
  }();
  return ids;
}

}  // namespace

const std::vector<std::pair<std::string, std::int64_t>>& fRemoteConfig::defaults() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid.
  static const auto table = buildDefaults();
  return table;
}

mir::RemoteConfigClient* fRemoteConfig::client() {
  return client(engine());
}

// Static, so that a continuation can reach the client after the component is gone. The result may
// be null, and callers test it.
mir::RemoteConfigClient* fRemoteConfig::client(mir::Engine& engine) {
  return mir::ServiceClients::of(engine).remoteConfig.get();
}

void fRemoteConfig::onStart() {
  // If the check is not done yet, this copy does nothing more; the next copy to start asks again.
  if (saveData::Instance && saveData::Instance->nimbrelCheckDone) InitializeNimbrel();
  log("remote config start");
}

void fRemoteConfig::InitializeNimbrel() {
  log("Strted Initializing Remote config");
  if (!saveData::Instance) return log(kNullError);
  if (saveData::Instance->InitializedRemoteConfigDefaults) {
    log("Will not Initialize Remote config its Initialized before");
  } else {
    mir::RemoteConfigClient* c = client();
    if (c == nullptr) return log(kNullError);
    const auto& table = defaults();
    // The map sorts the entries by key, so registration order is lost here. No key repeats, so all
    // 94 arrive.
    c->setDefaults(std::map<std::string, std::int64_t>(table.begin(), table.end()));
    // Raised only after the defaults are handed over: a start without a client leaves it down, and
    // a later start tries again.
    saveData::Instance->InitializedRemoteConfigDefaults = true;
    log("Initialized Remote config");
  }
  callfetchdataasync();
}

void fRemoteConfig::callfetchdataasync() {
  log("calling fetch");
  if (!saveData::Instance) return log(kNullError);
  // `getData` raises this flag at its end, so a failed fetch leaves it down and a later call can
  // fetch again.
  if (saveData::Instance->FetchedRemoteConfigVaues)
    return log("Will not call fetch , its called before");
  log("called fetch");
  FetchDataAsync();
}

mir::Task<void> fRemoteConfig::FetchDataAsync() {
  log("fetching data");
  mir::RemoteConfigClient* c = client();
  if (c == nullptr) {
    log(kNullError);
    return mir::Task<void>::fromFault("no remote configuration client");
  }
  // The continuation runs on the main thread, whichever thread the fetch ends on: it writes
  // the record, which the screens read between frames.
  mir::Promise<void> continuation;
  mir::Engine* e = &engine();
  // The lambda holds the engine and not `this`, because the scene may be left before the fetch
  // ends. The returned task completes after a failed fetch too, so it tells that handling is over,
  // not that it succeeded.
  c->fetch().then(e->mainQueue(), [e, continuation](const mir::Task<void>& fetch) mutable {
    FetchComplete(*e, fetch);
    continuation.complete();
  });
  return continuation.task();
}

void fRemoteConfig::FetchComplete(const mir::Task<void>& task) {
  FetchComplete(engine(), task);
}

void fRemoteConfig::FetchComplete(mir::Engine& engine, const mir::Task<void>& task) {
  const auto log = [&engine](const std::string& line) { engine.log().write(line); };
  log("in fetch complete");
  // The task's state is only logged; what happens next depends on the client's `fetchInfo`.
  if (task.isCancelled())
    log("Fetch canceled.");
  else if (task.isFaulted())
    log("Fetch encountered an error.");
  else if (task.isCompleted())
    log("Fetch completed successfully!");

  mir::RemoteConfigClient* c = client(engine);
  if (c == nullptr) return log(kNullError);
  const mir::FetchInfo info = c->fetchInfo();
  switch (info.lastFetchStatus) {
    case mir::FetchStatus::Pending:
      log("Latest Fetch call still pending.");
      return;
    case mir::FetchStatus::Success:
      // Activation must precede `getData`, which reads the client's current values.
      c->activateFetched();
      log("Remote data loaded and ready (last fetch time {0}).");
      getData(engine);
      return;
    case mir::FetchStatus::Failure:
      if (info.failureReason == mir::FetchFailureReason::Throttled)
        log("Fetch throttled until " + mir::throttledTimeText(info.throttledEndTime));
      else if (info.failureReason == mir::FetchFailureReason::Error)
        log("Fetch failed for unknown reason");
      return;
  }
}

// Reads the client without fetching. When it succeeds it also raises the fetched flag, so later
// calls of `callfetchdataasync` start no fetch.
void fRemoteConfig::getData() {
  getData(engine());
}

void fRemoteConfig::getData(mir::Engine& engine) {
  const auto log = [&engine](const std::string& line) { engine.log().write(line); };
  mir::RemoteConfigClient* c = client(engine);
  if (!saveData::Instance || c == nullptr) return log(kNullError);
  // Low 32 bits of the key's 64-bit reading, as a signed integer; written to `into` only when
  // it lies in [low, kMaxBalanceValue].
  const auto take = [&](const std::string& key, int low, auto& into) {
    const std::int64_t raw = c->getValue(key).longValue;
    // The range is tested after narrowing: 3000000000 becomes -1294967296 and is refused.
    const int value = static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(raw)));
    if (value < low || value > kMaxBalanceValue) {
      log("Remote config value " + std::to_string(value) + " of " + key +
          " is out of range; kept " + std::to_string(static_cast<std::int64_t>(into)));
      return;
    }
    into = static_cast<std::remove_reference_t<decltype(into)>>(value);
  };
  PlayerData& r = saveData::Instance->mData;
  take("reward_coin", 0, r.rewardCoinsValue);
  if (r.characterInfos) {
    for (characterInfo& ch : *r.characterInfos) {
      if (!ch.characterId) continue;
      // Only listed heroines are updated; another id keeps its record values and asks the client
      // for nothing. "isisy" reads "isisy_price" and "isisy_health".
      for (const char* id : kHeroines) {
        if (*ch.characterId != id) continue;
        // The lower bounds differ: a price of 0 is taken, while a health of 0 is refused.
        take(*ch.characterId + "_price", 0, ch.price);
        take(*ch.characterId + "_health", 1, ch.health);
        break;
      }
    }
  }
  if (r.weaponsInfos) {
    for (weaponInfo& w : *r.weaponsInfos) {
      if (!w.weaponId) continue;
      for (const std::string& id : weaponIds()) {
        if (*w.weaponId != id) continue;
        take(id + "_price", 0, w.price);
        take(id + "_damage", 0, w.damage);
        break;
      }
    }
  }
  // Raised even when single values were refused, so those are not fetched again in this run.
  saveData::Instance->FetchedRemoteConfigVaues = true;
  log("Applied fetched Remote config Data");
}
