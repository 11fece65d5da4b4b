// The one web page the server allows (the game's browser build): its preflights are answered
// and its answers carry the CORS headers; any other origin, or no setting, gets none of them.

#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <string>

#include "server_harness.h"

namespace server_test {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Each test starts a real server and talks to it over a plain socket, so the CORS headers are
// checked as text on the wire. One test sets this page as the allowed origin and compares it with
// others, the second leaves the setting out. Both send the same two requests, a preflight and a
// simple GET, each on its own connection.
constexpr const char* kPage = "http://127.0.0.1:8000";

// Sends one request and reads its answer's status line and headers.
std::string exchange(unsigned short port, const std::string& request) {
  net::io_context ioc;
  tcp::socket s(ioc);
  s.connect({net::ip::make_address("127.0.0.1"), port});
  net::write(s, net::buffer(request));
  std::string data;
  boost::system::error_code ec;
  net::read_until(s, net::dynamic_buffer(data), "\r\n\r\n", ec);
  // A read may bring in part of the body too, so it is cut off here. Adding 2 keeps the last
  // header's line end, so a search that includes "\r\n" also matches the last header.
  return data.substr(0, data.find("\r\n\r\n") + 2);
}

// What a browser sends by itself before a cross-origin POST with a JSON body.
std::string preflight(const std::string& origin) {
  return "OPTIONS /v1/players HTTP/1.1\r\nHost: x\r\nOrigin: " + origin +
         "\r\nAccess-Control-Request-Method: POST\r\n"
         "Access-Control-Request-Headers: content-type\r\nConnection: close\r\n\r\n";
}

std::string health(const std::string& origin) {
  return "GET /v1/health HTTP/1.1\r\nHost: x\r\nOrigin: " + origin +
         "\r\nConnection: close\r\n\r\n";
}

TEST(ServerCors, TheAllowedPageMayCallAndNoOtherMay) {
  TestDatabase db("sqlite");
  Harness server(db.url(), Harness::noRateLimit(), kAdminToken, std::chrono::seconds(30),
                 [](mir::server::HttpServerOptions& o) { o.allowOrigin = kPage; });
  // The line end is part of the search, so a longer value, such as one with port 80001, would not
  // match.
  const std::string allowed = "Access-Control-Allow-Origin: " + std::string(kPage) + "\r\n";

  const std::string pre = exchange(server.port(), preflight(kPage));
  EXPECT_EQ(pre.rfind("HTTP/1.1 204", 0), 0u) << pre;
  EXPECT_NE(pre.find(allowed), std::string::npos) << pre;
  EXPECT_NE(pre.find("Access-Control-Allow-Methods: GET, POST, PUT, DELETE"), std::string::npos);
  EXPECT_NE(pre.find("Content-Type"), std::string::npos) << pre;

  const std::string get = exchange(server.port(), health(kPage));
  EXPECT_EQ(get.rfind("HTTP/1.1 200", 0), 0u) << get;
  EXPECT_NE(get.find(allowed), std::string::npos) << get;
  // Tells caches that the answer depends on Origin, so one page's copy is not reused for another.
  EXPECT_NE(get.find("Vary: Origin"), std::string::npos) << get;

  // These differ from the allowed page in port only, in scheme only, and "null" is what browsers
  // send for pages without an origin of their own.
  for (const std::string other : {"http://127.0.0.1:9000", "https://127.0.0.1:8000", "null"}) {
    const std::string refused = exchange(server.port(), preflight(other));
    EXPECT_EQ(refused.find("Access-Control-Allow"), std::string::npos) << other << refused;
    EXPECT_NE(refused.rfind("HTTP/1.1 204", 0), 0u) << other << refused;
    EXPECT_EQ(exchange(server.port(), health(other)).find("Access-Control"), std::string::npos);
  }
}

TEST(ServerCors, WithoutTheSettingNoPageMay) {
  TestDatabase db("sqlite");
  Harness server(db.url());
  EXPECT_EQ(exchange(server.port(), preflight(kPage)).find("Access-Control"), std::string::npos);
  EXPECT_EQ(exchange(server.port(), health(kPage)).find("Access-Control"), std::string::npos);
}

}  // namespace
}  // namespace server_test
