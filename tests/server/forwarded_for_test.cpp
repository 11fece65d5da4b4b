// Behind a load balancer the caller's address comes from X-Forwarded-For, but only on
// connections from an address given as a trusted proxy; the per-address limits count it.

#include <gtest/gtest.h>

#include "server_harness.h"

namespace server_test {
namespace {

mir::server::ApiLimits onePlayerPerAddress() {
  mir::server::ApiLimits limits;
  limits.requestsPerSecond = 0;
  limits.playersPerAddressPerMinute = 6;  // a burst of 1, the next after 10 s
  limits.playersPerMinute = 0;
  return limits;
}

int newPlayer(mir::server::HttpClient& http, const std::string& forwardedFor) {
  return http.request("POST", "/v1/players", {{"X-Forwarded-For", forwardedFor}}).status;
}

TEST(ForwardedFor, TheLastEntryIsTheCallerOnlyOnATrustedProxysConnections) {
  TestDatabase db("sqlite");
  {
    Harness trusting(db.url(), onePlayerPerAddress(), kAdminToken, std::chrono::seconds(30),
                     [](mir::server::HttpServerOptions& o) { o.trustedProxies = {"127.0.0.1"}; });
    auto http = trusting.client();
    const struct {
      const char* forwardedFor;
      int status;
    } cases[] = {
        {"10.0.0.1", 201},           {"10.0.0.1", 429},  // the same caller again
        {"10.0.0.2", 201},                               // another caller behind the same proxy
        {"6.6.6.6, 10.0.0.3", 201},  // what the caller wrote before the proxy's entry is not used
        {"10.0.0.1, 10.0.0.3", 429}, {" 2001:db8::7 ", 201},
        {"not-an-address", 201},  // unreadable: the proxy's own address
        {"also-not-one", 429},
    };
    for (const auto& c : cases)
      EXPECT_EQ(newPlayer(*http, c.forwardedFor), c.status) << c.forwardedFor;
  }
  {
    // Without a trusted proxy the header is the caller's word and changes nothing.
    Harness plain(db.url(), onePlayerPerAddress());
    auto http = plain.client();
    EXPECT_EQ(newPlayer(*http, "10.0.0.8"), 201);
    EXPECT_EQ(newPlayer(*http, "10.0.0.9"), 429);
  }
}

}  // namespace
}  // namespace server_test
