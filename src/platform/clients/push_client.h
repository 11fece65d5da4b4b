#pragma once
// The push-message client: messages and registration tokens arrive as events.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/tasks/task.h"

namespace mir {

/// The notification part of a push message.
struct PushNotification {
  std::string title;
  std::string body;
};

/// A received push message as the game reads it.
struct PushMessage {
  std::optional<PushNotification> notification;
  /// Who sent it (may be empty).
  std::string from;
  /// An address the message carries besides its data (may be absent).
  std::optional<std::string> link;
  /// Text keys to text values.
  std::map<std::string, std::string> data;
};

/// Names one subscription; 0 is none.
using Subscription = std::uint64_t;

/// The push-message client. Handlers may be called on any thread; after `unsubscribe` returns
/// a handler is not called again for events that arrive later.
class PushClient {
 public:
  using MessageHandler = std::function<void(const PushMessage&)>;
  /// Receives a registration token: a secret of this installation, never logged in full.
  using TokenHandler = std::function<void(const std::string& token)>;

  virtual ~PushClient();
  virtual Subscription subscribeMessages(MessageHandler handler) = 0;
  virtual Subscription subscribeTokens(TokenHandler handler) = 0;
  /// Ends a subscription; nothing for 0 or an ended one.
  virtual void unsubscribe(Subscription subscription) = 0;
  /// Asks the system for permission to show notifications.
  virtual Task<void> requestPermission() = 0;
  /// Whether the client registers for a token when it starts.
  [[nodiscard]] virtual bool tokenRegistrationOnInitEnabled() const = 0;
  virtual void setTokenRegistrationOnInitEnabled(bool enabled) = 0;

 protected:
  PushClient() = default;
  PushClient(const PushClient&) = default;
  PushClient& operator=(const PushClient&) = default;
};

/// A deep link handed to the game.
struct DeepLink {
  std::string url;
};

/// The deep-link client: links that opened the game, or reached it while it runs, arrive as
/// events. A link that arrives before anyone subscribed waits for the first subscriber.
class DeepLinkClient {
 public:
  using LinkHandler = std::function<void(const DeepLink&)>;

  virtual ~DeepLinkClient();
  virtual Subscription subscribeLinks(LinkHandler handler) = 0;
  virtual void unsubscribe(Subscription subscription) = 0;

 protected:
  DeepLinkClient() = default;
  DeepLinkClient(const DeepLinkClient&) = default;
  DeepLinkClient& operator=(const DeepLinkClient&) = default;
};

}  // namespace mir
