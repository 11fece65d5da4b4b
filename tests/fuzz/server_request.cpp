// The bodies and headers the game server parses, through its API on an SQLite store: the first
// byte picks the request (a saved game, the configuration, an event batch, a problem report, a
// push message), the bytes up to the first blank line are its header value (If-Match,
// X-Played-Seconds or X-Description), the rest its body. Whatever comes in, the answer is one of
// the documented statuses, never a server error, and a JSON answer is valid JSON.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "scratch_file.h"
#include "server/api.h"
#include "server/sqlite_storage.h"
#include "server/tokens.h"

namespace {

using mir::server::Api;
using mir::server::Request;
using mir::server::Response;

const std::string kAdminToken = "fuzz-admin-token";

// The store and its API, started afresh every few thousand inputs so the store stays small.
struct Server {
  std::unique_ptr<mir::server::SqliteStorage> storage;
  std::unique_ptr<Api> api;
  std::string playerId;
  std::string token;
  int uses = 0;

  void start() {
    api.reset();
    storage.reset();
    const auto file = scratchFolder() / "server.sqlite";
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(file.string() + suffix, ec);
    storage = std::make_unique<mir::server::SqliteStorage>(file, 1);
    storage->migrate();
    mir::server::ApiLimits limits;
    limits.requestsPerSecond = 0;  // no rate limit: every input reaches the parsers
    api = std::make_unique<Api>(*storage, mir::server::tokenHash(kAdminToken), limits);
    Request create;
    create.method = "POST";
    create.target = "/v1/players";
    create.client = "fuzz";
    const Response created = api->handle(create);
    FUZZ_CHECK(created.status == 201, "a player can be created");
    const auto j = nlohmann::json::parse(created.body);
    playerId = j.at("player_id").get<std::string>();
    token = j.at("token").get<std::string>();
    uses = 0;
  }
};

Server& server() {
  static Server s;
  if (!s.api || ++s.uses > 5000) s.start();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Server& s = server();
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto split = input.find("\n\n");
  const std::string header(split == std::string_view::npos ? std::string_view()
                                                           : input.substr(0, split));
  Request r;
  r.client = "fuzz";
  r.body = std::string(split == std::string_view::npos ? input : input.substr(split + 2));
  const std::string player = "Bearer " + s.token;
  const std::string admin = "Bearer " + kAdminToken;
  switch (data[0] % 6) {
    case 0:
      r.method = "PUT";
      r.target = "/v1/players/" + s.playerId + "/saved-game";
      r.authorization = player;
      r.playedSeconds = header;
      break;
    case 1:
      r.method = "PUT";
      r.target = "/v1/players/" + s.playerId + "/saved-game";
      r.authorization = player;
      r.playedSeconds = "10";
      r.ifMatch = header;
      r.description = header;
      break;
    case 2:
      r.method = "PUT";
      r.target = "/v1/config";
      r.authorization = admin;
      break;
    case 3:
      r.method = "POST";
      r.target = "/v1/events";
      r.authorization = player;
      break;
    case 4:
      r.method = "POST";
      r.target = "/v1/reports";
      r.authorization = player;
      break;
    default:
      r.method = "POST";
      r.target = "/v1/messages";
      r.authorization = admin;
      break;
  }
  if (r.body.size() > s.api->bodyLimit(r.target)) return 0;  // the transport answers 413
  const Response answer = s.api->handle(r);
  FUZZ_CHECK(answer.status != 500, "bad input is never a server error");
  FUZZ_CHECK(answer.status >= 200 && answer.status < 500, "a documented status");
  if (answer.contentType == "application/json")
    FUZZ_CHECK(nlohmann::json::accept(answer.body), "a JSON answer is valid JSON");
  return 0;
}
