#pragma once
// The HTTP transport of the server (Boost.Beast on Asio): keep-alive connections, body limits,
// long polls that hold no thread, one log line per request, and a stop that finishes the
// requests in flight.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mir::server {

class Api;
class Metrics;

struct HttpServerOptions {
  std::string host = "127.0.0.1";
  unsigned short port = 0;  ///< 0: any free port
  /// Threads that move bytes and run the API's calls (all but one of them at most inside a
  /// call at once), and as many worker threads that take the calls beyond.
  int threads = 4;
  /// A call that waits this long for a free thread is answered 503 with Retry-After.
  std::chrono::milliseconds queueTimeout{5000};
  std::chrono::seconds idleTimeout{30};  ///< a connection idle or sending this long is closed
  /// A request's header must be whole this long after the connection opened (or, on a
  /// kept-alive connection, after its first byte arrived); else the connection is closed.
  std::chrono::milliseconds headerTimeout{10000};
  /// Open connections served in full; lowered at start to fit the descriptor limit.
  int maxConnections = 4096;
  /// Connections taken beyond the cap: each gets one answer, 200 for a health check and 503
  /// with Retry-After for anything else, then is closed. Past these a connection gets the 503
  /// at once without being read.
  int reserveConnections = 64;
  std::chrono::seconds stopGrace{15};           ///< longest wait for requests in flight at a stop
  std::function<void(const std::string&)> log;  ///< request lines; empty: none
  /// Request lines as one JSON object each (time, method, path, status, duration_us) instead
  /// of "METHOD PATH STATUS DURATIONus".
  bool jsonLog = false;
  Metrics* metrics = nullptr;
  /// Addresses of load balancers in front of the server: on a connection from one of them the
  /// caller's address (the rate-limit key of calls without a token) is the last entry of
  /// X-Forwarded-For, which the balancer appends. From any other peer the header is ignored.
  std::vector<std::string>
      trustedProxies;          ///< counts requests, connections and waiting polls; null: none
  bool handleSignals = false;  ///< stop on SIGTERM and SIGINT
  /// PEM files of the certificate (with its chain) and its private key: the server speaks
  /// HTTPS only (TLS 1.2 or newer). Both empty: plain HTTP.
  std::string tlsCertificateFile;
  std::string tlsKeyFile;
  /// The one web page origin ("http://host:port") whose scripts may call the server (the
  /// browser build of the game): its preflights are answered and its answers carry the CORS
  /// headers. Empty: no page may, the browser's default.
  std::string allowOrigin;
};

class HttpServer {
 public:
  /// Binds the address at once; throws std::runtime_error with a one-line reason.
  HttpServer(Api& api, HttpServerOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  /// "HOST:PORT" the server listens on (the real port when 0 was asked).
  [[nodiscard]] std::string address() const;
  [[nodiscard]] unsigned short port() const;
  /// Serves until stop() (or a signal) and the requests in flight are done.
  void run();
  /// Stops accepting, answers waiting long polls, closes idle connections. Any thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mir::server
