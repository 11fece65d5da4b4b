// `mirendal serve`: the game server. `mirendal stats`: the level funnel from a server.

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "app/funnel_chart.h"
#include "app/options.h"
#include "platform/backend/replay.h"
#include "platform/engine/files.h"
#include "server/api.h"
#include "server/console.h"
#include "server/http_client.h"
#include "server/http_server.h"
#include "server/metrics.h"
#include "server/storage.h"
#include "server/tokens.h"
#include "services/remote_config/f_remote_config.h"

namespace mir::app {

namespace {

// Registers two subcommands and does their work: one serves the game over HTTP until it is
// stopped, the other fetches per-level counts from such a server and prints them as a table, with
// a chart if asked. Registration binds the command-line values straight into a shared options
// struct, and the returned callback hands that struct to the working function. The serving path
// checks its address and admin token first, then builds metrics, storage, API and console in that
// order, and last the HTTP server, which uses them and is destroyed before them. Both paths read
// the admin token through the same file reader.
struct ServeOptions {
  std::string db = "sqlite:mirendal-server.db";
  std::string listen = "127.0.0.1:8080";
  std::string adminTokenFile;
  long long threads = 4;
  long long rateLimit = 20;
  long long rateBurst = 60;
  long long maxConnections = 4096;
  long long dbTimeout = 5;
  long long playerLimit = 30;
  long long playerLimitTotal = 1200;
  bool quiet = false;
  std::string logFormat = "text";
  std::vector<std::string> trustedProxies;
  std::string tlsCert;
  std::string tlsKey;
  std::string allowOrigin;
};

// The server and the token file are required on the command line, so stats() does not test them
// for being left out; an empty png means no chart.
struct StatsOptions {
  std::string server;
  std::string adminTokenFile;
  std::string png;
};

/// The first line of a token file, blanks around it cut; empty with `error` set on failure.
std::string readTokenFile(const std::string& path, std::string& error) {
  // A regular file of a few lines at most: a pipe or a device is refused before it blocks.
  constexpr std::size_t kMaxTokenFileBytes = 64 * 1024;
  std::string text;
  std::string why;
  // readFile puts the reason into `why`, worded to follow the path, so the message reads as one
  // sentence.
  if (!readFile(path, text, kMaxTokenFileBytes, why)) {
    error = "the token file " + path + " " + why;
    return {};
  }
  // Without a newline find gives npos and substr takes the whole text, so a file with no line end
  // works too.
  std::string line = text.substr(0, text.find('\n'));
  // The carriage return is in the set so that a file with CRLF line ends gives the same token as
  // one with LF.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!line.empty() && blank(line.back())) line.pop_back();
  std::size_t start = 0;
  while (start < line.size() && blank(line[start])) ++start;
  line = line.substr(start);
  // The length is measured after the trim, so padding cannot make up the 32 characters. A file
  // whose first line is blank fails here even when a token follows on the second line.
  if (line.size() < 32) {
    error = "the token in " + path + " is shorter than 32 characters";
    return {};
  }
  return line;
}

// Splits at the last colon, so the colons inside an IPv6 address stay in the host: "[::1]:8080"
// gives host "::1" and port 8080. A text with no colon, or with nothing before it such as ":8080",
// is refused. On failure `host` may already have been changed, so callers must not use it then.
bool splitListen(const std::string& text, std::string& host, unsigned short& port) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  long long p = 0;
  // The range is tested on the long long, before the cast, because 65536 would wrap to 0 as an
  // unsigned short. Port 0 is let through on purpose: it asks for any free port.
  if (!parseWhole(text.substr(colon + 1), p) || p < 0 || p > 65535) return false;
  port = static_cast<unsigned short>(p);
  return true;
}

/// A CLI check: an IPv4 or IPv6 address as the peer's address is written (no port, no name).
std::string ipAddress(const std::string& text) {
  // inet_pton writes 4 bytes for IPv4 and 16 for IPv6, so an in6_addr has room for either. The
  // bytes are not used; only the return value 1, a well-formed address, matters. As a CLI11 check,
  // an empty result accepts the value and any other text is the error shown.
  in6_addr any{};
  if (::inet_pton(AF_INET, text.c_str(), &any) == 1 ||
      ::inet_pton(AF_INET6, text.c_str(), &any) == 1)
    return {};
  return "not an IP address: " + text;
}

/// The configuration keys the game reads, for the console's editor: each an integer the game
/// reads into 32 bits, so at most 2147483647; prices, rewards and damages from 0, health from 1
/// (a heroine or an enemy with no health would be dead when it appears).
std::string configSchema() {
  // ordered_json keeps keys in the order they are inserted, so the editor gets key, type, default,
  // min and max as written here.
  nlohmann::ordered_json keys = nlohmann::ordered_json::array();
  for (const auto& [key, value] : fRemoteConfig::defaults()) {
    // The suffix has 7 characters and the key must be longer, which also keeps size() - 7 from
    // wrapping round on a short key.
    const bool health = key.size() > 7 && key.compare(key.size() - 7, 7, "_health") == 0;
    keys.push_back({{"key", key},
                    {"type", "integer"},
                    {"default", value},
                    {"min", health ? 1 : 0},
                    {"max", 2147483647}});
  }
  return nlohmann::ordered_json{{"keys", keys}}.dump();
}

}  // namespace

// Returns 2 for a bad option, a storage that does not open or migrate, and an exception from the
// HTTP server, and 0 once the server has run and stopped. The locals are declared in the order
// they depend on each other, so take care when moving one.
int serve(const ServeOptions& o) {
  const std::string& db = o.db;
  server::HttpServerOptions options;
  if (!splitListen(o.listen, options.host, options.port)) {
    std::cerr << "mirendal serve: --listen takes HOST:PORT\n";
    return 2;
  }
  const long long threads = o.threads, rate = o.rateLimit, burst = o.rateBurst;
  // Stays empty without a token file, which is what turns admin calls into 403 answers. The API is
  // given the hash, not the token itself.
  std::string adminHash;
  if (const std::string& file = o.adminTokenFile; !file.empty()) {
    std::string error;
    const std::string token = readTokenFile(file, error);
    if (token.empty()) {
      std::cerr << "mirendal serve: " << error << "\n";
      return 2;
    }
    adminHash = server::tokenHash(token);
    std::error_code ec;
    using std::filesystem::perms;
    const perms mode = std::filesystem::status(file, ec).permissions();
    // This only warns and the start goes on. When the file's status cannot be read, `ec` is set
    // and the permission bits mean nothing, so the test is skipped.
    if (!ec && (mode & (perms::group_read | perms::others_read)) != perms::none)
      std::cerr << "mirendal serve: warning: " << file
                << " (the admin token) is readable by other users; chmod 600 it\n";
  }

  // Declared before the storage and the server, which report into it until they are gone.
  server::Metrics metrics(server::Api::routeLabels());
  // Declared outside the try block because the API below works on it for the rest of the function.
  std::unique_ptr<server::Storage> storage;
  try {
    server::StorageOptions storageOptions;
    storageOptions.timeout = std::chrono::seconds(o.dbTimeout);
    storageOptions.onCommitBatch = [&metrics](std::size_t writes) { metrics.commitBatch(writes); };
    // The wrapper takes over the opened storage and reports into `metrics`. The thread count is
    // passed on too, as --threads sets both the request threads and the database connections.
    storage = server::measuredStorage(
        server::openStorage(db, static_cast<int>(threads), storageOptions), metrics);
    // The schema is brought up to date before the HTTP server exists, so no request can meet an
    // old one; a failure ends the start with code 2.
    storage->migrate();
  } catch (const std::exception& e) {
    std::cerr << "mirendal serve: " << e.what() << "\n";
    return 2;
  }
  server::ApiLimits limits;
  limits.requestsPerSecond = static_cast<double>(rate);
  limits.burst = static_cast<double>(burst);
  limits.playersPerAddressPerMinute = static_cast<double>(o.playerLimit);
  limits.playersPerMinute = static_cast<double>(o.playerLimitTotal);
  server::Api api(*storage, adminHash, limits);
  // The API gets a pointer to this object, so it must stay in place while requests are served. The
  // HTTP server lives inside the try block below and is gone before the console is destroyed.
  const server::Console console(configSchema(), std::string(programVersion()));
  api.setConsole(&console);
  api.metrics = &metrics;
  options.metrics = &metrics;
  options.jsonLog = o.logFormat == "json";
  options.trustedProxies = o.trustedProxies;
  options.tlsCertificateFile = o.tlsCert;
  options.tlsKeyFile = o.tlsKey;

  // Shared by both log callbacks, so that lines written from different request threads do not mix.
  // The callbacks hold it by reference, so it has to outlive the HTTP server.
  std::mutex logMutex;
  options.threads = static_cast<int>(threads);
  options.maxConnections = static_cast<int>(o.maxConnections);
  // The same --db-timeout value also bounds the storage's own waits above, so changing it moves
  // both limits together.
  options.queueTimeout = std::chrono::seconds(o.dbTimeout);
  api.log = [&logMutex](const std::string& line) {
    std::lock_guard lock(logMutex);
    std::cerr << "mirendal serve: " << line << "\n";
  };
  options.handleSignals = true;
  options.allowOrigin = o.allowOrigin;
  // With --quiet the callback stays unset and no request lines are written; the messages of
  // api.log still go to stderr.
  if (!o.quiet)
    options.log = [&logMutex](const std::string& line) {
      std::lock_guard lock(logMutex);
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    };
  try {
    server::HttpServer http(api, options);
    {
      // Printed after the server is constructed and before run(), so the address is the first line
      // this function puts on stdout. The flush matters when stdout is a pipe, which is buffered
      // in blocks: a script waiting for the address would otherwise not see it.
      std::lock_guard lock(logMutex);
      std::printf("%s://%s\n", o.tlsCert.empty() ? "http" : "https", http.address().c_str());
      std::fflush(stdout);
    }
    if (adminHash.empty())
      std::cerr << "mirendal serve: no --admin-token-file: admin calls answer 403\n";
    // Control stays here until the server stops. Only a normal return reaches the "stopped" line
    // and exit code 0.
    http.run();
  } catch (const std::exception& e) {
    std::cerr << "mirendal serve: " << e.what() << "\n";
    return 2;
  }
  std::cerr << "mirendal serve: stopped\n";
  return 0;
}

// Returns 2 when the URL or the token file is unusable, before anything is sent, and 1 when the
// request, its answer or the chart fails.
int stats(const StatsOptions& o) {
  std::string host;
  unsigned short port = 0;
  if (!server::parseServerUrl(o.server, host, port)) {
    std::cerr << "mirendal stats: --server takes http://HOST:PORT\n";
    return 2;
  }
  std::string error;
  const std::string token = readTokenFile(o.adminTokenFile, error);
  if (token.empty()) {
    std::cerr << "mirendal stats: " << error << "\n";
    return 2;
  }
  server::HttpClient client(host, port);
  const auto reply =
      client.request("GET", "/v1/stats/levels", {{"Authorization", "Bearer " + token}});
  // Status 0 means that no HTTP answer came, so the client's own error text is printed instead of
  // a status and a body.
  if (reply.status != 200) {
    std::cerr << "mirendal stats: "
              << (reply.status == 0
                      ? reply.error
                      : "the server answered " + std::to_string(reply.status) + " " + reply.body)
              << "\n";
    return 1;
  }
  // With exceptions turned off, malformed JSON gives a discarded value. That is not an object, so
  // it ends in the same message as well-formed JSON of the wrong shape.
  const auto body = nlohmann::json::parse(reply.body, nullptr, false);
  if (!body.is_object() || !body.contains("levels") || !body["levels"].is_array()) {
    std::cerr << "mirendal stats: the server's answer is not a level list\n";
    return 1;
  }
  std::vector<LevelFunnel> funnel;
  for (const auto& l : body["levels"]) {
    LevelFunnel f;
    f.level = l.value("level", "");
    // The default also sets the type that is read: 0LL keeps the count a long long, where a plain
    // 0 would read it as an int. A missing key counts as zero.
    f.starts = l.value("starts", 0LL);
    f.restarts = l.value("restarts", 0LL);
    f.completions = l.value("completions", 0LL);
    f.losses = l.value("losses", 0LL);
    funnel.push_back(f);
  }
  // The widths must match those of the rows below; the last column is 9 wide here and 8 plus the
  // percent sign there.
  std::printf("%-8s %10s %10s %12s %10s %9s\n", "level", "starts", "restarts", "completions",
              "losses", "won %");
  for (const auto& f : funnel) {
    // Completions as a share of starts, with restarts left out: 10 completions of 40 starts print
    // 25.0%. A level with no starts shows 0.0 instead of dividing by zero.
    const double won =
        f.starts > 0 ? 100.0 * static_cast<double>(f.completions) / static_cast<double>(f.starts)
                     : 0.0;
    std::printf("%-8s %10lld %10lld %12lld %10lld %8.1f%%\n", f.level.c_str(), f.starts, f.restarts,
                f.completions, f.losses, won);
  }
  // The table is already on stdout by now, so a failed chart changes the exit code but loses no
  // numbers. The note about the chart goes to stderr to keep stdout to the table.
  if (const std::string& png = o.png; !png.empty()) {
    if (!drawFunnelChart(funnel, png, error)) {
      std::cerr << "mirendal stats: " << error << "\n";
      return 1;
    }
    std::cerr << "mirendal stats: chart written to " << png << "\n";
  }
  return 0;
}

// CLI11 writes into the fields of `o` while it parses, after this function has returned. The
// callback in the returned Command holds the shared pointer that keeps them alive, so the caller
// must keep that Command until parsing is done. The help text shows the struct's initial values as
// defaults, so a default is changed there.
Command addServeCommand(CLI::App& app) {
  auto options = std::make_shared<ServeOptions>();
  ServeOptions& o = *options;
  CLI::App* cmd = app.add_subcommand(
      "serve",
      "The game server: accounts, cloud saved games, achievements, remote configuration, "
      "analytics, problem reports and push messages over HTTP (docs/server-api.md). The first "
      "stdout line is the address it listens on; then one line per request (method, path, "
      "status, microseconds). SIGTERM or SIGINT stops it after the requests in flight. GET "
      "/metrics with the admin token gives the Prometheus metrics.");
  cmd->add_option("--db", o.db,
                  "sqlite:PATH (the SQLite file, created when missing) or postgresql://... (a "
                  "libpq connection URI)")
      ->capture_default_str();
  cmd->add_option("--listen", o.listen, "HOST:PORT to listen on (port 0: any free port)")
      ->capture_default_str();
  cmd->add_option("--admin-token-file", o.adminTokenFile,
                  "FILE whose first line is the admin token (32 characters or more); without "
                  "it every admin call answers 403")
      ->check(pathName());
  // The upper bound keeps the casts to int in serve() exact; the same holds for --max-connections.
  cmd->add_option("--threads", o.threads, "request threads and database connections")
      ->check(wholeNumber(1, 256))
      ->capture_default_str();
  cmd->add_option("--rate-limit", o.rateLimit,
                  "requests a second per token or address (0: no limit)")
      ->check(wholeNumber(0, 1000000))
      ->capture_default_str();
  cmd->add_option("--rate-burst", o.rateBurst, "requests a caller may send at once")
      ->check(wholeNumber(1, 1000000))
      ->capture_default_str();
  cmd->add_option("--max-connections", o.maxConnections,
                  "open connections served in full (lowered to fit the descriptor limit); past "
                  "them a few more are answered 503")
      ->check(wholeNumber(1, 1000000))
      ->capture_default_str();
  cmd->add_option("--db-timeout", o.dbTimeout,
                  "SECONDS a call may wait for the database (a connection, a statement, a free "
                  "pooled connection) before it is answered 503")
      ->check(wholeNumber(1, 3600))
      ->capture_default_str();
  cmd->add_option("--player-limit", o.playerLimit,
                  "new players a minute from one address (0: no limit)")
      ->check(wholeNumber(0, 1000000))
      ->capture_default_str();
  cmd->add_option("--player-limit-total", o.playerLimitTotal,
                  "new players a minute from all addresses together (0: no limit)")
      ->check(wholeNumber(0, 100000000))
      ->capture_default_str();
  cmd->add_option("--trusted-proxy", o.trustedProxies,
                  "ADDRESS of a load balancer in front (repeatable): on its connections the "
                  "caller's address is the last X-Forwarded-For entry")
      ->check(ipAddress);
  auto* cert = cmd->add_option("--tls-cert", o.tlsCert,
                               "PEM FILE of the server's certificate (its chain after it): serve "
                               "HTTPS (TLS 1.2 or newer) instead of HTTP")
                   ->check(CLI::ExistingFile);
  auto* key = cmd->add_option("--tls-key", o.tlsKey, "PEM FILE of the certificate's private key")
                  ->check(CLI::ExistingFile);
  // Each option needs the other, so one alone is a parse error. That is why serve() can tell HTTPS
  // from HTTP by looking at the certificate alone.
  cert->needs(key);
  key->needs(cert);
  cmd->add_flag("--quiet", o.quiet, "no request lines");
  cmd->add_option("--log-format", o.logFormat,
                  "text: \"METHOD PATH STATUS DURATIONus\" a line; json: one JSON object a "
                  "line (time, method, path, status, duration_us)")
      ->check(CLI::IsMember({"text", "json"}))
      ->capture_default_str();
  cmd->add_option("--allow-origin", o.allowOrigin,
                  "the origin of a web page that may call the server from the browser (the "
                  "game's browser build), http(s)://HOST[:PORT]; without it no page may")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            const std::size_t scheme = value.find("://");
            // rfind with position 0 can match only at the start, so this is a prefix test; it is
            // case-sensitive.
            const bool web = value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0;
            const std::string rest = scheme == std::string::npos ? "" : value.substr(scheme + 3);
            if (web && !rest.empty() && rest.find_first_of("/?# \t\r\n,*") == std::string::npos)
              return {};
            return "wants an origin, http(s)://HOST[:PORT] with no path, not '" + value + "'";
          },
          "ORIGIN"));
  return {cmd, [options] { return serve(*options); }};
}

// Shares ownership of its options with the callback in the same way as addServeCommand, so the
// returned Command must be kept through parsing here too.
Command addStatsCommand(CLI::App& app) {
  auto options = std::make_shared<StatsOptions>();
  StatsOptions& o = *options;
  CLI::App* cmd = app.add_subcommand(
      "stats",
      "Prints the level funnel of a game server (starts, restarts, completions, losses per "
      "level) and, with --png, draws it as a bar chart.");
  cmd->add_option("--server", o.server, "the server, http://HOST:PORT")->required();
  cmd->add_option("--admin-token-file", o.adminTokenFile,
                  "FILE whose first line is the admin token")
      ->required()
      ->check(pathName());
  cmd->add_option("--png", o.png, "also draw the funnel into this PNG file")->check(outputFile());
  return {cmd, [options] { return stats(*options); }};
}

}  // namespace mir::app
