/*
 * Receives server messages by repeated waiting requests on one thread and hands each to the
 * subscribed handlers. The first message subscription starts the thread, which loops in run():
 * fetch the credentials, announce the token, send one request, then store and raise what came
 * back. Subscriptions, the token flags and the stop flag are shared under one mutex, which is
 * released before a handler is called. The read position belongs to the poll thread and goes to
 * disk before each message is raised. Destruction sets the stop flag, cancels the request and
 * joins the thread.
 */
#include "platform/clients/server_push.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/engine/files.h"

namespace mir {
namespace {

// Reads the leading digits and stops at the first other character, so "42\n" gives 42. A missing
// file or one with no digits gives 0, the position before the first message. Nineteen digits
// always fit in 64 bits, so the multiplication cannot overflow.
std::uint64_t readCursor(const std::filesystem::path& file) {
  std::string text;
  if (file.empty() || !readFile(file, text)) return 0;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    if (++digits > 19) return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// Writes a neighbouring ".tmp" file and renames it over the old one, so a reader finds either the
// old position or the new one, not half a number. Failures are not reported: the old file stays
// and the poll goes on with its position in memory.
void writeCursor(const std::filesystem::path& file, std::uint64_t cursor) {
  if (file.empty()) return;
  std::error_code ec;
  if (file.has_parent_path()) makeOwnerOnlyFolders(file.parent_path(), ec);
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  if (std::FILE* f = openOwnerOnlyFile(temporary, false)) {
    const std::string text = std::to_string(cursor) + "\n";
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first in the condition so the file is closed even after a short write, and its
    // result counts because buffered data may fail only then.
    if (std::fclose(f) == 0 && ok) std::filesystem::rename(temporary, file, ec);
  }
}

HttpClientOptions pollOptions(std::string base, int waitSeconds,
                              const HttpClientOptions& transport) {
  HttpClientOptions options;
  options.baseAddress = std::move(base);
  options.caFile = transport.caFile;
  options.allowPlainHttp = transport.allowPlainHttp;
  // The request has to outlast the time the server may hold it: a wait of 25 seconds gives a
  // timeout of 40.
  options.requestTimeout = std::chrono::seconds(waitSeconds + 15);
  options.maxAttempts = 1;  // the poll loop waits and asks again itself
  return options;
}

}  // namespace

ServerPush::ServerPush(std::string base, std::shared_ptr<ServerAccount> account,
                       std::filesystem::path cursorFile, int waitSeconds,
                       const HttpClientOptions& transport)
    : account_(std::move(account)),
      cursorFile_(std::move(cursorFile)),
      waitSeconds_(std::clamp(waitSeconds, 0, 60)),
      http_(pollOptions(std::move(base), std::clamp(waitSeconds, 0, 60), transport)) {}

// The flag is set under the mutex so that pause() cannot miss the wake-up between its check and
// its wait. The join needs both the wake-up and the cancel, as the thread may be in either wait.
// It must not run on the poll thread, which cannot join itself.
ServerPush::~ServerPush() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  http_.cancelAll();
  if (poller_.joinable()) poller_.join();
}

// Returns 0 for an empty handler; real subscriptions count from 1. The lock ends before start(),
// which takes the same non-recursive mutex.
Subscription ServerPush::subscribeMessages(MessageHandler handler) {
  if (!handler) return 0;
  Subscription id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_++;
    messageHandlers_.emplace(id, std::move(handler));
  }
  start();
  return id;
}

Subscription ServerPush::subscribeTokens(TokenHandler handler) {
  if (!handler) return 0;
  std::lock_guard lock(mutex_);
  const Subscription id = next_++;
  tokenHandlers_.emplace(id, std::move(handler));
  // Clearing the flag makes the next round call every token handler, so earlier subscribers hear
  // the token again.
  tokenRaised_ = false;  // the new subscriber hears the token at the next poll
  return id;
}

// Both kinds share one counter, so a number is in at most one map and the other erase does
// nothing. A handler that raise() has already copied may still be called once after this returns.
void ServerPush::unsubscribe(Subscription subscription) {
  std::lock_guard lock(mutex_);
  messageHandlers_.erase(subscription);
  tokenHandlers_.erase(subscription);
}

bool ServerPush::tokenRegistrationOnInitEnabled() const {
  std::lock_guard lock(mutex_);
  return tokenOnInit_;
}

void ServerPush::setTokenRegistrationOnInitEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  tokenOnInit_ = enabled;
}

void ServerPush::start() {
  std::lock_guard lock(mutex_);
  if (poller_.joinable() || stopping_) return;
  poller_ = std::thread([this] { run(); });
}

// Returns true when the caller may go on, false on a stop. The predicate also covers a stop set
// before the wait began.
bool ServerPush::pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, delay, [this] { return stopping_; });
  return !stopping_;
}

void ServerPush::raise(const PushMessage& message) {
  // Handlers are copied and called without the lock, so one may subscribe or unsubscribe from
  // inside its own call.
  std::vector<MessageHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, handler] : messageHandlers_) handlers.push_back(handler);
  }
  for (const MessageHandler& handler : handlers) handler(message);
}

void ServerPush::raiseToken(const std::string& token) {
  std::vector<TokenHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    // While registration is off the flag stays unset, so turning it on later raises the token in
    // the next round.
    if (tokenRaised_ || !tokenOnInit_) return;
    tokenRaised_ = true;
    for (const auto& [id, handler] : tokenHandlers_) handlers.push_back(handler);
  }
  for (const TokenHandler& handler : handlers) handler(token);
}

// Needs an object with an unsigned "id"; unparsable text becomes a discarded value instead of an
// exception. `out` is written only on success. With {"id":7,"title":"Hi"} the notification has the
// title "Hi" and an empty body; with neither text it is not set. Data values that are not strings
// are dropped.
bool ServerPush::parseMessage(const std::string& json, PushMessage& out, std::uint64_t& id) {
  const nlohmann::json m = nlohmann::json::parse(json, nullptr, false);
  if (!m.is_object() || !m.contains("id") || !m["id"].is_number_unsigned()) return false;
  id = m["id"].get<std::uint64_t>();
  PushMessage message;
  const auto text = [&m](const char* key) -> std::optional<std::string> {
    const auto it = m.find(key);
    if (it == m.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto title = text("title");
  const auto body = text("body");
  if (title || body) message.notification = PushNotification{title.value_or(""), body.value_or("")};
  message.from = m.value("to_all", false) ? "server (all players)" : "server";
  if (const auto data = m.find("data"); data != m.end() && data->is_object())
    for (const auto& [key, value] : data->items())
      if (value.is_string()) message.data[key] = value.get<std::string>();
  out = std::move(message);
  return true;
}

void ServerPush::run() {
  std::uint64_t cursor = readCursor(cursorFile_);
  std::chrono::milliseconds backoff{1000};
  // Waits, then doubles the next wait: 1, 2, 4, 8, 16, 32, then 60 seconds from there on. False
  // means stop.
  const auto failed = [&]() {
    const bool go = pause(backoff);
    backoff = std::min(backoff * 2, std::chrono::milliseconds(60000));
    return go;
  };
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    const auto credentials = account_ ? account_->current() : std::nullopt;
    if (!credentials) {
      if (!failed()) return;
      continue;
    }
    raiseToken(credentials->playerId);
    HttpRequest request;
    request.method = "GET";
    request.path = "/v1/players/" + credentials->playerId +
                   "/messages?after=" + std::to_string(cursor) +
                   "&wait=" + std::to_string(waitSeconds_);
    request.headers.emplace_back("Authorization", credentials->bearer());
    request.idempotent = true;
    // Wait for the answer here: this thread is the poll's own.
    struct Waiting {
      std::mutex mutex;
      std::condition_variable done;
      std::optional<Task<HttpResponse>> answer;
    };
    // The continuation holds its own share of this state, so it stays valid whichever side
    // finishes last.
    auto waiting = std::make_shared<Waiting>();
    http_.send(std::move(request)).then([waiting](const Task<HttpResponse>& task) {
      std::lock_guard lock(waiting->mutex);
      waiting->answer = task;
      waiting->done.notify_all();
    });
    // A stop that came just before the poll was sent still ends it at once.
    std::optional<Task<HttpResponse>> answer;
    // Only an answer ends this loop, so a stop relies on the cancelled request completing its
    // task. The cancel is repeated every 200 ms until it does.
    for (;;) {
      {
        std::unique_lock lock(waiting->mutex);
        if (waiting->done.wait_for(lock, std::chrono::milliseconds(200),
                                   [&] { return waiting->answer.has_value(); })) {
          answer = waiting->answer;
          break;
        }
      }
      bool stop = false;
      {
        std::lock_guard lock(mutex_);
        stop = stopping_;
      }
      if (stop) http_.cancelAll();
    }
    if (!answer->isCompleted() || answer->result().status != 200) {
      if (answer->isCompleted() && answer->result().status == 401)
        account_->forget(credentials->token);
      if (!failed()) return;
      continue;
    }
    backoff = std::chrono::milliseconds(1000);
    const nlohmann::json list = nlohmann::json::parse(answer->result().body, nullptr, false);
    if (!list.is_object() || !list.contains("messages") || !list["messages"].is_array()) {
      if (!failed()) return;
      continue;
    }
    for (const nlohmann::json& entry : list["messages"]) {
      PushMessage message;
      std::uint64_t id = 0;
      // With the position at 10, entries 9, 11 and 12 raise only 11 and 12. Entries are taken in
      // list order, so a lower id after a higher one is skipped.
      if (!parseMessage(entry.dump(), message, id) || id <= cursor) continue;
      cursor = id;
      writeCursor(cursorFile_, cursor);  // before raising: a crash never shows it twice
      raise(message);
    }
    if (list.contains("next") && list["next"].is_number_unsigned()) {
      const auto next = list["next"].get<std::uint64_t>();
      // Moves past ids that raised nothing here, and never backwards.
      if (next > cursor) {
        cursor = next;
        writeCursor(cursorFile_, cursor);
      }
    }
    // With no waiting time asked of the server, this pause keeps the loop from sending requests
    // back to back.
    if (waitSeconds_ == 0 && !pause(std::chrono::milliseconds(1000))) return;
  }
}

}  // namespace mir
