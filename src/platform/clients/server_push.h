#pragma once
// Push messages from the game's own server: a long poll of the player's messages on a thread
// of its own.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clients/http_client.h"
#include "platform/clients/push_client.h"
#include "platform/clients/server_account.h"

namespace mir {

/// Polls GET /v1/players/{id}/messages with `wait` on its own `HttpClient` (so a waiting poll
/// holds up no other call) from the first message subscription until it is destroyed. Each
/// message reaches the subscribers on the poll thread; the position after the last one is kept
/// in `cursorFile`, so a message arrives once, also across runs. While there is no account or
/// the server cannot be reached it waits, longer after each failure (up to a minute). The
/// registration token it hands out is the player id, once an account exists.
class ServerPush final : public PushClient {
 public:
  /// `base` is the server address; `cursorFile` "" keeps the position in memory.
  /// `transport` gives the TLS settings (caFile, allowPlainHttp) of the poll's own client.
  ServerPush(std::string base, std::shared_ptr<ServerAccount> account,
             std::filesystem::path cursorFile, int waitSeconds = 25,
             const HttpClientOptions& transport = {});
  ~ServerPush() override;
  ServerPush(const ServerPush&) = delete;
  ServerPush& operator=(const ServerPush&) = delete;

  Subscription subscribeMessages(MessageHandler handler) override;
  Subscription subscribeTokens(TokenHandler handler) override;
  void unsubscribe(Subscription subscription) override;
  /// The desktop asks nobody: completes at once.
  Task<void> requestPermission() override { return Task<void>::fromResult(); }
  [[nodiscard]] bool tokenRegistrationOnInitEnabled() const override;
  void setTokenRegistrationOnInitEnabled(bool enabled) override;

  /// The message of one entry of the server's list; false when it is not one.
  static bool parseMessage(const std::string& json, PushMessage& out, std::uint64_t& id);

 private:
  void start();
  void run();
  bool pause(std::chrono::milliseconds delay);
  void raise(const PushMessage& message);
  void raiseToken(const std::string& token);

  std::shared_ptr<ServerAccount> account_;
  const std::filesystem::path cursorFile_;
  const int waitSeconds_;
  HttpClient http_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<Subscription, MessageHandler> messageHandlers_;
  std::map<Subscription, TokenHandler> tokenHandlers_;
  Subscription next_ = 1;
  bool tokenOnInit_ = true;
  bool tokenRaised_ = false;
  bool stopping_ = false;
  std::thread poller_;
};

}  // namespace mir
