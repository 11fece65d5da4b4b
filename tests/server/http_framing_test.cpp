// How the server reads the framing of requests from the open internet: transfer codings it
// does not implement, requests without Host, and the order of its checks before a body is read.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "raw_http.h"
#include "server_harness.h"

namespace server_test {
namespace {

using namespace std::chrono_literals;

// A body framed by a coding the server cannot decode must not be read as the next request on
// the connection: the server answers 400 and closes.
TEST(ServerFraming, UnknownTransferCodingsAreRefusedAndTheConnectionClosed) {
  TestDatabase db("sqlite");
  Harness server(db.url());
  const std::string smuggled = "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n";
  for (const std::string coding :
       {"gzip", "gzip, chunked", "chunked, gzip", "compress", "identity", "deflate,chunked"}) {
    RawConnection c(server.port());
    ASSERT_TRUE(c.connected());
    c.send("POST /v1/players HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: " + coding + "\r\n\r\n" +
           smuggled);
    bool closed = false;
    const std::string got = c.readUntilClosed(5000ms, closed);
    EXPECT_TRUE(closed) << coding;
    EXPECT_EQ(got.rfind("HTTP/1.1 400", 0), 0u) << coding << ": " << got;
    EXPECT_EQ(countAnswers(got, "HTTP/1.1 "), 1u) << coding << ": " << got;
  }
  // Chunked alone is read as the body.
  RawConnection c(server.port());
  c.send("PUT /v1/config HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + kAdminToken +
         "\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n{\"a\":12}\r\n0\r\n\r\n" + smuggled);
  const std::string got = c.readFor(1000ms);
  EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got;
  EXPECT_EQ(countAnswers(got, "HTTP/1.1 200"), 2u) << got;
  // TE names the codings a client takes in an answer: it is ignored, the body is framed by
  // its Content-Length and the answer by its own.
  RawConnection te(server.port());
  te.send("PUT /v1/config HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + kAdminToken +
          "\r\nTE: gzip, chunked\r\nContent-Length: 8\r\n\r\n{\"a\":12}" + smuggled);
  const std::string answers = te.readFor(1000ms);
  EXPECT_EQ(countAnswers(answers, "HTTP/1.1 200"), 2u) << answers;
  EXPECT_NE(answers.find("Content-Length: "), std::string::npos) << answers;
  EXPECT_EQ(answers.find("Transfer-Encoding"), std::string::npos) << answers;
}

// A body too big for its path is refused only once path and method are known to be right, and
// a client sending a big body at full speed still reads the refusal instead of a reset.
TEST(ServerFraming, BigBodiesMeetTheChecksInTheirOrder) {
  TestDatabase db("sqlite");
  Harness server(db.url());
  const struct {
    std::string head;
    const char* status;
  } cases[] = {
      {"POST /v1/nothing", "HTTP/1.1 404"},
      {"POST /v1/health", "HTTP/1.1 405"},
      {"PUT /v1/players", "HTTP/1.1 405"},
      {"POST /v1/events", "HTTP/1.1 413"},
  };
  for (const auto& c : cases) {
    RawConnection r(server.port());
    r.send(c.head + " HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n");
    bool closed = false;
    const std::string got = r.readUntilClosed(5000ms, closed);
    EXPECT_EQ(got.rfind(c.status, 0), 0u) << c.head << ": " << got;
  }
  // 12 MiB sent in one go, the answer read after it.
  const std::size_t size = 12u << 20;
  RawConnection big(server.port());
  EXPECT_TRUE(big.send("PUT /v1/config HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                       kAdminToken + "\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
                       std::string(size, 'x')))
      << "the server reset the connection under the body";
  bool closed = false;
  const std::string got = big.readUntilClosed(5000ms, closed);
  EXPECT_EQ(got.rfind("HTTP/1.1 413", 0), 0u) << got;
}

TEST(ServerFraming, TooManyConfigurationKeysIsABadRequest) {
  TestDatabase db("sqlite");
  Harness server(db.url());
  nlohmann::json config = nlohmann::json::object();
  for (int i = 0; i < 2001; ++i) config["k" + std::to_string(i)] = i;
  auto http = server.client();
  EXPECT_EQ(http->request("PUT", "/v1/config", bearer(kAdminToken), config.dump()).status, 400);
  config.erase("k0");
  EXPECT_EQ(http->request("PUT", "/v1/config", bearer(kAdminToken), config.dump()).status, 200);
}

TEST(ServerFraming, HostIsRequiredOfHttp11AndDuplicateJsonKeysAreRefused) {
  TestDatabase db("sqlite");
  Harness server(db.url());
  const struct {
    std::string request;
    const char* status;
  } cases[] = {
      {"GET /v1/health HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200"},
      {"GET /v1/health HTTP/1.0\r\n\r\n", "HTTP/1.1 200"},
      {"GET /v1/health HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431"},
  };
  for (const auto& c : cases) {
    RawConnection r(server.port());
    r.send(c.request);
    const std::string got = r.readFor(1000ms);
    EXPECT_EQ(got.rfind(c.status, 0), 0u) << c.request.substr(0, 40) << ": " << got;
  }
  auto http = server.client();
  for (const std::string body : {R"({"a":1,"a":2})", R"({"b":{"x":1,"x":1}})"})
    EXPECT_EQ(http->request("PUT", "/v1/config", bearer(kAdminToken), body).status, 400) << body;
  // The same key in different objects is fine.
  EXPECT_EQ(http->request("PUT", "/v1/config", bearer(kAdminToken), R"({"a":1,"b":"x"})").status,
            200);
  const auto created = json::parse(http->request("POST", "/v1/players").body);
  EXPECT_EQ(
      http->request(
              "POST", "/v1/events", bearer(created.at("token")),
              R"([{"name":"a","params":{"x":1},"at":1},{"name":"b","params":{"x":2},"at":1}])")
          .status,
      200);
}

}  // namespace
}  // namespace server_test
