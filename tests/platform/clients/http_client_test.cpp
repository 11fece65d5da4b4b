/*
 * Drives an HTTP client against a scripted server on a loopback port. The tests queue answers,
 * build a client from options with short waits, start requests that return tasks, and wait for
 * these to settle before they look at the outcome. The number of requests the server saw tells how
 * often the client retried. Answers are queued before the request they serve.
 */
#include "platform/clients/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "support/loopback_http.h"

namespace mir {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttp;

// Waits (generously: the machine may be loaded) for a task to settle.
template <typename T>
bool settles(const Task<T>& task) {
  // Completed, faulted and cancelled tasks must all run the callback, as the tests wait here for
  // each of these outcomes. True therefore says only that the task ended, so callers check how it
  // ended.
  std::promise<void> done;
  auto future = done.get_future();
  task.then([&done](const Task<T>&) { done.set_value(); });
  return future.wait_for(30s) == std::future_status::ready;
}

// A 1 ms first backoff keeps the retry tests quick, and three attempts of 5 s stay under the 30 s
// of settles. maxAttempts keeps its default, which the request counts below show to be three.
HttpClientOptions fast(const std::string& address) {
  HttpClientOptions options;
  options.baseAddress = address;
  options.firstBackoff = 1ms;
  options.connectTimeout = 2000ms;
  options.requestTimeout = 5000ms;
  return options;
}

TEST(HttpClientTest, GetReturnsStatusBodyAndRetryAfter) {
  LoopbackHttp server;
  // The fields are the status, the body, extra header lines, a flag to leave the request
  // unanswered and a flag to close the connection without an answer.
  server.reply({200, R"({"values":{}})", "", false, false});
  // Not used by the first get, which ends on the 200; it becomes the first of three 429 answers
  // that the second get meets. One request plus three makes the four counted at the end.
  server.reply({429, "", "Retry-After: 120\r\n", false, false});
  HttpClient client(fast(server.address()));
  const Task<HttpResponse> ok = client.get("/v1/config");
  ASSERT_TRUE(settles(ok));
  ASSERT_TRUE(ok.isCompleted()) << ok.error();
  EXPECT_EQ(ok.result().status, 200);
  EXPECT_EQ(ok.result().body, R"({"values":{}})");
  EXPECT_EQ(ok.result().retryAfterSeconds, -1);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].rfind("GET /v1/config HTTP/1.1", 0), 0u);

  // A 429 is retried (it is an idempotent GET) until the attempts run out; the last answer
  // is what the caller gets.
  server.reply({429, "", "Retry-After: 120\r\n", false, false});
  server.reply({429, "", "Retry-After: 120\r\n", false, false});
  const Task<HttpResponse> throttled = client.get("/v1/config");
  // The 120 seconds asked for are handed to the caller and not waited out between attempts, or
  // this would run past the 30 s limit.
  ASSERT_TRUE(settles(throttled));
  ASSERT_TRUE(throttled.isCompleted());
  EXPECT_EQ(throttled.result().status, 429);
  EXPECT_EQ(throttled.result().retryAfterSeconds, 120);
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(HttpClientTest, IdempotentRequestsAreRetriedAfterServerErrorsAndDroppedConnections) {
  LoopbackHttp server;
  server.reply({503, "", "", false, false});
  server.reply({0, "", "", false, true});  // Connection closed without an answer.
  server.reply({200, "fine", "", false, false});
  HttpClient client(fast(server.address()));
  // The last argument marks the post as idempotent, which is what permits the two repeats.
  const Task<HttpResponse> task = client.postJson("/v1/events", "{}", true);
  ASSERT_TRUE(settles(task));
  ASSERT_TRUE(task.isCompleted()) << task.error();
  EXPECT_EQ(task.result().body, "fine");
  ASSERT_EQ(server.requests().size(), 3u);
  for (const std::string& request : server.requests()) {
    // rfind with position 0 can match only at the start, so a result of 0 means the request begins
    // with this text.
    EXPECT_EQ(request.rfind("POST /v1/events", 0), 0u);
    EXPECT_NE(request.find("Content-Type: application/json"), std::string::npos);
    EXPECT_EQ(request.substr(request.size() - 2), "{}");
  }
}

TEST(HttpClientTest, NonIdempotentRequestsAreSentOnce) {
  LoopbackHttp server;
  // The single 503 comes back as a completed task: an HTTP error status isn't a fault, unlike a
  // failed transport.
  server.reply({503, "", "", false, false});
  HttpClient client(fast(server.address()));
  const Task<HttpResponse> task = client.postJson("/v1/reports", "{}", false);
  ASSERT_TRUE(settles(task));
  ASSERT_TRUE(task.isCompleted());
  EXPECT_EQ(task.result().status, 503);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClientTest, UnreachableServerFaultsAfterTheAttempts) {
  std::string address;
  {
    LoopbackHttp gone;  // A port that was free a moment ago and now refuses.
    address = gone.address();
  }
  HttpClient client(fast(address));
  const Task<HttpResponse> task = client.get("/v1/config");
  ASSERT_TRUE(settles(task));
  EXPECT_TRUE(task.isFaulted());
  EXPECT_EQ(task.error().rfind("transport: ", 0), 0u) << task.error();
}

TEST(HttpClientTest, ASilentServerTimesOut) {
  LoopbackHttp server;
  server.reply({0, "", "", true, false});
  HttpClientOptions options = fast(server.address());
  options.requestTimeout = 200ms;
  options.maxAttempts = 1;
  HttpClient client(options);
  const Task<HttpResponse> task = client.get("/slow");
  ASSERT_TRUE(settles(task));
  EXPECT_TRUE(task.isFaulted());
  EXPECT_NE(task.error().find("transport: "), std::string::npos);
}

TEST(HttpClientTest, AnswersLongerThanTheLimitFail) {
  LoopbackHttp server;
  server.reply({200, std::string(5000, 'x'), "", false, false});
  HttpClientOptions options = fast(server.address());
  options.maxResponseBytes = 1000;
  HttpClient client(options);
  const Task<HttpResponse> task = client.get("/big");
  ASSERT_TRUE(settles(task));
  EXPECT_TRUE(task.isFaulted());
  EXPECT_NE(task.error().find("longer than 1000 bytes"), std::string::npos);
}

TEST(HttpClientTest, SendNeverBlocksAndCancelAllCancelsWaitingAndInFlightRequests) {
  LoopbackHttp server;
  server.reply({0, "", "", true, false});  // The first request hangs in flight.
  HttpClientOptions options = fast(server.address());
  // Longer than the 30 s of settles, so that only cancelAll, and not a timeout, can end the
  // requests in time.
  options.requestTimeout = 60000ms;
  HttpClient client(options);
  const Task<HttpResponse> inFlight = client.get("/hang");
  const Task<HttpResponse> waiting = client.get("/next");
  EXPECT_FALSE(waiting.isDone());  // send returned at once, nothing answered yet
  client.cancelAll();
  ASSERT_TRUE(settles(inFlight));
  ASSERT_TRUE(settles(waiting));
  EXPECT_TRUE(inFlight.isCancelled());
  EXPECT_TRUE(waiting.isCancelled());
}

TEST(HttpClientTest, DestroyingTheClientCancelsWhatIsLeft) {
  LoopbackHttp server;
  server.reply({0, "", "", true, false});
  // Declared outside the block so that the tasks outlive the client.
  Task<HttpResponse> inFlight;
  Task<HttpResponse> waiting;
  {
    HttpClientOptions options = fast(server.address());
    options.requestTimeout = 60000ms;
    HttpClient client(options);
    inFlight = client.get("/hang");
    waiting = client.get("/next");
  }
  // No wait is needed: the destructor must have cancelled both before it returns.
  EXPECT_TRUE(inFlight.isCancelled());
  EXPECT_TRUE(waiting.isCancelled());
}

TEST(HttpClientTest, OnlyHttpAndHttpsBaseAddressesAreValid) {
  const struct {
    const char* address;
    bool valid;
  } cases[] = {
      {"http://127.0.0.1:8080", true},
      {"https://games.example.org", true},
      {"local", false},
      {"file:///etc/passwd", false},
      {"ftp://host", false},
      {"http://", false},
      {"http:///path", false},
      {"http://host name", false},
      {"gopher://host", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HttpClient::validBaseAddress(c.address), c.valid) << c.address;
}

}  // namespace
}  // namespace mir
