/*
 * Receives push messages, registration tokens and deep links, writes them to the log, and may open
 * a web address that a message carries. Both components subscribe at start if the save data's
 * check flag is already set, and keep a subscription number in which 0 means not subscribed. An
 * event travels from the client's thread through `onMainThread` into the engine's queue, and from
 * there to the virtual handler. `onDestroy` ends the subscriptions and puts the numbers back to 0.
 */
#include "services/messaging/cloud_messaging.h"

#include <cctype>

#include "platform/engine/files.h"
#include "progress/save_data.h"
#include "services/client_access.h"

namespace {

// Also false while no save data exists. `onStart` asks only once, so if the flag is raised later,
// `InitializeNimbrel` has to be called from elsewhere.
bool cloudServicesReady() {
  return saveData::Instance && saveData::Instance->nimbrelCheckDone;
}

/// A handler for a client event: posts `step(component, value)` to the main-thread queue, where
/// it runs only while the component lives.
template <class C, class Value, class Step>
std::function<void(const Value&)> onMainThread(C& component, Step step) {
  // Taken at subscription time, so the returned handler needs nothing from the component on the
  // client's thread. Whether it still lives is asked only when the queue runs the step.
  mir::MainThreadQueue* queue = &component.engine().mainQueue();
  mir::Ref<C> self(&component);
  return [queue, self, step](const Value& value) {
    // `value` is captured by copy: the step runs after the handler has returned, when the client's
    // reference may have ended.
    queue->post([self, step, value] {
      if (C* live = self.get()) step(*live, value);
    });
  };
}

}  // namespace

cloudMessaging::cloudMessaging()
    : openURL([](const std::string& address) { return mir::openAddress(address); }) {}

void cloudMessaging::onStart() {
  if (cloudServicesReady()) InitializeNimbrel();
  log("cloud messaging start");
}

void cloudMessaging::onDestroy() {
  mir::PushClient& client = services::pushClient(engine());
  client.unsubscribe(messages_);
  client.unsubscribe(tokens_);
  messages_ = 0;
  tokens_ = 0;
}

void cloudMessaging::InitializeNimbrel() {
  mir::PushClient& client = services::pushClient(engine());
  // The test for 0 keeps a second call from adding a second handler, which would process each
  // message twice. The permission request below has no such guard and is repeated.
  if (messages_ == 0)
    messages_ = client.subscribeMessages(onMainThread<cloudMessaging, mir::PushMessage>(
        *this, [](cloudMessaging& self, const mir::PushMessage& e) { self.OnMessageReceived(e); }));
  if (tokens_ == 0)
    tokens_ = client.subscribeTokens(onMainThread<cloudMessaging, std::string>(
        *this,
        [](cloudMessaging& self, const std::string& token) { self.OnTokenReceived(token); }));
  log("Nimbrel Messaging Initialized");
  (void)client.requestPermission();  // the answer is not looked at
  log("Initialized Cloud Messaging");
}

void cloudMessaging::OnMessageReceived(const mir::PushMessage& e) {
  log("Received a new message");
  if (e.notification) {
    log("title: " + e.notification->title);
    log("body: " + e.notification->body);
  }
  if (!e.from.empty()) log("from: " + e.from);
  // This link is only logged. The address that may be opened is the "link" entry of the data.
  if (e.link) log("link: " + *e.link);
  if (e.data.empty()) {
    log("Received a new message from: " + e.from);
    return;
  }
  log("data:");
  const auto link = e.data.find("link");
  if (link == e.data.end()) return;
  log("from: " + link->second);
  // Only web addresses reach the system's opener; anything else could start another program.
  if (!isWebAddress(link->second)) {
    logWarning("link not opened: not an http or https address");
    return;
  }
  // A scheme is case-insensitive, but openers compare it as written: hand on the usual lower
  // case form.
  std::string address = link->second;
  // Stops at the colon, because the rest of the address, such as its path, can be case-sensitive:
  // "HTTPS" becomes "https" and what follows stays as sent.
  for (std::size_t i = 0; i < address.size() && address[i] != ':'; ++i)
    address[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(address[i])));
  if (openURL && !openURL(address)) log("link not opened: the system could not open it");
}

void cloudMessaging::OnTokenReceived(const std::string& token) {
  log("Received Registration Token: " + maskedToken(token));
}

void cloudMessaging::ToggleTokenOnInit() {
  mir::PushClient& client = services::pushClient(engine());
  const bool enabled = !client.tokenRegistrationOnInitEnabled();
  client.setTokenRegistrationOnInitEnabled(enabled);
  log(std::string("Set TokenRegistrationOnInitEnabled to ") + (enabled ? "True" : "False"));
}

std::string cloudMessaging::maskedToken(const std::string& token) {
  // At most half of the token is shown: 12 characters or more show 6, 8 show 4, and a single one
  // shows none.
  const std::size_t shown = token.size() >= 12 ? 6 : token.size() / 2;
  return token.substr(0, shown) + "\u2026";
}

bool cloudMessaging::isWebAddress(const std::string& address) {
  std::string scheme;
  std::size_t i = 0;
  // Without a colon, `i` ends at the address's size. The bare text "http" then passes the scheme
  // test but fails the "://" comparison, which may start at the very end.
  while (i < address.size() && address[i] != ':') {
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(address[i])));
    ++i;
  }
  if (scheme != "http" && scheme != "https") return false;
  if (address.compare(i, 3, "://") != 0) return false;
  const std::size_t hostStart = i + 3;
  // For an "http" address `i` is 4 and the host starts at 7. A slash right at 7 makes the length
  // 0, and the address is refused.
  const std::size_t hostEnd = address.find_first_of("/?#", hostStart);
  const std::size_t hostLength =
      (hostEnd == std::string::npos ? address.size() : hostEnd) - hostStart;
  if (hostLength == 0) return false;
  for (const char c : address) {
    // Where `char` is signed, bytes from 0x80 up are negative and would count as control
    // characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  return true;
}

void fDynamicLinks::onStart() {
  if (cloudServicesReady()) InitializeNimbrel();
  log("dynamic links start");
}

void fDynamicLinks::onDestroy() {
  services::deepLinkClient(engine()).unsubscribe(links_);
  links_ = 0;
}

void fDynamicLinks::InitializeNimbrel() {
  if (links_ == 0)
    links_ = services::deepLinkClient(engine()).subscribeLinks(
        onMainThread<fDynamicLinks, mir::DeepLink>(
            *this,
            [](fDynamicLinks& self, const mir::DeepLink& link) { self.OnDynamicLink(link); }));
  log("Initialized Dynamic Links");
}

// With neither "?" nor "#" the search gives npos, and `substr` then keeps the whole address.
void fDynamicLinks::OnDynamicLink(const mir::DeepLink& args) {
  // Without its query and fragment: they may carry a one-time code, which must not reach the
  // log.
  log("Received a dynamic link: " + args.url.substr(0, args.url.find_first_of("?#")));
}
