#pragma once
// HTTP for the online-service clients: libcurl on a worker thread, with timeouts and retries.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/tasks/task.h"

namespace mir {

/// One HTTP request. `path` is appended to the client's base address ("/v1/config").
struct HttpRequest {
  std::string method = "GET";
  std::string path;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  /// Safe to send twice (GET, PUT of a whole value, a POST the server de-duplicates): only
  /// idempotent requests are retried after a transport error or a 5xx / 429 answer.
  bool idempotent = false;
};

/// The server's answer: any HTTP status (the caller decides what a 4xx means).
struct HttpResponse {
  long status = 0;
  std::string body;
  /// The value of a Retry-After header in seconds, or -1 when there was none.
  long retryAfterSeconds = -1;
  /// The answer's headers in arrival order, names in lower case, values without the blanks
  /// around them.
  std::vector<std::pair<std::string, std::string>> headers;

  /// The value of header `lowerCaseName` (the first one), or "".
  [[nodiscard]] std::string header(const std::string& lowerCaseName) const {
    for (const auto& [name, value] : headers)
      if (name == lowerCaseName) return value;
    return {};
  }
};

/// Settings of an `HttpClient`, with their defaults.
struct HttpClientOptions {
  /// The server address, "http://host:port" or "https://host" (no trailing slash needed).
  std::string baseAddress;
  /// Longest wait for a connection.
  std::chrono::milliseconds connectTimeout{3000};
  /// Longest time one attempt may take, connection included.
  std::chrono::milliseconds requestTimeout{10000};
  /// Attempts of an idempotent request (1 = no retry).
  int maxAttempts = 3;
  /// Wait before the first retry; it doubles before each further one.
  std::chrono::milliseconds firstBackoff{200};
  /// Answers longer than this are cut off and the request fails.
  std::size_t maxResponseBytes = std::size_t{4} << 20;
  /// PEM file of the certificate authorities an https server's certificate must come from;
  /// empty: the system's store. Certificates and host names are always checked.
  std::string caFile;
  /// Plain http:// to a host that is not this machine (127.0.0.0/8, ::1, localhost) sends
  /// tokens and saved games readable on the way, so it is refused unless this is set.
  bool allowPlainHttp = false;
};

/// Sends requests to one server on a worker thread of its own, one at a time in the order
/// given, so the caller never blocks: `send` returns a task at once, and the task settles on
/// the worker thread (game code posts its continuation to the main-thread queue with
/// `task.then(engine.mainQueue(), ...)`).
///
/// A task completes with the response for any HTTP status, faults with "transport: ..." when
/// no answer came (refused, timed out, name not found, answer too long) after the last
/// attempt, and is cancelled by `cancelAll()` or the destructor when it has not been sent yet
/// (a request in flight is cut short and cancelled too). Only http and https addresses are
/// used; redirects are not followed.
class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options);
  /// Cancels what is waiting, cuts short what is in flight, joins the worker.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Queues `request`; the task settles on the worker thread.
  Task<HttpResponse> send(HttpRequest request);
  /// An idempotent GET of `path`.
  Task<HttpResponse> get(std::string path);
  /// A POST of a JSON `body` to `path`; retried only when `idempotent`.
  Task<HttpResponse> postJson(std::string path, std::string body, bool idempotent = false);

  /// Cancels every request not yet finished.
  void cancelAll();
  /// True when nothing waits and nothing is in flight. A request's task settles (and its
  /// continuations run or are posted) before the client counts as idle again, so a
  /// continuation that sends the next request of a chain keeps it busy.
  [[nodiscard]] bool idle() const;

  /// The settings given at construction.
  [[nodiscard]] const HttpClientOptions& options() const noexcept { return options_; }

  /// True for an address this client accepts as a base: http:// or https:// and a host.
  [[nodiscard]] static bool validBaseAddress(const std::string& address);
  /// True when `address` is http:// (not https://) to a host other than this machine.
  [[nodiscard]] static bool plainHttpOffMachine(const std::string& address);

 private:
  struct Job {
    HttpRequest request;
    Promise<HttpResponse> promise;
  };
  void runWorker();
  void perform(Job& job);
  bool waitBackoff(std::chrono::milliseconds delay);
  [[nodiscard]] bool stopping() const;

  const HttpClientOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  bool working_ = false;          ///< The worker holds a job (sending it or settling its task).
  std::uint64_t generation_ = 0;  ///< Bumped by cancelAll: the job in flight is dropped.
  std::thread worker_;
#if defined(__EMSCRIPTEN__)
  std::shared_ptr<struct FetchState> fetch_;  ///< The browser's requests (http_client_fetch.cpp).
#endif
};

// The same on every transport: requests made of `send`.
inline Task<HttpResponse> HttpClient::get(std::string path) {
  HttpRequest request;
  request.method = "GET";
  request.path = std::move(path);
  request.idempotent = true;
  return send(std::move(request));
}

inline Task<HttpResponse> HttpClient::postJson(std::string path, std::string body,
                                               bool idempotent) {
  HttpRequest request;
  request.method = "POST";
  request.path = std::move(path);
  request.body = std::move(body);
  request.headers.emplace_back("Content-Type", "application/json");
  request.idempotent = idempotent;
  return send(std::move(request));
}

// An http(s) address with a host and nothing that would split a request line.
inline bool HttpClient::validBaseAddress(const std::string& address) {
  for (const char* scheme : {"http://", "https://"}) {
    const std::string s = scheme;
    if (address.size() > s.size() && address.compare(0, s.size(), s) == 0) {
      const char first = address[s.size()];
      return first != '/' && first != ':' && address.find_first_of(" \t\r\n") == std::string::npos;
    }
  }
  return false;
}

}  // namespace mir
