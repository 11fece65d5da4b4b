// Push messages and deep links on the stand-ins under every delivery policy.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "services/messaging/cloud_messaging.h"
#include "services_world.h"

namespace services_test {
namespace {

// The fixture stands in for the system's opener: it collects the addresses and checks the calling
// thread, so no test here opens a real link.
class MessagingTest : public EveryDelivery {
 protected:
  MessagingTest() : world(GetParam()) {
    world.addRecordManagers();
    // Messaging and dynamic links subscribe on start only when this is set, so it has to be true
    // before a test adds the component.
    saveData::Instance->nimbrelCheckDone = true;
  }
  /// A started messaging component whose opener records what it is given, and on which thread.
  cloudMessaging& addMessaging() {
    auto& messaging = world.engine->createObject("cloudMessaging").add<cloudMessaging>();
    // Installed before the first frame, so the recorder is already in place when the component
    // starts and subscribes. It captures the fixture to fill its fields.
    messaging.openURL = [this](const std::string& address) {
      opened.push_back(address);
      // Once false it stays false, so a single call on another thread is still visible at the end
      // of a test with many messages.
      openedOnMainThread = openedOnMainThread && std::this_thread::get_id() == mainThread;
      return true;
    };
    world.frame();
    return messaging;
  }
  /// The log from the message's first line on.
  std::vector<std::string> messageLines() const {
    // Works on a copy of the log. If no message was received, the search ends at the end and the
    // result is an empty list.
    std::vector<std::string> all = world.lines();
    auto first = std::find(all.begin(), all.end(), "Received a new message");
    return {first, all.end()};
  }

  ServicesWorld world;
  std::vector<std::string> opened;
  bool openedOnMainThread = true;
  // Taken while the fixture is built, on the thread that later runs the test body and its settle()
  // calls.
  std::thread::id mainThread = std::this_thread::get_id();
};

TEST_P(MessagingTest, ANotificationWithoutDataIsLoggedAndOpensNothing) {
  addMessaging();
  EXPECT_TRUE(world.loggedInOrder(
      {"Nimbrel Messaging Initialized", "Initialized Cloud Messaging", "cloud messaging start"}));
  EXPECT_EQ(world.push->permissionRequests(), 1);
  mir::PushMessage m;
  m.notification = mir::PushNotification{"T", "B"};
  m.from = "sender-1";
  world.push->send(m);
  world.settle();
  // The sender appears twice, once among the fields and once in the closing line. The message has
  // no link and no data, so neither label is logged.
  EXPECT_EQ(messageLines(),
            (std::vector<std::string>{"Received a new message", "title: T", "body: B",
                                      "from: sender-1", "Received a new message from: sender-1"}));
  EXPECT_TRUE(opened.empty());
}

TEST_P(MessagingTest, ADataLinkIsOpenedOnTheMainThreadOnlyWhenItIsAWebAddress) {
  struct Case {
    std::string link;
    bool opens;
    std::string handedOn = {};  // empty: the link as sent
  };
  const Case cases[] = {
      {"https://mirendal.example/news?id=3", true},
      {"HTTP://mirendal.example", true, "http://mirendal.example"},
      {"HtTpS://Mirendal.example/A?B=C", true, "https://Mirendal.example/A?B=C"},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mirendal://share", false},
      {"https://", false},
      {"https:/mirendal.example", false},
      {"https://mirendal.example/a b", false},
      {"/relative/path", false},
      {"--help", false},
  };
  addMessaging();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    world.clearLog();
    opened.clear();
    mir::PushMessage m;
    m.from = "sender";
    // The second entry shows that only the value under "link" is passed to the opener.
    m.data = {{"link", c.link}, {"other", "x"}};
    world.push->send(m);
    world.settle();
    const std::string handedOn = c.handedOn.empty() ? c.link : c.handedOn;
    EXPECT_EQ(opened, c.opens ? std::vector<std::string>{handedOn} : std::vector<std::string>{});
    // The link is logged under "from:" as it was sent, whether or not it is opened.
    EXPECT_TRUE(world.loggedInOrder(
        {"Received a new message", "from: sender", "data:", "from: " + c.link}));
    // The count is compared with a flag: exactly one refusal line for a refused link and none for
    // an opened one.
    EXPECT_EQ(world.logged("link not opened: not an http or https address"), !c.opens);
  }
  EXPECT_TRUE(openedOnMainThread);
}

TEST_P(MessagingTest, DataWithoutALinkAndTheMessageLinkOpenNothing) {
  addMessaging();
  mir::PushMessage m;
  // This is the message's own field, not a "link" entry in the data. It is logged but never handed
  // to the opener, even though it is a valid web address.
  m.link = "https://mirendal.example/promo";
  m.data = {{"campaign", "winter"}};
  world.push->send(m);
  world.settle();
  // No "from:" line, because the sender is empty, and nothing after "data:", because the campaign
  // entry is not printed.
  EXPECT_EQ(messageLines(),
            (std::vector<std::string>{"Received a new message",
                                      "link: https://mirendal.example/promo", "data:"}));
  EXPECT_TRUE(opened.empty());
}

TEST_P(MessagingTest, TheRegistrationTokenIsLoggedMasked) {
  addMessaging();
  const std::string token = "fcm-token-0123456789abcdefSECRET";
  world.push->issueToken(token);
  world.settle();
  EXPECT_TRUE(world.logged("Received Registration Token: fcm-to\u2026"));
  for (const std::string& line : world.lines())
    EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
  // A short token is not shown whole: of four characters two remain. An empty one gives the
  // ellipsis alone.
  EXPECT_EQ(cloudMessaging::maskedToken("abcd"), "ab\u2026");
  EXPECT_EQ(cloudMessaging::maskedToken(""), "\u2026");
}

TEST_P(MessagingTest, ToggleTokenOnInitTwiceComesBack) {
  cloudMessaging& messaging = addMessaging();
  // The starting value is read and not assumed. If it is true, the two lines must say False and
  // then True, and otherwise the reverse.
  const bool first = world.push->tokenRegistrationOnInitEnabled();
  world.clearLog();
  messaging.ToggleTokenOnInit();
  messaging.ToggleTokenOnInit();
  EXPECT_EQ(world.push->tokenRegistrationOnInitEnabled(), first);
  EXPECT_EQ(
      world.lines(),
      (std::vector<std::string>{
          std::string("Set TokenRegistrationOnInitEnabled to ") + (first ? "False" : "True"),
          std::string("Set TokenRegistrationOnInitEnabled to ") + (first ? "True" : "False")}));
}

TEST_P(MessagingTest, BeforeTheCloudServicesAreUpNothingIsSubscribed) {
  // Undoes the fixture's setting before the components start. Both still log their start line but
  // skip initialising and subscribing.
  saveData::Instance->nimbrelCheckDone = false;
  auto& messaging = world.engine->createObject("cloudMessaging").add<cloudMessaging>();
  world.engine->createObject("fDynamicLinks").add<fDynamicLinks>();
  world.frame();
  EXPECT_EQ(world.lines().back(), "dynamic links start");
  EXPECT_TRUE(world.logged("cloud messaging start"));
  EXPECT_FALSE(world.logged("Nimbrel Messaging Initialized"));
  EXPECT_FALSE(world.logged("Initialized Dynamic Links"));
  EXPECT_EQ(world.push->messageSubscribers(), 0u);
  EXPECT_EQ(world.links->subscribers(), 0u);
  world.push->send(mir::PushMessage{});
  world.settle();
  EXPECT_FALSE(world.logged("Received a new message"));
  // Destroyed without a subscription: nothing to end, nothing breaks.
  world.engine->remove(messaging.object());
  world.frame();
}

TEST_P(MessagingTest, ARemovedComponentHearsNothingMore) {
  cloudMessaging& messaging = addMessaging();
  // Makes sure there was a subscription to end; otherwise the zero below would prove nothing.
  ASSERT_EQ(world.push->messageSubscribers(), 1u);
  world.engine->remove(messaging.object());
  // The removed object is freed in this frame, and its message and token subscriptions must be
  // gone afterwards.
  world.frame();
  EXPECT_EQ(world.push->messageSubscribers(), 0u);
  EXPECT_EQ(world.push->tokenSubscribers(), 0u);
  world.push->send(mir::PushMessage{});
  world.settle();
  EXPECT_FALSE(world.logged("Received a new message"));
}

TEST_P(MessagingTest, ALinkTheSystemCannotOpenIsLoggedAsNotOpened) {
  cloudMessaging& messaging = addMessaging();
  // Replaces the recording opener with one that fails. The address itself passes the check, so the
  // line expected is the one for a failed opening, not the one for a refused address.
  messaging.openURL = [](const std::string&) { return false; };
  mir::PushMessage m;
  m.data = {{"link", "https://mirendal.example"}};
  world.push->send(m);
  world.settle();
  EXPECT_EQ(world.logged("link not opened: the system could not open it"), 1u);
}

TEST_P(MessagingTest, ADeepLinkIsLoggedAndChangesNothing) {
  // Arrives before any component listens. It must be kept until the component subscribes, because
  // it is expected in the log below.
  world.links->receive("mirendal://share?from=friend");  // the link that started the game
  world.record().TotalCoins = 17;
  world.engine->createObject("fDynamicLinks").add<fDynamicLinks>();
  world.frame();
  world.links->receive("https://mirendal.example/link/share");
  world.links->receive("https://mirendal.example/signin#code=ONE-TIME-CODE");
  world.settle();
  // The start lines and the link lines are checked in separate lists, so their order relative to
  // each other is left open.
  EXPECT_TRUE(world.loggedInOrder({"Initialized Dynamic Links", "dynamic links start"}));
  // Without query or fragment: they may hold a one-time code.
  EXPECT_TRUE(world.loggedInOrder({"Received a dynamic link: mirendal://share",
                                   "Received a dynamic link: https://mirendal.example/link/share",
                                   "Received a dynamic link: https://mirendal.example/signin"}));
  for (const auto& line : world.lines())
    EXPECT_EQ(line.find("ONE-TIME-CODE"), std::string::npos) << line;
  EXPECT_EQ(world.record().TotalCoins, 17);
  // Still no scene: a link to "share" or "signin" is only logged and does not lead the game
  // anywhere.
  EXPECT_EQ(world.engine->activeSceneName(), "");
}

SERVICES_FOR_EVERY_DELIVERY(MessagingTest);

}  // namespace
}  // namespace services_test
