/*
 * Plays a list of levels in a headless engine, collects one report per level, and turns the result
 * into a text table or JSON. A run goes from the menu into each level in turn, handing each
 * finished report to the caller's callback before storing it. Totals are computed from the stored
 * reports when asked for, so they cannot drift from the rows. The service setup and the ready-made
 * save record are separate helpers that prepare an engine or a player for such a run.
 */
#include "bot/bot_run.h"

#include <cmath>
#include <cstdio>

#include "content/game_scenes.h"
#include "content/play_session.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/clients/service_clients.h"
#include "platform/codec/json_writer.h"
#include "platform/engine/engine.h"
#include "progress/default_catalogue.h"

namespace bot {

// An empty run does not count as won, and neither does one that was cut short: `started` turns
// false when a later level fails to come up, even if the levels before it were won.
bool RunReport::allWon() const {
  if (!started || levels.empty()) return false;
  for (const LevelReport& l : levels)
    if (!l.won) return false;
  return true;
}

double RunReport::gameSeconds() const {
  double s = 0.0;
  for (const LevelReport& l : levels) s += l.gameSeconds;
  return s;
}

double RunReport::wallSeconds() const {
  double s = 0.0;
  for (const LevelReport& l : levels) s += l.wallSeconds;
  return s;
}

void installBotServices(mir::Engine& engine) {
  mir::ServicesSetting local;
  std::unique_ptr<mir::ServiceClients> clients =
      mir::ServiceClients::make(local, engine.dataFolder());
  // The presenter is set while `clients` still owns the services, since the move below leaves it
  // empty. It calls finish(true) at once, so a rewarded video counts as watched without any
  // waiting.
  if (clients->localAds != nullptr)
    clients->localAds->setPresenter([](const std::function<void(bool)>& finish) { finish(true); });
  mir::ServiceClients::install(engine, std::move(clients));
}

// A lost level does not end the run; the next one is still entered. A level that does not start
// does end it, and the reports gathered so far are kept.
RunReport playLevels(mir::Engine& engine, const std::vector<int>& levels, const LevelLimits& limits,
                     const LevelDone& done) {
  RunReport run;
  mir::HeadlessBackend backend(engine);
  content::PlaySession session(engine, backend);
  if (!session.reachMenu()) {
    run.started = false;
    run.note = "the menu scene did not come up";
    return run;
  }
  LevelRunner runner(engine, backend, session);
  for (const int level : levels) {
    if (!session.enterLevel(level) || engine.activeSceneName() != content::kLevelScene) {
      run.started = false;
      run.note = "level " + std::to_string(level) + " did not start";
      break;
    }
    LevelReport report = runner.play(level, limits);
    // The callback gets the report before the move below, which leaves `report` without its
    // contents.
    if (done) done(report);
    run.levels.push_back(std::move(report));
  }
  engine.quit();
  return run;
}

// `tier` must be 'x', 'y' or 'z': it becomes the last letter of both ids, and another letter would
// select a heroine but no weapon.
PlayerData testerRecord(char tier) {
  PlayerData r = firstStartRecord();
  r.finishedBasicTutorial = true;
  r.maxLevelReached = 25;
  // True means that the second map is open, whatever the name suggests; the campaign reads it the
  // same way.
  r.lockOfGrassMap = true;
  const std::string heroine = std::string("isis") + tier;
  const std::string weapon = std::string("w6") + tier;
  r.selectedPlayer = heroine;
  // The ids differ only in their last letter, so comparing strings orders the tiers: for 'y',
  // isisx and isisy are unlocked and isisz is left as it was. Of the weapons, only the chosen one
  // is unlocked.
  if (r.characterInfos)
    for (characterInfo& c : *r.characterInfos)
      if (c.characterId && *c.characterId <= heroine) c.unlocked = true;
  if (r.weaponsInfos)
    for (weaponInfo& w : *r.weaponsInfos)
      if (w.weaponId == weapon) w.unlocked = true;
  if (tier == 'x') r.selectedXweaponID = weapon;
  if (tier == 'y') r.selectedYweaponID = weapon;
  if (tier == 'z') r.selectedZweaponID = weapon;
  return r;
}

std::string progressLine(const LevelReport& l) {
  char line[256];
  std::snprintf(line, sizeof line,
                "level %2d %-4s attempts %d deaths %d kills %d/%d coins %d game %.0f s wall %.1f s",
                l.level, l.won ? "won" : "LOST", l.attempts, l.deaths, l.kills, l.killsNeeded,
                l.coins, l.gameSeconds, l.wallSeconds);
  return line;
}

std::string reportTable(const RunReport& run) {
  std::string out =
      "level  result  attempts  deaths  revives (keys/coins/video)  paid (keys/coins)  kills  "
      "coins  bonus  game s  wall s  heroine weapon\n";
  char line[320];
  int deaths = 0;
  int coins = 0;
  int bonus = 0;
  for (const LevelReport& l : run.levels) {
    // The two empty strings are padding, 15 and 6 wide, that bring the slash-separated groups
    // under their headings. A new column has to change the heading, the format and the arguments
    // together.
    std::snprintf(
        line, sizeof line,
        "%5d  %-6s  %8d  %6d  %8d/%d/%d%15s%6d/%-6d%6s  %2d/%-3d  %5d  %5d  %6.0f  %6.1f  "
        "%s %s\n",
        l.level, l.won ? "won" : "lost", l.attempts, l.deaths, l.keyRevives, l.coinRevives,
        l.videoRevives, "", l.keysSpent, l.coinsSpent, "", l.kills, l.killsNeeded, l.coins, l.bonus,
        l.gameSeconds, l.wallSeconds, l.heroine.c_str(), l.weapon.c_str());
    out += line;
    deaths += l.deaths;
    coins += l.coins;
    bonus += l.bonus;
  }
  std::snprintf(line, sizeof line,
                "total: %zu levels, %s, %d deaths, %d coins, %d bonus, %.0f game s, %.1f wall s\n",
                run.levels.size(), run.allWon() ? "all won" : "NOT all won", deaths, coins, bonus,
                run.gameSeconds(), run.wallSeconds());
  out += line;
  if (!run.note.empty()) out += run.note + "\n";
  return out;
}

// The writer is driven in document order, so each key must be followed by its value and each begin
// by its end. The purchases array is written even when it is empty.
std::string reportJson(const RunReport& run, const std::vector<Purchase>& purchases) {
  mir::JsonWriter json(mir::JsonLayout::Pretty);
  json.beginObject();
  json.member("allWon", run.allWon());
  json.member("gameSeconds", run.gameSeconds());
  json.member("wallSeconds", run.wallSeconds());
  json.key("note");
  // An empty note becomes null, so the key is present in each report and a reader need not test
  // for it.
  if (run.note.empty())
    json.null();
  else
    json.value(run.note);
  json.key("levels").beginArray();
  for (const LevelReport& l : run.levels) {
    json.beginObject();
    json.member("level", l.level);
    json.member("won", l.won);
    json.member("attempts", l.attempts);
    json.member("deaths", l.deaths);
    json.key("revives").beginObject();
    json.member("keys", l.keyRevives);
    json.member("coins", l.coinRevives);
    json.member("video", l.videoRevives);
    json.endObject();
    json.key("paid").beginObject();
    json.member("keys", l.keysSpent);
    json.member("coins", l.coinsSpent);
    json.endObject();
    json.member("kills", l.kills);
    json.member("killsNeeded", l.killsNeeded);
    json.member("coins", l.coins);
    json.member("bonus", l.bonus);
    json.member("gameSeconds", l.gameSeconds);
    json.member("wallSeconds", l.wallSeconds);
    json.member("heroine", l.heroine);
    json.member("weapon", l.weapon);
    json.key("note");
    if (l.note.empty())
      json.null();
    else
      json.value(l.note);
    json.endObject();
  }
  json.endArray();
  json.key("purchases").beginArray();
  for (const Purchase& p : purchases) {
    json.beginObject();
    json.member("beforeLevel", p.beforeLevel);
    json.member("what", p.what);
    json.member("price", p.price);
    json.endObject();
  }
  json.endArray();
  json.endObject();
  return json.str();
}

}  // namespace bot
