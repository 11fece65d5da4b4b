// The connection cap and the header time: a crowd of slow or silent connections cannot take
// the server's descriptors, and whoever comes after them is answered or refused at once.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "raw_http.h"
#include "server_harness.h"

namespace server_test {
namespace {

using namespace std::chrono_literals;

// A request that never finishes its header, held open.
std::unique_ptr<RawConnection> halfRequest(unsigned short port) {
  auto c = std::make_unique<RawConnection>(port);
  c->send("GET /v1/health HTTP/1.1\r\n");
  return c;
}

TEST(ServerConnectionCap, PastTheCapHealthIsAnsweredAndOthersRefusedAtOnce) {
  TestDatabase db("sqlite");
  Harness server(db.url(), Harness::noRateLimit(), kAdminToken, 30s,
                 [](mir::server::HttpServerOptions& o) {
                   o.maxConnections = 3;
                   o.reserveConnections = 2;
                 });
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 3; ++i) held.push_back(halfRequest(server.port()));
  held.back()->readFor(200ms);  // the server has taken them

  const auto start = std::chrono::steady_clock::now();
  {
    RawConnection health(server.port());
    health.send("GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n");
    bool closed = false;
    const std::string got = health.readUntilClosed(5000ms, closed);
    EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got;
    EXPECT_TRUE(closed) << "a connection past the cap was kept alive";
  }
  {
    RawConnection other(server.port());
    other.send("POST /v1/players HTTP/1.1\r\nHost: x\r\n\r\n");
    bool closed = false;
    const std::string got = other.readUntilClosed(5000ms, closed);
    EXPECT_EQ(got.rfind("HTTP/1.1 503", 0), 0u) << got;
    EXPECT_NE(got.find("Retry-After: 1"), std::string::npos) << got;
    EXPECT_TRUE(closed);
  }
  // With the reserve taken too, a new connection gets its 503 without sending anything.
  // (The server may still be ending the two connections above: a connection it refuses at
  // once is tried again.)
  for (int i = 0, tries = 0; i < 2 && tries < 50; ++tries) {
    auto c = halfRequest(server.port());
    if (!c->readFor(100ms).empty()) continue;
    held.push_back(std::move(c));
    ++i;
  }
  ASSERT_EQ(held.size(), 5u);
  {
    RawConnection late(server.port());
    bool closed = false;
    const std::string got = late.readUntilClosed(5000ms, closed);
    EXPECT_EQ(got.rfind("HTTP/1.1 503", 0), 0u) << got;
    EXPECT_TRUE(closed);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "refusals were not at once";

  // Once the crowd leaves, new clients are served in full again.
  held.clear();
  int status = 0;
  for (int i = 0; i < 50 && status != 201; ++i) {
    std::this_thread::sleep_for(20ms);
    status = server.client()->request("POST", "/v1/players").status;
  }
  EXPECT_EQ(status, 201);
}

TEST(ServerConnectionCap, AHeaderMustBeWholeWithinTheHeaderTime) {
  TestDatabase db("sqlite");
  Harness server(db.url(), Harness::noRateLimit(), kAdminToken, 30s,
                 [](mir::server::HttpServerOptions& o) { o.headerTimeout = 1000ms; });
  // One byte every 100 ms keeps the connection busy but never finishes the header.
  {
    RawConnection slow(server.port());
    const std::string header = "GET /v1/health HTTP/1.1\r\nHost: x\r\nX-Pad: ";
    const auto start = std::chrono::steady_clock::now();
    bool open = true;
    for (std::size_t i = 0; open && std::chrono::steady_clock::now() - start < 4s; ++i) {
      open = slow.send(std::string(1, i < header.size() ? header[i] : 'a'));
      std::this_thread::sleep_for(100ms);
      bool closed = false;
      slow.readUntilClosed(1ms, closed);
      open = open && !closed;
    }
    EXPECT_FALSE(open) << "a header trickling in kept its connection";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  }
  // A silent new connection is cut as well.
  {
    RawConnection silent(server.port());
    bool closed = false;
    silent.readUntilClosed(3000ms, closed);
    EXPECT_TRUE(closed);
  }
  // A kept-alive connection may stay silent past the header time between requests.
  {
    RawConnection kept(server.port());
    kept.send("GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(countAnswers(kept.readFor(300ms), "HTTP/1.1 200"), 1u);
    std::this_thread::sleep_for(1500ms);
    kept.send("GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(countAnswers(kept.readFor(300ms), "HTTP/1.1 200"), 1u);
  }
}

}  // namespace
}  // namespace server_test
