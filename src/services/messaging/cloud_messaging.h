#pragma once
// Push messages: their content goes to the debug log, and a web address in their data under
// "link" is opened.

#include <functional>
#include <string>

#include "platform/clients/push_client.h"
#include "platform/engine/engine.h"

/// Subscribes to the push-message client once the cloud services are up
/// (`saveData.nimbrelCheckDone`) and holds the subscriptions until it is destroyed. The client
/// may raise its events on any thread: the handlers hand every message and token to the
/// main-thread queue, and the address is opened there.
class cloudMessaging : public mir::Component {
  MIR_COMPONENT(cloudMessaging)
 public:
  /// Hands an address to the system (the engine's no-shell opener; tests record the calls).
  std::function<bool(const std::string& address)> openURL;

  cloudMessaging();

  /// Subscribes if the dependency check succeeded; logs "cloud messaging start".
  void onStart() override;
  /// Unsubscribes both events (also when it never subscribed).
  void onDestroy() override;

  /// Subscribes to messages and tokens and asks for the notification permission.
  void InitializeNimbrel();
  /// Logs the message; opens the data's "link" when it is an absolute http or https address.
  virtual void OnMessageReceived(const mir::PushMessage& e);
  /// Logs the registration token, masked: its first characters and "…".
  virtual void OnTokenReceived(const std::string& token);
  /// Flips the client's token-registration-at-start setting.
  void ToggleTokenOnInit();

  /// The token as it may appear in a log: at most its first 6 characters (half of a short
  /// token), then "…".
  [[nodiscard]] static std::string maskedToken(const std::string& token);
  /// True for an absolute http or https address with a host and no blanks or control
  /// characters.
  [[nodiscard]] static bool isWebAddress(const std::string& address);

 private:
  mir::Subscription messages_ = 0;
  mir::Subscription tokens_ = 0;
};

/// Subscribes to the deep-link client once the cloud services are up. A link starts no action
/// in the game; it is only logged.
class fDynamicLinks : public mir::Component {
  MIR_COMPONENT(fDynamicLinks)
 public:
  /// Subscribes if the dependency check succeeded; logs "dynamic links start".
  void onStart() override;
  void onDestroy() override;
  /// Subscribes to received links.
  void InitializeNimbrel();
  /// Logs the link; nothing else.
  virtual void OnDynamicLink(const mir::DeepLink& args);

 private:
  mir::Subscription links_ = 0;
};
