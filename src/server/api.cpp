/*
 * Turns HTTP requests into JSON, binary or metrics answers about players, saved games,
 * achievements, messages, configuration, events and reports. A request enters through start(), or
 * through handle() when the caller wants to block, and route() takes it through a fixed order of
 * checks: console, path and method, body size, rate limit, token, then one handler. Handlers check
 * their input before they ask the storage to write. Saved-game and event writes finish in a
 * storage callback that passes its result through PendingAnswer, and a message read may come back
 * marked for another poll(). The token cache is shared between threads under its own lock.
 */
#include "server/api.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "server/console.h"
#include "server/tokens.h"

namespace mir::server {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr int kMaxJsonDepth = 16;
// Lengths here are counted in bytes, not characters. The refusal text in unlockAchievement()
// spells out 128, so the two change together.
constexpr std::size_t kMaxNameLength = 128;
constexpr std::size_t kMaxTextLength = 4096;
// addReport() names this limit as 65536 bytes in its refusal text.
constexpr std::size_t kMaxReportText = 64 * 1024;
constexpr std::size_t kMaxDescription = 512;
// writeConfig() repeats the number 2000 in its refusal text.
constexpr std::size_t kMaxConfigKeys = 2000;
// Bounds both the params of an event and the data of a message; both refusal texts spell out 64.
constexpr std::size_t kMaxParams = 64;

// Wall-clock time for the timestamps that are stored and sent to clients. Rate limits and
// long-poll deadlines use the steady clock instead, because wall time can jump.
std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// ordered_json keeps the keys in the order the handler lists them. dump() throws on a string that
// is not valid UTF-8, so text placed in a body must already be valid.
Response jsonResponse(int status, const ordered_json& body) {
  Response r;
  r.status = status;
  r.body = body.dump();
  return r;
}

Response error(int status, const std::string& reason) {
  return jsonResponse(status, ordered_json{{"error", reason}});
}

// Keeps empty parts: "a//b" gives "a", "" and "b", and an empty text gives one empty part. The
// result therefore has at least one element, which lets findRoute() read parts[0] freely.
std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(by, start);
    // A count of npos takes the rest of the text, which covers the last part.
    parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Accepts the whole text or nothing: "12x", "+5" and " 5" are refused, "-5" is accepted, so
// callers that need a non-negative number check the sign themselves. `out` may already hold the
// leading digits when the result is false, as with 12 for "12x".
bool parseInteger(const std::string& text, std::int64_t& out) {
  // The largest 64-bit value, 9223372036854775807, has 19 characters. A 19-digit number above it
  // still fails, through the out-of-range error of from_chars.
  if (text.empty() || text.size() > 19) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

/// A query parameter as a whole number in [low, high]; `fallback` when absent. False on a value
/// that is present but not such a number.
bool queryInt(const std::string& query, const std::string& name, std::int64_t low,
              std::int64_t high, std::int64_t fallback, std::int64_t& out) {
  out = fallback;
  if (query.empty()) return true;
  // The loop runs through every pair, so a name given twice must be valid both times and the last
  // value wins. Names and values are compared as sent, without percent-decoding.
  for (const auto& pair : split(query, '&')) {
    const std::size_t eq = pair.find('=');
    // Without '=' `eq` is npos and substr returns the whole pair, so a bare "limit" still matches
    // its name and is refused on the next line.
    if (pair.substr(0, eq) != name) continue;
    if (eq == std::string::npos) return false;
    if (!parseInteger(pair.substr(eq + 1), out)) return false;
    if (out < low || out > high) return false;
  }
  return true;
}

/// Text the server keeps: not empty, not too long, no control characters.
bool plainText(const std::string& text, std::size_t maxLength, bool allowEmpty = false) {
  if (text.size() > maxLength || (!allowEmpty && text.empty())) return false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // The cast to unsigned matters: where char is signed, the bytes of a multi-byte UTF-8
    // character are negative and would count as below 0x20.
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

/// Whether a text is valid UTF-8 (PostgreSQL's text columns take nothing else).
bool utf8(const std::string& text) {
  // dump() with its default error handler throws on invalid UTF-8, so the serializer itself serves
  // as the validator and its output is dropped.
  try {
    (void)json(text).dump();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

/// Identifiers (achievements, event names, config keys): letters, digits and "_.-".
bool identifier(const std::string& text) {
  if (text.empty() || text.size() > kMaxNameLength) return false;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '.' || c == '-'))
      return false;
  return true;
}

/// Rejects nesting deeper than `kMaxJsonDepth` before the parser sees the text.
bool shallowJson(const std::string& text) {
  // Brackets inside strings do not count, so the scan tracks quotes and backslashes: in "a\"[" the
  // escaped quote does not end the string and the bracket stays text. Mismatched brackets are left
  // to the parser, which stops at the first one.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') inString = true;
    if (c == '[' || c == '{') {
      // Sixteen open brackets pass and the seventeenth is refused.
      if (++depth > kMaxJsonDepth) return false;
    }
    if (c == ']' || c == '}') --depth;
  }
  return true;
}

/// Parses a request body; the reason in `why` when it is not JSON.
std::optional<json> parseBody(const std::string& body, std::string& why) {
  if (!shallowJson(body)) {
    why = "JSON nested too deeply";
    return std::nullopt;
  }
  // A key twice in one object is refused: parsers disagree on which one counts, so a proxy or
  // a log reader could see another value than the server.
  std::vector<std::set<std::string>> keys;
  // `keys` is a stack with one set for each object still open. The same key in two different
  // objects is therefore fine: {"a":{"a":1}} passes, {"a":1,"a":2} does not.
  bool duplicate = false;
  const json::parser_callback_t noDuplicates = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) keys.emplace_back();
    if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    if (event == json::parse_event_t::key && !keys.empty() &&
        !keys.back().insert(parsed.get<std::string>()).second)
      duplicate = true;
    // Returning true keeps the value. The callback only observes, and the duplicate is reported
    // after parsing so that malformed text gets its own reason first.
    return true;
  };
  // The last argument turns exceptions off, so bad input comes back as a discarded value.
  json value = json::parse(body, noDuplicates, false);
  if (value.is_discarded()) {
    why = "malformed JSON";
    return std::nullopt;
  }
  if (duplicate) {
    why = "a key appears twice in one JSON object";
    return std::nullopt;
  }
  return value;
}

// Whether a JSON number is a whole number that fits 32 signed bits: 2147483647 passes, 2147483648
// and 1.0 do not.
bool int32Value(const json& v) {
  if (!v.is_number_integer()) return false;
  // The parser stores non-negative numbers as unsigned. They are compared as such first, because a
  // value above the signed 64-bit range would wrap to a negative one in the conversion below.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= 0x7fffffffu;
  const auto n = v.get<std::int64_t>();
  return n >= std::numeric_limits<std::int32_t>::min() &&
         n <= std::numeric_limits<std::int32_t>::max();
}

/// "L12" sorts by its number, after it other names alphabetically.
bool levelBefore(const std::string& a, const std::string& b) {
  // Names that are not "L" plus a number all get the largest value, which puts them behind the
  // numbered ones. "L2" gives 2 and "L12" gives 12, so "L2" comes first although plain text order
  // would reverse them.
  auto number = [](const std::string& s) -> std::int64_t {
    std::int64_t n = 0;
    if (s.size() > 1 && s[0] == 'L' && parseInteger(s.substr(1), n)) return n;
    return std::numeric_limits<std::int64_t>::max();
  };
  const auto na = number(a), nb = number(b);
  if (na != nb) return na < nb;
  // Equal numbers fall back to the text, so "L012" and "L12" have a fixed order and do not count
  // as the same level.
  return a < b;
}

/// Standard base64 with padding; nullopt on anything else.
std::optional<std::string> decodeBase64(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/';
    // '=' is accepted only as the last character, or as the one before it when both are '='.
    // "QQ==" passes and "Q=Q=" does not.
    if (c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=')) {
      ++padding;
      continue;
    }
    // Checking the alphabet here also keeps out white space, which EVP_DecodeBlock would otherwise
    // skip at the ends of the text.
    if (!letter || padding > 0) return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts three bytes for each group of four and decodes padding as zero bits.
  // "QQ==" yields 3, minus 2 for the padding, which leaves the single byte "A".
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

// An ETag value is written in double quotes, so version 7 becomes "7" with the quotes included.
// writeSavedGame() strips them again from If-Match.
std::string quotedVersion(std::int64_t v) {
  return "\"" + std::to_string(v) + "\"";
}

// Serves both a successful read and a 409, where the client receives the stored game it collided
// with. `g` is taken by value so that its bytes can be moved into the body.
Response savedGameResponse(int status, SavedGame g) {
  Response r;
  r.status = status;
  r.contentType = "application/octet-stream";
  r.body = std::move(g.bytes);
  r.headers = {{"ETag", quotedVersion(g.version)},
               {"X-Played-Seconds", std::to_string(g.playedSeconds)},
               {"X-Description", g.description},
               {"X-Updated-At", std::to_string(g.updatedAt)}};
  return r;
}

// The result of matching a path. `methods` lists what the path accepts, for the 405 check and its
// Allow header. The id fields mean something only for the kinds that set them.
struct Route {
  enum Kind {
    kNone,
    kHealth,
    kPlayers,
    kSavedGame,
    kAchievements,
    kAchievement,
    kPlayerMessages,
    kConfig,
    kEvents,
    kStatsLevels,
    kReports,
    kReportReplay,
    kMessages,
    kConfigHistory,
    kAdminPlayer,
    kMetrics
  } kind = kNone;
  std::string playerId;
  std::int64_t reportId = 0;
  std::string achievement;
  std::vector<std::string> methods;
};

// Matches the path alone and leaves the method to checkRoute(). A malformed player id or report
// number leaves the kind at kNone, so it is answered as an unknown path before a token is looked
// at.
Route findRoute(const std::string& path) {
  Route r;
  if (path == "/metrics") {
    r.kind = Route::kMetrics;
    r.methods = {"GET"};
    return r;
  }
  // rfind with position 0 tests only the start of the path, so this is a prefix check.
  if (path.rfind("/v1/", 0) != 0) return r;
  // Skips the four characters of "/v1/". "/v1/players/X/messages" becomes three parts, and a
  // trailing slash adds an empty part, so "/v1/health/" matches nothing.
  const auto parts = split(path.substr(4), '/');
  const auto n = parts.size();
  auto set = [&](Route::Kind kind, std::vector<std::string> methods) {
    r.kind = kind;
    r.methods = std::move(methods);
  };
  if (n == 1 && parts[0] == "health") set(Route::kHealth, {"GET"});
  if (n == 1 && parts[0] == "players") set(Route::kPlayers, {"POST"});
  if (n == 1 && parts[0] == "config") set(Route::kConfig, {"GET", "PUT"});
  if (n == 1 && parts[0] == "events") set(Route::kEvents, {"POST"});
  if (n == 1 && parts[0] == "reports") set(Route::kReports, {"GET", "POST"});
  if (n == 1 && parts[0] == "messages") set(Route::kMessages, {"POST"});
  if (n == 2 && parts[0] == "stats" && parts[1] == "levels") set(Route::kStatsLevels, {"GET"});
  if (n == 2 && parts[0] == "config" && parts[1] == "history") set(Route::kConfigHistory, {"GET"});
  if (n == 3 && parts[0] == "admin" && parts[1] == "players" && isPlayerId(parts[2])) {
    r.playerId = parts[2];
    set(Route::kAdminPlayer, {"GET"});
  }
  // parseInteger may write `reportId` even when the condition fails. That does no harm, because
  // the kind then stays kNone.
  if (n == 3 && parts[0] == "reports" && parts[2] == "replay" &&
      parseInteger(parts[1], r.reportId) && r.reportId > 0)
    set(Route::kReportReplay, {"GET"});
  if (n >= 3 && parts[0] == "players" && isPlayerId(parts[1])) {
    r.playerId = parts[1];
    if (n == 3 && parts[2] == "saved-game") set(Route::kSavedGame, {"GET", "PUT"});
    if (n == 3 && parts[2] == "achievements") set(Route::kAchievements, {"GET"});
    if (n == 3 && parts[2] == "messages") set(Route::kPlayerMessages, {"GET"});
    if (n == 4 && parts[2] == "achievements" && !parts[3].empty()) {
      set(Route::kAchievement, {"POST"});
      // Only checked for being non-empty here; unlockAchievement() checks the characters.
      r.achievement = parts[3];
    }
  }
  return r;
}

// Saved games have a limit of their own. Both bodyLimit() and route() ask this function, so the
// two cannot disagree on a path.
std::size_t bodyLimitOf(const Route& r, const ApiLimits& limits) {
  return r.kind == Route::kSavedGame ? limits.maxSavedGameBytes : limits.maxBodyBytes;
}

/// The token of an "Authorization: Bearer ..." header, empty when there is none.
std::string bearerToken(const std::string& header) {
  static const std::string kPrefix = "Bearer ";
  // The prefix is matched with its exact case. A header with nothing after "Bearer " counts as
  // having no token, which later gives "a player token is required" rather than "unknown token".
  if (header.size() <= kPrefix.size() || header.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  std::string token = header.substr(kPrefix.size());
  while (!token.empty() && token.back() == ' ') token.pop_back();
  return token;
}

std::string queryOf(const std::string& target) {
  const std::size_t q = target.find('?');
  return q == std::string::npos ? std::string() : target.substr(q + 1);
}

// An empty player id marks a message to everyone, the form in which sendMessage() stores it.
ordered_json messageJson(const Message& m) {
  ordered_json out = {{"id", m.id}, {"sent_at", m.sentAt}, {"to_all", m.playerId.empty()}};
  const json payload = json::parse(m.payloadJson, nullptr, false);
  // The payload's keys are laid beside id, sent_at and to_all, and would replace them on a clash.
  // sendMessage() avoids that by storing only title, body and data. A payload that does not parse
  // to an object adds nothing.
  if (payload.is_object())
    for (auto it = payload.begin(); it != payload.end(); ++it) out[it.key()] = *it;
  return out;
}

Response messagesResponse(const std::vector<Message>& list, std::int64_t after) {
  ordered_json items = ordered_json::array();
  // `next` is the highest id in the list, or `after` again when the list is empty, so a client can
  // pass it straight back as `after`. After 7 with messages 8 and 11 it is 11.
  std::int64_t next = after;
  for (const auto& m : list) {
    items.push_back(messageJson(m));
    next = std::max(next, m.id);
  }
  return jsonResponse(200, ordered_json{{"messages", items}, {"next", next}});
}

}  // namespace

// Without a '?' find returns npos and substr returns the whole target.
std::string targetPath(const std::string& target) {
  return target.substr(0, target.find('?'));
}

// The player limits are given per minute and turned into a rate per second, with a burst of ten
// seconds' worth but at least one. Thirty a minute becomes 0.5 a second with a burst of 5; three a
// minute would give a burst of 0.5 and is raised to 1.
Api::Api(Storage& storage, std::string adminTokenHash, ApiLimits limits)
    : storage_(storage),
      adminTokenHash_(std::move(adminTokenHash)),
      limits_(limits),
      rateLimiter_(limits.requestsPerSecond, limits.burst),
      playersByAddress_(limits.playersPerAddressPerMinute / 60,
                        std::max(1.0, limits.playersPerAddressPerMinute / 6)),
      playersInTotal_(limits.playersPerMinute / 60, std::max(1.0, limits.playersPerMinute / 6)) {}

// The clock from the limits, when one is set, drives rate limiting. Long-poll deadlines are set
// and compared with the real steady clock in readMessages() and poll().
std::chrono::steady_clock::time_point Api::now() const {
  return limits_.clock ? limits_.clock() : std::chrono::steady_clock::now();
}

std::size_t Api::bodyLimit(const std::string& target) const {
  return bodyLimitOf(findRoute(targetPath(target)), limits_);
}

bool Api::isHealthCheck(const std::string& method, const std::string& target) {
  return method == "GET" && findRoute(targetPath(target)).kind == Route::kHealth;
}

// Delivers the answer once, in whichever order the two sides arrive. If onComplete() has already
// left a callback, it runs on this thread; otherwise the answer is kept for ready(), wait() or a
// later onComplete().
void PendingAnswer::complete(Response answer) {
  std::function<void(Response)> then;
  {
    std::lock_guard lock(mutex_);
    if (!then_) {
      answer_ = std::move(answer);
      known_.notify_all();
      return;
    }
    // The callback is moved out and run after the lock is released, so it can use this object
    // again without locking the mutex twice.
    then = std::move(then_);
  }
  then(std::move(answer));
}

// The counterpart of complete(). The test and the store happen under one lock, so an answer cannot
// slip in between and be missed. When the answer is already there, `then` runs at once on the
// caller's thread.
void PendingAnswer::onComplete(std::function<void(Response)> then) {
  std::unique_lock lock(mutex_);
  if (!answer_) {
    then_ = std::move(then);
    return;
  }
  Response answer = std::move(*answer_);
  answer_.reset();
  lock.unlock();
  then(std::move(answer));
}

std::optional<Response> PendingAnswer::ready() {
  std::lock_guard lock(mutex_);
  std::optional<Response> out = std::move(answer_);
  // Moving from an optional leaves it engaged with an emptied value. Without the reset a second
  // call would hand out that leftover as an answer.
  answer_.reset();
  return out;
}

// Blocks until complete() stores an answer, then takes it away. It must not be combined with
// onComplete(): a registered callback receives the answer directly, and nothing is stored that
// would end this wait.
Response PendingAnswer::wait() {
  std::unique_lock lock(mutex_);
  known_.wait(lock, [&] { return answer_.has_value(); });
  Response out = std::move(*answer_);
  answer_.reset();
  return out;
}

namespace {

/// The answer of a write handed to the storage: the answer itself when the storage finished
/// it before returning, else one that points at it.
Response answerOf(const std::shared_ptr<PendingAnswer>& pending) {
  // An answer that arrives just after this check is not lost: it stays in `pending`, which the
  // returned response carries.
  if (auto known = pending->ready()) return std::move(*known);
  Response out;
  out.pending = pending;
  return out;
}

}  // namespace

// Does not wait for a storage write: the result may carry `pending`, to be completed later, or
// `longPoll`, to be polled again. The caller has to look at both.
Response Api::start(const Request& request) noexcept {
  try {
    return route(request);
  } catch (const std::exception& e) {
    return failure(request, e);
  }
}

// The blocking form of start(). It waits only for `pending`; a response marked with `longPoll` is
// returned as it is.
Response Api::handle(const Request& request) noexcept {
  Response out = start(request);
  if (!out.pending) return out;
  const auto pending = std::move(out.pending);
  return pending->wait();
}

// For storage callbacks, which receive an exception_ptr and run when the request may be gone.
// Rethrowing is the way to reach the exception's type and text, and a minimal request is rebuilt
// for the log line.
Response Api::failure(const std::string& method, const std::string& target,
                      const std::exception_ptr& why) const noexcept {
  Request r;
  try {
    r.method = method;
    r.target = target;
    std::rethrow_exception(why);
  } catch (const std::exception& e) {
    return failure(r, e);
  } catch (...) {
    // Something thrown that is not a std::exception has no text to log, so it gets the general
    // answer without a log line.
    return error(500, "internal error");
  }
}

Response Api::failure(const Request& r, const std::exception& e) const noexcept {
  // The reason comes from the database or the library (statements carry every value as a
  // bound parameter, so it never holds a token or a body); the path is logged without its
  // query.
  const bool storage = dynamic_cast<const StorageError*>(&e) != nullptr;
  if (log) {
    try {
      log((storage ? "storage error: " : "internal error: ") + r.method + " " +
          targetPath(r.target) + ": " + e.what());
    } catch (const std::exception&) {
      // A log that fails loses the line, not the answer.
    }
  }
  // A busy storage is a passing state, so it gets 503 and a hint to retry instead of a 500. The
  // text of the exception goes to the log only; clients see one of three fixed reasons.
  if (dynamic_cast<const StorageBusy*>(&e) != nullptr) {
    Response out = error(503, "storage busy");
    out.headers.emplace_back("Retry-After", "1");
    return out;
  }
  return error(500, storage ? "storage unavailable" : "internal error");
}

// One look at the storage for a message read. It catches its own exceptions because it can be
// called without start() around it.
Response Api::poll(const LongPoll& p) noexcept {
  try {
    const auto list = storage_.messages(p.playerId, p.after, p.limit);
    Response r = messagesResponse(list, p.after);
    // The answer is complete even when marked: an empty list with `next` unchanged, ready to send
    // once the time is up. `p` is copied with its original deadline, so polling again does not
    // extend the wait.
    if (list.empty() && std::chrono::steady_clock::now() < p.deadline) r.longPoll = p;
    return r;
  } catch (const std::exception& e) {
    Request r;
    r.method = "GET";
    r.target = "/v1/players/" + p.playerId + "/messages";
    return failure(r, e);
  }
}

// Finds out who is calling and which rate-limit bucket pays. The cheap checks come first: no
// token, the admin hash, the cache, and only then the storage. An unknown token is not refused
// here, because public routes accept it; route() decides.
Api::Caller Api::identify(const Request& r, std::chrono::steady_clock::time_point now) {
  Caller c;
  const std::string token = bearerToken(r.authorization);
  c.hadToken = !token.empty();
  // The prefixes keep addresses and token hashes apart in the one rate limiter.
  c.rateKey = "a:" + r.client;
  if (token.empty()) return c;
  const std::string hash = tokenHash(token);
  // An unset admin hash must not match anything, hence the test for empty before the comparison.
  if (!adminTokenHash_.empty() && sameSecret(hash, adminTokenHash_)) {
    c.admin = true;
    c.rateKey = "admin";
    return c;
  }
  {
    std::shared_lock lock(tokenCacheMutex_);
    if (auto it = tokenCache_.find(hash); it != tokenCache_.end()) {
      c.playerId = it->second;
      c.rateKey = "t:" + hash;
      return c;
    }
  }
  // A token this server has not seen yet: its address pays for the look-up, so guessing
  // tokens is rate-limited before it reaches the database.
  c.charged = true;
  if (!rateLimiter_.allow(c.rateKey, now)) {
    c.limited = true;
    return c;
  }
  if (auto player = knownPlayer(hash)) {
    c.playerId = *player;
    c.rateKey = "t:" + hash;
  }
  return c;
}

// Reads the cache again because another thread may have added the token since identify() looked.
// The storage is asked without holding the lock, and only tokens it knows are kept, so unknown
// ones cannot fill the cache.
std::optional<std::string> Api::knownPlayer(const std::string& tokenHash) {
  {
    std::shared_lock lock(tokenCacheMutex_);
    if (auto it = tokenCache_.find(tokenHash); it != tokenCache_.end()) return it->second;
  }
  auto player = storage_.playerForToken(tokenHash);
  if (player) remember(tokenHash, *player);
  return player;
}

void Api::remember(const std::string& tokenHash, const std::string& playerId) {
  std::unique_lock lock(tokenCacheMutex_);
  // A full cache is emptied as a whole. That costs each active token one more look-up, charged to
  // its address, and keeps the memory bounded without tracking use.
  if (tokenCache_.size() >= kTokenCacheSize) tokenCache_.clear();
  // emplace leaves an existing entry alone, so two threads that looked up the same token do not
  // disturb each other.
  tokenCache_.emplace(tokenHash, playerId);
}

// The refusal for an unknown path or a wrong method, or nullopt when the request may go on. The
// Allow header joins the accepted methods, for example "GET, PUT" for /v1/config.
std::optional<Response> Api::checkRoute(const std::string& method, const std::string& target) {
  const Route route = findRoute(targetPath(target));
  if (route.kind == Route::kNone) return error(404, "unknown path");
  if (std::find(route.methods.begin(), route.methods.end(), method) == route.methods.end()) {
    Response out = error(405, "method not allowed");
    std::string allow;
    for (const auto& m : route.methods) allow += (allow.empty() ? "" : ", ") + m;
    out.headers.emplace_back("Allow", allow);
    return out;
  }
  return std::nullopt;
}

Response Api::route(const Request& r) {
  // Console paths leave here, so none of the limits and token checks below apply to them; the
  // console answers for its own.
  if (console_ && Console::owns(targetPath(r.target))) return console_->serve(r);
  if (auto refusal = checkRoute(r.method, r.target)) return *refusal;
  const Route route = findRoute(targetPath(r.target));
  if (r.body.size() > bodyLimitOf(route, limits_)) return error(413, "body too large");

  enum class Access { kPublic, kAnyPlayer, kOwner, kAdmin };
  // Health checks and player creation keep this default. A new route that needs a token must be
  // added to the switch, or it stays public.
  Access access = Access::kPublic;
  switch (route.kind) {
    case Route::kSavedGame:
    case Route::kAchievements:
    case Route::kAchievement:
    case Route::kPlayerMessages:
      access = Access::kOwner;
      break;
    case Route::kEvents:
      access = Access::kAnyPlayer;
      break;
    case Route::kConfig:
      access = r.method == "GET" ? Access::kPublic : Access::kAdmin;
      break;
    case Route::kReports:
      access = r.method == "GET" ? Access::kAdmin : Access::kAnyPlayer;
      break;
    case Route::kStatsLevels:
    case Route::kMessages:
    case Route::kReportReplay:
    case Route::kConfigHistory:
    case Route::kAdminPlayer:
    case Route::kMetrics:
      access = Access::kAdmin;
      break;
    default:
      break;
  }

  // One reading of the clock serves every limiter this request passes.
  const auto at = now();
  // The health check is keyed by address alone: it never looks a token up.
  Caller caller;
  if (route.kind == Route::kHealth)
    caller.rateKey = "a:" + r.client;
  else
    caller = identify(r, at);
  // The limit comes before the access checks, so requests with a missing or wrong token use it up
  // as well.
  if (caller.limited || (!caller.charged && !rateLimiter_.allow(caller.rateKey, at))) {
    Response out = error(429, "too many requests");
    out.headers.emplace_back("Retry-After", "1");
    return out;
  }
  if (route.kind == Route::kPlayers) {
    // The address limit is asked first, so an address that is over its share is stopped before it
    // draws on the total. The total uses the single key "all" for everyone.
    for (RateLimiter* limit : {&playersByAddress_, &playersInTotal_}) {
      if (!limit->allow(limit == &playersByAddress_ ? "a:" + r.client : "all", at)) {
        Response out = error(429, "too many new players");
        out.headers.emplace_back("Retry-After", std::to_string(limit->secondsPerRequest()));
        return out;
      }
    }
  }
  // 401 means the token is missing or unknown; 403 means it is known but not enough. On an admin
  // route a player's token gives 403 and an unknown one 401.
  if (access != Access::kPublic) {
    const bool known = caller.admin || !caller.playerId.empty();
    if (!caller.hadToken)
      return error(401, access == Access::kAdmin ? "the admin token is required"
                                                 : "a player token is required");
    if (access == Access::kAdmin) {
      if (adminTokenHash_.empty()) return error(403, "admin calls are off: no admin token is set");
      if (!caller.admin)
        return known ? error(403, "not the admin token") : error(401, "unknown token");
    } else {
      if (!known) return error(401, "unknown token");
      // Reached with the admin token, which belongs to no player. From here on the owner and
      // player handlers can rely on a non-empty player id.
      if (caller.playerId.empty()) return error(403, "a player token is required");
      if (access == Access::kOwner && caller.playerId != route.playerId)
        return error(403, "not this player's token");
    }
  }
  const std::string query = queryOf(r.target);

  switch (route.kind) {
    case Route::kHealth:
      return health();
    case Route::kPlayers:
      return createPlayer(at);
    case Route::kSavedGame:
      return r.method == "GET" ? readSavedGame(route.playerId) : writeSavedGame(r, route.playerId);
    case Route::kAchievements:
      return listAchievements(route.playerId);
    case Route::kAchievement:
      return unlockAchievement(route.playerId, route.achievement);
    case Route::kPlayerMessages:
      return readMessages(route.playerId, query);
    case Route::kConfig:
      return r.method == "GET" ? readConfig() : writeConfig(r);
    case Route::kEvents:
      return addEvents(r, caller.playerId);
    case Route::kStatsLevels:
      return levelStats(query);
    case Route::kReports:
      return r.method == "GET" ? listReports(query) : addReport(r, caller.playerId);
    case Route::kReportReplay:
      return reportReplay(route.reportId);
    case Route::kMessages:
      return sendMessage(r);
    case Route::kConfigHistory:
      return configHistory(query);
    case Route::kAdminPlayer:
      return adminPlayer(route.playerId);
    case Route::kMetrics:
      return metricsPage();
    case Route::kNone:
      break;
  }
  return error(404, "unknown path");
}

namespace {

/// The metrics label of each route and method, in the order of `Api::routeIndex`.
struct RouteLabel {
  Route::Kind kind;
  const char* method;
  const char* label;
};
// Labels hold placeholders instead of real ids, so the number of metric series stays fixed. A
// method added to findRoute() needs a row here, or routeIndex() counts it as "other".
constexpr RouteLabel kRouteLabels[] = {
    {Route::kHealth, "GET", "GET /v1/health"},
    {Route::kPlayers, "POST", "POST /v1/players"},
    {Route::kSavedGame, "GET", "GET /v1/players/{id}/saved-game"},
    {Route::kSavedGame, "PUT", "PUT /v1/players/{id}/saved-game"},
    {Route::kAchievements, "GET", "GET /v1/players/{id}/achievements"},
    {Route::kAchievement, "POST", "POST /v1/players/{id}/achievements/{achievement}"},
    {Route::kPlayerMessages, "GET", "GET /v1/players/{id}/messages"},
    {Route::kConfig, "GET", "GET /v1/config"},
    {Route::kConfig, "PUT", "PUT /v1/config"},
    {Route::kEvents, "POST", "POST /v1/events"},
    {Route::kStatsLevels, "GET", "GET /v1/stats/levels"},
    {Route::kReports, "GET", "GET /v1/reports"},
    {Route::kReports, "POST", "POST /v1/reports"},
    {Route::kReportReplay, "GET", "GET /v1/reports/{id}/replay"},
    {Route::kMessages, "POST", "POST /v1/messages"},
    {Route::kConfigHistory, "GET", "GET /v1/config/history"},
    {Route::kAdminPlayer, "GET", "GET /v1/admin/players/{id}"},
    {Route::kMetrics, "GET", "GET /metrics"},
};

}  // namespace

// routeIndex() returns positions in this list, so "other" has to stay last.
std::vector<std::string> Api::routeLabels() {
  std::vector<std::string> out;
  for (const auto& r : kRouteLabels) out.emplace_back(r.label);
  out.emplace_back("other");
  return out;
}

int Api::routeIndex(const std::string& method, const std::string& target) {
  const Route::Kind kind = findRoute(targetPath(target)).kind;
  int i = 0;
  for (const auto& r : kRouteLabels) {
    if (r.kind == kind && method == r.method) return i;
    ++i;
  }
  return i;  // "other": unknown paths and methods
}

// The exporter is optional; without one the path answers 404, though the admin token is still
// checked first in route().
Response Api::metricsPage() {
  if (metrics == nullptr) return error(404, "metrics are off");
  Response r;
  r.contentType = "text/plain; version=0.0.4; charset=utf-8";
  r.body = metrics->text();
  return r;
}

Response Api::health() {
  return jsonResponse(200, ordered_json{{"ok", true}});
}

Response Api::createPlayer(std::chrono::steady_clock::time_point at) {
  const std::string id = newPlayerId();
  const std::string token = newToken();
  // Only the hash goes to the storage and the cache. The token itself appears in this answer
  // alone, so the client has to keep it.
  const std::string hash = tokenHash(token);
  storage_.createPlayer(id, hash, nowSeconds());
  // Done after the storage call, so a failed insert leaves no token in the cache. With the entry
  // in place the player's first request is charged to its own token, not to its address.
  remember(hash, id);
  // A new token starts without the burst, with one second's worth of requests: accounts are
  // free to make, and a burst each would let one caller multiply its rate by making them.
  rateLimiter_.startSmall("t:" + hash, at);
  return jsonResponse(201, ordered_json{{"player_id", id}, {"token", token}});
}

Response Api::readSavedGame(const std::string& playerId) {
  auto g = storage_.readSavedGame(playerId);
  if (!g) return error(404, "no saved game yet");
  return savedGameResponse(200, std::move(*g));
}

// Stores a saved game, optionally only if the stored version is the one the client names. All
// header checks come before the storage call, and the answer is built in the callback.
Response Api::writeSavedGame(const Request& r, const std::string& playerId) {
  if (r.body.empty()) return error(400, "the saved game is empty");
  std::int64_t played = 0;
  // The header is required, and parseInteger accepts a minus sign, so negative values are refused
  // separately.
  if (!r.playedSeconds || !parseInteger(*r.playedSeconds, played) || played < 0)
    return error(400, "X-Played-Seconds must be a whole number of seconds");
  const std::string description = r.description.value_or("");
  // The description is sent back as a response header, where a line break would end the header
  // early.
  if (!plainText(description, kMaxDescription, true) || !utf8(description))
    return error(400, "X-Description is too long, holds control characters or is not UTF-8");
  // Stays empty without If-Match, which tells the storage that the client named no version.
  std::optional<std::int64_t> expected;
  if (r.ifMatch) {
    std::string v = *r.ifMatch;
    // Accepts the version with or without the quotes of an ETag: "7" and 7 both give 7. Anything
    // else, such as "*", is refused.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    std::int64_t n = 0;
    if (!parseInteger(v, n) || n < 0) return error(400, "If-Match must name a version");
    expected = n;
  }
  auto pending = std::make_shared<PendingAnswer>();
  storage_.writeSavedGameAsync(
      playerId, expected, r.body, played, description, nowSeconds(),
      [this, pending, method = r.method, target = r.target](SavedGameWrite result,
                                                            std::exception_ptr why) {
        if (why) {
          pending->complete(failure(method, target, why));
          return;
        }
        // Nothing was written, so the client gets the current game and its version, from which it
        // can decide and try again.
        if (!result.written) {
          pending->complete(savedGameResponse(409, std::move(result.current)));
          return;
        }
        Response out =
            jsonResponse(200, ordered_json{{"version", result.current.version},
                                           {"played_seconds", result.current.playedSeconds},
                                           {"updated_at", result.current.updatedAt}});
        out.headers.emplace_back("ETag", quotedVersion(result.current.version));
        pending->complete(std::move(out));
      });
  return answerOf(pending);
}

Response Api::listAchievements(const std::string& playerId) {
  ordered_json items = ordered_json::array();
  for (const auto& a : storage_.achievements(playerId))
    items.push_back(ordered_json{{"id", a.id}, {"unlocked_at", a.unlockedAt}});
  return jsonResponse(200, ordered_json{{"achievements", items}});
}

Response Api::unlockAchievement(const std::string& playerId, const std::string& achievement) {
  if (!identifier(achievement))
    return error(400, "an achievement id is 1 to 128 letters, digits, '_', '.' or '-'");
  Achievement a;
  const bool first = storage_.unlockAchievement(playerId, achievement, nowSeconds(), a);
  // 201 for the first unlock and 200 for a repeat. Id and time come from `a`, which the storage
  // fills, not from this request's clock.
  return jsonResponse(first ? 201 : 200, ordered_json{{"id", a.id}, {"unlocked_at", a.unlockedAt}});
}

// Joins the stored pieces by hand because each value is already JSON text, as writeConfig() dumped
// it. The key "speed" with value 1.5 gives {"speed":1.5}, a text value brings its own quotes, and
// no keys give {}.
Response Api::readConfig() {
  Response out;
  std::string body = "{";
  bool first = true;
  for (const auto& [key, value] : storage_.config()) {
    body += (first ? "" : ",") + json(key).dump() + ":" + value;
    first = false;
  }
  out.body = body + "}";
  return out;
}

// Hands the storage the complete new set of keys in one call, after every key and value has
// passed. One bad entry therefore leaves the old configuration as it was.
Response Api::writeConfig(const Request& r) {
  std::string why;
  const auto body = parseBody(r.body, why);
  if (!body) return error(400, why);
  if (!body->is_object()) return error(400, "the configuration must be a JSON object");
  if (body->size() > kMaxConfigKeys) return error(400, "at most 2000 configuration keys");
  std::vector<std::pair<std::string, std::string>> values;
  for (auto it = body->begin(); it != body->end(); ++it) {
    if (!identifier(it.key())) return error(400, "bad configuration key: " + it.key());
    const json& v = *it;
    // Null, arrays and nested objects are refused, so readers of the configuration meet only
    // numbers, booleans and texts.
    const bool ok = v.is_number() || v.is_boolean() ||
                    (v.is_string() && v.get<std::string>().size() <= kMaxTextLength);
    if (!ok)
      return error(400, "configuration value of " + it.key() +
                            " must be a number, "
                            "a boolean or a short string");
    values.emplace_back(it.key(), v.dump());
  }
  storage_.replaceConfig(values);
  return jsonResponse(200, ordered_json{{"keys", values.size()}});
}

// Accepts a batch as a whole or not at all: the first bad event ends the call before anything is
// stored, and the reason names its index, counted from 0. The parsed events are then written
// through the asynchronous path.
Response Api::addEvents(const Request& r, const std::string& playerId) {
  std::string why;
  const auto body = parseBody(r.body, why);
  if (!body) return error(400, why);
  if (!body->is_array()) return error(400, "events must be a JSON array");
  if (body->size() > limits_.maxEventsPerBatch)
    return error(413,
                 "at most " + std::to_string(limits_.maxEventsPerBatch) + " events in one batch");
  std::vector<Event> events;
  for (std::size_t i = 0; i < body->size(); ++i) {
    const json& e = (*body)[i];
    const std::string where = "event " + std::to_string(i) + ": ";
    if (!e.is_object()) return error(400, where + "must be an object");
    const auto name = e.find("name");
    if (name == e.end() || !name->is_string() || !identifier(name->get<std::string>()))
      return error(400, where + "name must be letters, digits, '_', '.' or '-'");
    const auto at = e.find("at");
    // Fractions of a second are allowed, so the time is kept as a double.
    if (at == e.end() || !at->is_number() || !std::isfinite(at->get<double>()) ||
        at->get<double>() < 0)
      return error(400, where + "at must be Unix seconds");
    Event out;
    out.name = name->get<std::string>();
    out.at = at->get<double>();
    json params = json::object();
    // Params that are missing or null are stored as an empty object.
    if (const auto p = e.find("params"); p != e.end() && !p->is_null()) {
      if (!p->is_object() || p->size() > kMaxParams)
        return error(400, where + "params must be an object of at most 64 values");
      for (auto it = p->begin(); it != p->end(); ++it) {
        // No U+0000 in a text: PostgreSQL's text columns cannot hold it.
        const bool ok = it->is_number_integer() ||
                        (it->is_string() && it->get<std::string>().size() <= kMaxTextLength &&
                         it->get<std::string>().find('\0') == std::string::npos);
        if (!ok || !identifier(it.key()))
          return error(400, where + "param " + it.key() + " must be text or an integer");
      }
      params = *p;
    }
    // The level is also copied out of the params into its own field; it stays in the params as
    // well.
    if (const auto level = params.find("Level_Name"); level != params.end() && level->is_string())
      out.level = level->get<std::string>();
    out.paramsJson = params.dump();
    events.push_back(std::move(out));
  }
  auto pending = std::make_shared<PendingAnswer>();
  // Counted before the vector is moved into the call, since its size afterwards is not dependable.
  const std::size_t stored = events.size();
  storage_.addEventsAsync(
      playerId, std::move(events), nowSeconds(),
      [this, pending, stored, method = r.method, target = r.target](std::exception_ptr failed) {
        pending->complete(failed ? failure(method, target, failed)
                                 : jsonResponse(200, ordered_json{{"stored", stored}}));
      });
  return answerOf(pending);
}

Response Api::levelStats(const std::string& query) {
  constexpr std::int64_t kEnd = std::numeric_limits<std::int64_t>::max();
  std::int64_t from = 0, to = kEnd;
  if (!queryInt(query, "from", 0, kEnd, 0, from) || !queryInt(query, "to", 0, kEnd, kEnd, to))
    return error(400, "from and to must be Unix seconds");
  auto stats =
      (from == 0 && to == kEnd) ? storage_.levelStats() : storage_.levelStatsBetween(from, to);
  std::sort(stats.begin(), stats.end(),
            [](const LevelStats& a, const LevelStats& b) { return levelBefore(a.level, b.level); });
  ordered_json levels = ordered_json::array();
  for (const auto& s : stats)
    levels.push_back(ordered_json{{"level", s.level},
                                  {"starts", s.starts},
                                  {"restarts", s.restarts},
                                  {"completions", s.completions},
                                  {"losses", s.losses}});
  return jsonResponse(200, ordered_json{{"levels", levels}});
}

// Every listed number is required, while the replay is optional. Only the fields named here are
// copied, so anything else in the body is dropped.
Response Api::addReport(const Request& r, const std::string& playerId) {
  std::string why;
  const auto body = parseBody(r.body, why);
  if (!body) return error(400, why);
  if (!body->is_object()) return error(400, "a report must be a JSON object");
  const auto text = body->find("reportData");
  if (text == body->end() || !text->is_string() || text->get<std::string>().empty() ||
      text->get<std::string>().size() > kMaxReportText)
    return error(400, "reportData must be a text of 1 to 65536 bytes");
  ordered_json report = {{"reportData", *text}};
  for (const char* field : {"maxLevelReached", "totalAdsWatched", "totalInter", "totalReward",
                            "coins", "playedGames", "totalUsedKeys"}) {
    const auto v = body->find(field);
    if (v == body->end() || !int32Value(*v))
      return error(400, std::string(field) + " must be a 32-bit integer");
    report[field] = *v;
  }
  // Stays empty when the replay is missing or null, and is passed to the storage like that.
  std::string replay;
  if (const auto v = body->find("replay"); v != body->end() && !v->is_null()) {
    if (!v->is_string()) return error(400, "replay must be a base64 text");
    const auto decoded = decodeBase64(v->get_ref<const std::string&>());
    if (!decoded) return error(400, "replay must be a base64 text");
    // The limit applies to the decoded bytes, which take about three quarters of the length of the
    // text.
    if (decoded->size() > limits_.maxReplayBytes)
      return error(413, "replay larger than " + std::to_string(limits_.maxReplayBytes) + " bytes");
    replay = *decoded;
  }
  // Read once, so the time in the answer is the one that was stored.
  const std::int64_t now = nowSeconds();
  const std::int64_t id = storage_.addReport(playerId, report.dump(), replay, now);
  return jsonResponse(201, ordered_json{{"id", id}, {"received_at", now}});
}

// Pages through the reports by id: `next` is the highest id returned, or `after` when there were
// none, and serves as `after` for the next page.
Response Api::listReports(const std::string& query) {
  std::int64_t after = 0, limit = 0;
  if (!queryInt(query, "after", 0, std::numeric_limits<std::int64_t>::max(), 0, after))
    return error(400, "after must be a report id");
  if (!queryInt(query, "limit", 1, 1000, 100, limit)) return error(400, "limit is 1 to 1000");
  ordered_json items = ordered_json::array();
  std::int64_t next = after;
  // The range check above keeps `limit` at 1000 or less, so the cast to int loses nothing.
  for (const auto& rep : storage_.reports(after, static_cast<int>(limit))) {
    items.push_back(ordered_json{{"id", rep.id},
                                 {"player_id", rep.playerId},
                                 {"received_at", rep.receivedAt},
                                 {"replay_bytes", rep.replayBytes},
                                 {"report", ordered_json::parse(rep.reportJson, nullptr, false)}});
    next = std::max(next, rep.id);
  }
  return jsonResponse(200, ordered_json{{"reports", items}, {"next", next}});
}

Response Api::reportReplay(std::int64_t reportId) {
  const auto replay = storage_.reportReplay(reportId);
  // The two cases share one answer because the storage reports both as an empty optional.
  if (!replay) return error(404, "no such report or it has no replay");
  Response out;
  out.contentType = "application/octet-stream";
  out.body = *replay;
  return out;
}

// Checks the query, then makes the first poll. `wait` defaults to 0, which puts the deadline at
// the present moment, so an empty list is answered at once.
Response Api::readMessages(const std::string& playerId, const std::string& query) {
  std::int64_t after = 0, wait = 0, limit = 0;
  if (!queryInt(query, "after", 0, std::numeric_limits<std::int64_t>::max(), 0, after))
    return error(400, "after must be a message id");
  if (!queryInt(query, "wait", 0, limits_.maxWaitSeconds, 0, wait))
    return error(400, "wait is 0 to " + std::to_string(limits_.maxWaitSeconds) + " seconds");
  if (!queryInt(query, "limit", 1, 100, 100, limit)) return error(400, "limit is 1 to 100");
  LongPoll p;
  p.playerId = playerId;
  p.after = after;
  p.limit = static_cast<int>(limit);
  p.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait);
  return poll(p);
}

Response Api::sendMessage(const Request& r) {
  std::string why;
  const auto body = parseBody(r.body, why);
  if (!body) return error(400, why);
  if (!body->is_object()) return error(400, "a message must be a JSON object");
  // A missing "to" is refused rather than read as everyone, so a message reaches all players only
  // when asked for by name.
  const auto to = body->find("to");
  if (to == body->end() || !to->is_string()) return error(400, "to must be a player id or \"all\"");
  const std::string target = to->get<std::string>();
  if (target != "all" && !isPlayerId(target))
    return error(400, "to must be a player id or \"all\"");
  ordered_json payload = ordered_json::object();
  for (const char* field : {"title", "body"}) {
    const auto v = body->find(field);
    if (v == body->end()) continue;
    if (!v->is_string() || v->get<std::string>().size() > kMaxTextLength)
      return error(400, std::string(field) + " must be a text");
    // Only title, body and data reach the payload, which keeps clients' id, sent_at and to_all
    // from being overwritten in messageJson().
    payload[field] = *v;
  }
  // Unlike the params of an event, a null here is refused; leave the key out instead.
  if (const auto data = body->find("data"); data != body->end()) {
    if (!data->is_object() || data->size() > kMaxParams)
      return error(400, "data must be an object of at most 64 texts");
    for (auto it = data->begin(); it != data->end(); ++it)
      if (!it->is_string() || it->get<std::string>().size() > kMaxTextLength || it.key().empty() ||
          it.key().size() > kMaxNameLength)
        return error(400, "data values must be texts");
    payload["data"] = *data;
  }
  if (payload.empty()) return error(400, "a message needs a title, a body or data");
  // Asked last, so a malformed message costs no storage call.
  if (target != "all" && !storage_.playerExists(target)) return error(404, "no such player");
  const std::int64_t now = nowSeconds();
  const std::int64_t id = storage_.addMessage(target == "all" ? "" : target, payload.dump(), now);
  // Called after the message is stored, so a poll made in response can already find it.
  if (onMessage) onMessage();
  return jsonResponse(201, ordered_json{{"id", id}, {"sent_at", now}});
}

}  // namespace mir::server
