// The idle limit of connections: a client that stops sending in the middle of a request, or
// leaves a kept-alive connection unused, is disconnected after the idle timeout, while a request
// the server itself is still working on (a long poll) is never cut off by it.

#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <chrono>
#include <string>

#include "server_harness.h"

namespace server_test {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

/// Everything the server sends until it closes the connection. `closed` is false when it was
/// still open after a generous bound (the server never dropped it).
std::string readUntilClosed(net::io_context& ioc, tcp::socket& socket, bool& closed) {
  std::string data;
  closed = false;
  net::async_read(socket, net::dynamic_buffer(data),
                  [&](const boost::system::error_code&, std::size_t) { closed = true; });
  ioc.restart();
  ioc.run_for(std::chrono::seconds(20));
  if (!closed) {
    boost::system::error_code ec;
    socket.close(ec);
    ioc.run();
    closed = false;
  }
  return data;
}

TEST(ServerConnections, IdleClientsAreDisconnectedButLongPollsAreNot) {
  TestDatabase db("sqlite");
  Harness server(db.url(), Harness::noRateLimit(), kAdminToken, std::chrono::seconds(1));
  const tcp::endpoint at{net::ip::make_address("127.0.0.1"), server.port()};

  // Half a header, then silence.
  {
    net::io_context ioc;
    tcp::socket s(ioc);
    s.connect(at);
    net::write(s, net::buffer(std::string("GET /v1/health HTTP/1.1\r\nHost: x\r\n")));
    bool closed = false;
    const std::string got = readUntilClosed(ioc, s, closed);
    EXPECT_TRUE(closed) << "a half-sent header kept its connection";
    EXPECT_EQ(got, "");
  }
  // A body that stops short of its length.
  {
    net::io_context ioc;
    tcp::socket s(ioc);
    s.connect(at);
    net::write(s, net::buffer(std::string("PUT /v1/config HTTP/1.1\r\nHost: x\r\nAuthorization: "
                                          "Bearer " +
                                          kAdminToken + "\r\nContent-Length: 100\r\n\r\n{")));
    bool closed = false;
    readUntilClosed(ioc, s, closed);
    EXPECT_TRUE(closed) << "a half-sent body kept its connection";
  }
  // A kept-alive connection answers its requests, then is dropped once unused.
  {
    net::io_context ioc;
    tcp::socket s(ioc);
    s.connect(at);
    const std::string twice =
        "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n"
        "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n";
    net::write(s, net::buffer(twice));
    bool closed = false;
    const std::string got = readUntilClosed(ioc, s, closed);
    EXPECT_TRUE(closed) << "an unused kept-alive connection stayed open";
    std::size_t answers = 0;
    for (std::size_t i = got.find("HTTP/1.1 200"); i != std::string::npos;
         i = got.find("HTTP/1.1 200", i + 1))
      ++answers;
    EXPECT_EQ(answers, 2u) << got;
  }
  // A long poll outlasting the idle timeout still gets its (empty) answer at its deadline.
  auto http = server.client();
  const auto created = json::parse(http->request("POST", "/v1/players").body);
  const std::string id = created.at("player_id"), token = created.at("token");
  const auto polled =
      http->request("GET", "/v1/players/" + id + "/messages?after=0&wait=3", bearer(token));
  ASSERT_EQ(polled.status, 200) << polled.error;
  EXPECT_EQ(json::parse(polled.body), json::parse(R"({"messages":[],"next":0})"));
}

}  // namespace
}  // namespace server_test
