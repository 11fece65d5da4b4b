// Load benchmark of `mirendal serve` on SQLite: wrk plays the game's request mix over loopback
// at 64 connections, and the same HTTP library's trivial 200 handler, in the same run, is the
// baseline. Prints requests per second, p99 latency and the ratio to the baseline.
//
//   build/bench/server_load_bench            (MIR_BENCH_SECONDS=N changes the 5 s per run)

// <utility> first: Boost 1.74's headers use std::exchange without including it.
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <nlohmann/json.hpp>

#include "server/http_client.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

constexpr int kConnections = 64;
constexpr int kPlayers = 64;
const std::string kAdminToken = "bench-admin-token-0123456789abcdef0123";

/// The baseline: Boost.Beast answering every request with a fixed 200, on `threads` threads.
class TrivialServer {
 public:
  explicit TrivialServer(int threads)
      : ioc_(threads), acceptor_(ioc_, {net::ip::make_address("127.0.0.1"), 0}) {
    accept();
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { ioc_.run(); });
  }
  ~TrivialServer() {
    ioc_.stop();
    for (auto& t : threads_) t.join();
  }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }

 private:
  struct Session : std::enable_shared_from_this<Session> {
    explicit Session(tcp::socket s) : stream(std::move(s)) {}
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    http::response<http::string_body> res;
    void read() {
      req = {};
      http::async_read(stream, buffer, req,
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (!ec) self->answer();
                       });
    }
    void answer() {
      res = http::response<http::string_body>(http::status::ok, req.version());
      res.set(http::field::content_type, "application/json");
      res.body() = "{\"ok\":true}";
      res.keep_alive(req.keep_alive());
      res.prepare_payload();
      http::async_write(stream, res,
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          if (!ec && self->res.keep_alive()) self->read();
                        });
    }
  };
  void accept() {
    acceptor_.async_accept(net::make_strand(ioc_), [this](beast::error_code ec, tcp::socket s) {
      if (!ec) {
        s.set_option(tcp::no_delay(true), ec);
        std::make_shared<Session>(std::move(s))->read();
      }
      accept();
    });
  }
  net::io_context ioc_;
  tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
};

/// `mirendal serve` as a child process; its first stdout line is the address.
class ServeChild {
 public:
  ServeChild(const std::filesystem::path& folder, int threads) {
    const std::string db = "sqlite:" + (folder / "server.db").string();
    const std::string admin = (folder / "admin").string();
    std::ofstream(admin) << kAdminToken << "\n";
    std::vector<std::string> args = {MIR_MIRENDAL_BIN,
                                     "serve",
                                     "--db",
                                     db,
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--admin-token-file",
                                     admin,
                                     "--quiet",
                                     "--rate-limit",
                                     "0",
                                     "--player-limit",
                                     "0",
                                     "--player-limit-total",
                                     "0",
                                     "--threads",
                                     std::to_string(threads)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string line;
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 30000) > 0 &&
           ::read(fds[0], &c, 1) == 1)
      line.push_back(c);
    ::close(fds[0]);
    std::string host;
    if (!line.empty()) line.pop_back();
    if (!mir::server::parseServerUrl(line, host, port_)) port_ = 0;
  }
  ~ServeChild() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  unsigned short port() const { return port_; }

 private:
  pid_t pid_ = -1;
  unsigned short port_ = 0;
};

struct WrkResult {
  double requestsPerSecond = 0;
  double p99Ms = 0;
  long long errors = 0;  ///< non-2xx answers and socket errors
  bool ok = false;
};

double toMs(const std::string& number, const std::string& unit) {
  const double v = std::stod(number);
  if (unit == "us") return v / 1000.0;
  if (unit == "s") return v * 1000.0;
  return v;  // ms
}

/// One wrk run; `script` empty: plain GET / requests, else the Lua script with `args`.
WrkResult runWrk(unsigned short port, int seconds, const std::string& script = "",
                 const std::string& args = "") {
  const std::string command = "wrk -t2 -c" + std::to_string(kConnections) + " -d" +
                              std::to_string(seconds) + "s --latency" +
                              (script.empty() ? "" : " -s " + script) +
                              " http://127.0.0.1:" + std::to_string(port) + "/" +
                              (args.empty() ? "" : " -- " + args) + " 2>&1";
  WrkResult r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  std::string out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  std::smatch m;
  if (std::regex_search(out, m, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
    r.requestsPerSecond = std::stod(m[1]);
  if (std::regex_search(out, m, std::regex(R"(\n\s+99%\s+([0-9.]+)(us|ms|s)\b)")))
    r.p99Ms = toMs(m[1], m[2]);
  if (std::regex_search(out, m, std::regex(R"(Non-2xx or 3xx responses:\s+(\d+))")))
    r.errors += std::stoll(m[1]);
  if (std::regex_search(
          out, m,
          std::regex(R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))")))
    for (int i = 1; i <= 4; ++i) r.errors += std::stoll(m[static_cast<std::size_t>(i)]);
  r.ok = r.requestsPerSecond > 0;
  if (!r.ok) std::cerr << "wrk gave no figures:\n" << out << "\n";
  return r;
}

bool seed(unsigned short port, const std::filesystem::path& playersFile) {
  mir::server::HttpClient client("127.0.0.1", port);
  std::ofstream players(playersFile);
  const std::string save(8 * 1024, 's');
  for (int i = 0; i < kPlayers; ++i) {
    const auto r = client.request("POST", "/v1/players");
    if (r.status != 201) return false;
    const auto j = nlohmann::json::parse(r.body);
    const std::string id = j.at("player_id"), token = j.at("token");
    players << id << " " << token << "\n";
    const auto w = client.request("PUT", "/v1/players/" + id + "/saved-game",
                                  {{"Authorization", "Bearer " + token},
                                   {"X-Played-Seconds", "600"},
                                   {"X-Description", "Saved game at 12/24/2026 16:02:11"}},
                                  save);
    if (w.status != 200) return false;
  }
  nlohmann::json config = {{"reward_coin", 250}};
  for (const char tier : {'x', 'y', 'z'})
    for (int slot = 1; slot <= 6; ++slot) {
      const std::string id = "w" + std::to_string(slot) + tier;
      config[id + "_price"] = 100 * slot;
      config[id + "_damage"] = slot;
    }
  const auto c = client.request("PUT", "/v1/config", {{"Authorization", "Bearer " + kAdminToken}},
                                config.dump());
  return c.status == 200;
}

}  // namespace

int main() {
  int seconds = 5;
  if (const char* s = std::getenv("MIR_BENCH_SECONDS"); s != nullptr && std::atoi(s) > 0)
    seconds = std::atoi(s);
  if (std::system("command -v wrk >/dev/null 2>&1") != 0) {
    std::cerr << "server_load_bench: wrk is not installed (Debian package wrk; make setup)\n";
    return 1;
  }
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
  std::string pattern = (std::filesystem::temp_directory_path() / "mirendal-load-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path folder = pattern;
  const std::string script = std::string(MIR_SOURCE_DIR) + "/bench/server_load.lua";
  const std::string playersFile = (folder / "players").string();

  int code = 0;
  {
    TrivialServer baseline(threads);
    ServeChild serve(folder, threads);
    if (serve.port() == 0 || !seed(serve.port(), playersFile)) {
      std::cerr << "server_load_bench: mirendal serve did not start or take the seed data\n";
      code = 1;
    } else {
      std::printf("server load, %d connections, %d s per run, %d server threads, SQLite\n",
                  kConnections, seconds, threads);
      const WrkResult base = runWrk(baseline.port(), seconds);
      const WrkResult reads = runWrk(serve.port(), seconds, script, playersFile + " reads");
      const WrkResult mix = runWrk(serve.port(), seconds, script, playersFile + " mix");
      const WrkResult base2 = runWrk(baseline.port(), seconds);
      const double baseline_rps = (base.requestsPerSecond + base2.requestsPerSecond) / 2;
      std::printf("%-34s %12s %10s %8s %8s\n", "run", "req/s", "p99 ms", "ratio", "errors");
      auto row = [&](const char* name, const WrkResult& r) {
        std::printf("%-34s %12.0f %10.2f %8.2f %8lld\n", name, r.requestsPerSecond, r.p99Ms,
                    baseline_rps > 0 ? r.requestsPerSecond / baseline_rps : 0.0, r.errors);
      };
      row("baseline: trivial 200 (Beast)", base);
      row("saved-game reads", reads);
      row("game mix (reads/writes/events/cfg)", mix);
      row("baseline again", base2);
      const bool met = reads.p99Ms < 10.0 && reads.requestsPerSecond >= 0.5 * baseline_rps;
      std::printf("goal for saved-game reads (p99 < 10 ms, >= 0.5 x baseline): %s\n",
                  met ? "met" : "missed");
      if (!base.ok || !reads.ok || !mix.ok || reads.errors > 0 || mix.errors > 0) code = 1;
    }
  }
  std::filesystem::remove_all(folder);
  return code;
}
