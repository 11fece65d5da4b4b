// The admin reads behind the operator's console: one player at a glance and the history of the
// remote configuration. Routed and checked (admin token) in api.cpp like every other call.

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "server/api.h"

namespace mir::server {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

/// How many of a player's newest messages the admin's player view lists.
constexpr int kAdminPlayerMessages = 20;

Response jsonAnswer(int status, const ordered_json& body) {
  Response r;
  r.status = status;
  r.body = body.dump();
  return r;
}

/// The `limit` query value in [1, 1000], 100 when absent; nullopt when it is malformed.
std::optional<int> historyLimit(const std::string& query) {
  int limit = 100;
  std::size_t start = 0;
  while (start <= query.size()) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string pair = query.substr(start, end - start);
    if (pair.rfind("limit=", 0) == 0) {
      const std::string v = pair.substr(6);
      auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), limit);
      if (v.empty() || ec != std::errc() || ptr != v.data() + v.size() || limit < 1 || limit > 1000)
        return std::nullopt;
    }
    start = end + 1;
  }
  return limit;
}

}  // namespace

Response Api::adminPlayer(const std::string& playerId) {
  if (!storage_.playerExists(playerId))
    return jsonAnswer(404, ordered_json{{"error", "no such player"}});
  ordered_json out = {{"player_id", playerId}, {"saved_game", nullptr}};
  if (const auto g = storage_.readSavedGame(playerId))
    out["saved_game"] = ordered_json{{"version", g->version},
                                     {"played_seconds", g->playedSeconds},
                                     {"description", g->description},
                                     {"bytes", g->bytes.size()},
                                     {"updated_at", g->updatedAt}};
  ordered_json achievements = ordered_json::array();
  for (const auto& a : storage_.achievements(playerId))
    achievements.push_back(ordered_json{{"id", a.id}, {"unlocked_at", a.unlockedAt}});
  out["achievements"] = achievements;
  // What the player's game reads at its next polls: the newest messages, to it or to all.
  ordered_json messages = ordered_json::array();
  for (const auto& m : storage_.latestMessages(playerId, kAdminPlayerMessages))
    messages.push_back(
        ordered_json{{"id", m.id},
                     {"to", m.playerId.empty() ? "all" : m.playerId},
                     {"sent_at", m.sentAt},
                     {"message", ordered_json::parse(m.payloadJson, nullptr, false)}});
  out["messages"] = messages;
  return jsonAnswer(200, out);
}

Response Api::configHistory(const std::string& query) {
  const auto limit = historyLimit(query);
  if (!limit) return jsonAnswer(400, ordered_json{{"error", "limit is 1 to 1000"}});
  ordered_json changes = ordered_json::array();
  for (const auto& c : storage_.configHistory(*limit))
    changes.push_back(
        ordered_json{{"id", c.id},
                     {"changed_at", c.changedAt},
                     {"previous", ordered_json::parse(c.previousJson, nullptr, false)},
                     {"config", ordered_json::parse(c.configJson, nullptr, false)}});
  return jsonAnswer(200, ordered_json{{"changes", changes}});
}

}  // namespace mir::server
