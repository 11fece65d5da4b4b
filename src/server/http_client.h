#pragma once
// A small blocking HTTP/1.1 client for the server's own tools and tests (the stats command, the
// load benchmark's set-up): one connection, kept open between requests.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mir::server {

struct HttpReply {
  int status = 0;  ///< 0: no answer (could not connect, connection lost, timed out)
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string error;  ///< why there was no answer

  /// The value of a header (case-insensitive name), empty when absent.
  [[nodiscard]] std::string header(const std::string& name) const;
};

/// "http://HOST:PORT" (a trailing "/" allowed) split into host and port; false otherwise.
[[nodiscard]] bool parseServerUrl(const std::string& url, std::string& host, unsigned short& port);

class HttpClient {
 public:
  HttpClient(std::string host, unsigned short port,
             std::chrono::milliseconds timeout = std::chrono::seconds(30));
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Sends one request and waits for the answer; reconnects when the connection was closed.
  HttpReply request(const std::string& method, const std::string& target,
                    const std::vector<std::pair<std::string, std::string>>& headers = {},
                    const std::string& body = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mir::server
