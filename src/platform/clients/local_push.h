#pragma once
// In-process stand-ins of the push-message and deep-link clients: a test (or a local run)
// sends messages, tokens and links, and they reach the subscribers by the `Deliverer` policy.

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "platform/clients/delivery.h"
#include "platform/clients/push_client.h"
#include "platform/clients/stand_in.h"
#include "platform/clients/stand_in_answer.h"

namespace mir {

/// Push messages sent in process.
class LocalPush final : public PushClient {
 public:
  explicit LocalPush(Delivery delivery = Delivery::Inline);
  ~LocalPush() override;

  /// Hands `message` to every message subscriber.
  void send(const PushMessage& message);
  /// Hands a new registration token to every token subscriber.
  void issueToken(const std::string& token);
  /// Outcome of permission requests (Success completes, Slowness late, Failure and BadBytes
  /// fault, Cancellation cancels).
  void setPermissionAnswer(Answer answer);
  /// Current subscriptions of each kind, and permission requests made.
  [[nodiscard]] std::size_t messageSubscribers() const;
  [[nodiscard]] std::size_t tokenSubscribers() const;
  [[nodiscard]] int permissionRequests() const noexcept { return permissionRequests_.load(); }
  [[nodiscard]] Deliverer& deliverer() noexcept { return deliverer_; }

  Subscription subscribeMessages(MessageHandler handler) override;
  Subscription subscribeTokens(TokenHandler handler) override;
  void unsubscribe(Subscription subscription) override;
  Task<void> requestPermission() override;
  [[nodiscard]] bool tokenRegistrationOnInitEnabled() const override;
  void setTokenRegistrationOnInitEnabled(bool enabled) override;

 private:
  mutable std::mutex mutex_;
  std::map<Subscription, MessageHandler> messageHandlers_;
  std::map<Subscription, TokenHandler> tokenHandlers_;
  Subscription next_ = 1;
  Answer permissionAnswer_ = Answer::Success;
  bool tokenOnInit_ = true;
  std::atomic<int> permissionRequests_{0};
  Deliverer deliverer_;
};

/// Deep links sent in process; links sent before the first subscriber wait for it (at most
/// `kHeldLinks`, the oldest dropped first).
class LocalDeepLinks final : public DeepLinkClient {
 public:
  static constexpr std::size_t kHeldLinks = 8;

  explicit LocalDeepLinks(Delivery delivery = Delivery::Inline);
  ~LocalDeepLinks() override;

  /// Hands a link to every subscriber, or holds it until there is one. Safe from any thread.
  void receive(const std::string& url);
  [[nodiscard]] std::size_t subscribers() const;
  [[nodiscard]] Deliverer& deliverer() noexcept { return deliverer_; }

  Subscription subscribeLinks(LinkHandler handler) override;
  void unsubscribe(Subscription subscription) override;

 private:
  void deliverTo(Subscription subscription, const std::string& url);

  mutable std::mutex mutex_;
  std::map<Subscription, LinkHandler> handlers_;
  std::deque<std::string> held_;
  Subscription next_ = 1;
  Deliverer deliverer_;
};

}  // namespace mir
