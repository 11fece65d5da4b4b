// Load benchmark of `mirendal serve` on SQLite and on PostgreSQL: wrk plays the game's request mix
// over loopback at 64 connections, and the same HTTP library's trivial 200 handler, in the same
// run, is the baseline. Prints requests per second, p99 latency and the ratio to the baseline.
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

// The default for runWrk, so the main table's baseline and server runs share it and their ratio is
// fair; the scaling table passes its own counts.
constexpr int kConnections = 64;
constexpr int kPlayers = 64;
// ServeChild writes this to the server's token file and seed() sends it as the bearer token for
// the config, so both must use the same value.
const std::string kAdminToken = "bench-admin-token-0123456789abcdef0123";

/// The baseline: Boost.Beast answering every request with a fixed 200, on `threads` threads.
class TrivialServer {
 public:
  // Port 0 lets the kernel pick a free port, which port() then reports to wrk.
  explicit TrivialServer(int threads)
      : ioc_(threads), acceptor_(ioc_, {net::ip::make_address("127.0.0.1"), 0}) {
    // The first accept must be pending before the threads start: io_context::run() returns at once
    // when there is no work, and the threads would end.
    accept();
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { ioc_.run(); });
  }
  // stop() makes every run() return without waiting for open connections. The joins must follow,
  // since destroying a joinable std::thread terminates the program.
  ~TrivialServer() {
    ioc_.stop();
    for (auto& t : threads_) t.join();
  }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }

 private:
  // One connection, alternating read() and answer(). Each pending handler holds a shared_ptr to
  // the session, which is what keeps it alive; when a handler starts no further operation (an
  // error, or no keep-alive) the last pointer goes and the socket closes with it. The request,
  // response and buffer are members because the asynchronous calls refer to them until they
  // complete.
  struct Session : std::enable_shared_from_this<Session> {
    explicit Session(tcp::socket s) : stream(std::move(s)) {}
    beast::tcp_stream stream;
    // Kept across requests: a read may take in bytes of the next request, and they must still be
    // here for the next read().
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    http::response<http::string_body> res;
    void read() {
      // Starts from an empty message, so no header or body of the previous request on this
      // connection carries over.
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
      // Mirrors the client's wish. wrk reuses its connections, so the usual path goes back to
      // read() after the write.
      res.keep_alive(req.keep_alive());
      // Sets Content-Length from the body, so it has to come after the body is assigned.
      res.prepare_payload();
      http::async_write(stream, res,
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          if (!ec && self->res.keep_alive()) self->read();
                        });
    }
  };
  // Keeps one accept pending at a time. Each accepted socket gets its own strand, so the handlers
  // of one session do not run at the same time although several threads run the io_context.
  void accept() {
    acceptor_.async_accept(net::make_strand(ioc_), [this](beast::error_code ec, tcp::socket s) {
      if (!ec) {
        // Turns Nagle's algorithm off so small answers go out at once. The overload with `ec` does
        // not throw, and a failure here still leaves a working connection.
        s.set_option(tcp::no_delay(true), ec);
        std::make_shared<Session>(std::move(s))->read();
      }
      // Armed again after an error too; otherwise one failed accept would end the listening.
      accept();
    });
  }
  // Declared first so that it is destroyed last: the acceptor and the handlers' sockets depend on
  // it.
  net::io_context ioc_;
  tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
};

/// `mirendal serve` as a child process; its first stdout line is the address.
class ServeChild {
 public:
  // Starts the server on a free port and blocks until it has printed its address. Failure is
  // reported through port() being 0, not by an exception, so callers must check it.
  ServeChild(const std::filesystem::path& folder, const std::string& db, int threads) {
    const std::string admin = (folder / "admin").string();
    // The temporary stream is closed at the end of this statement, so the token is on file before
    // the child starts.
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
    // These pointers refer into `args`, which must stay unchanged until execv. The array is built
    // before the fork, so the child has nothing left to allocate, and it ends with the null
    // pointer that execv requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // With O_CLOEXEC neither pipe end leaks into the server program. The copy that dup2 makes on
    // stdout does not inherit the flag, so it stays open across execv.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // If fork fails, pid_ stays -1: the parent closes the write end, reads end of file at once,
    // and the destructor has nothing to stop.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    // Read byte by byte up to the newline. Because the parent has closed its own write end, a
    // child that exits early gives end of file instead of a hang. The 30 s limit applies to each
    // wait for a byte, not to the whole line.
    std::string line;
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 30000) > 0 &&
           ::read(fds[0], &c, 1) == 1)
      line.push_back(c);
    ::close(fds[0]);
    std::string host;
    // Drops the newline that ended the loop, so that the URL parser sees the address alone.
    if (!line.empty()) line.pop_back();
    if (!mir::server::parseServerUrl(line, host, port_)) port_ = 0;
  }
  // Waits for the child after SIGTERM, so a server is gone before the next one is started and
  // before its folder is removed.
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

// One run's figures as read from wrk's text. A figure that is not found in the output stays 0, and
// `ok` tells whether there was a request rate at all.
struct WrkResult {
  double requestsPerSecond = 0;
  double p99Ms = 0;
  long long errors = 0;  ///< non-2xx answers and socket errors
  bool ok = false;
};

// Brings wrk's latency units to milliseconds: 850 "us" gives 0.85, and 1.5 "s" gives 1500.
double toMs(const std::string& number, const std::string& unit) {
  const double v = std::stod(number);
  if (unit == "us") return v / 1000.0;
  if (unit == "s") return v * 1000.0;
  return v;  // ms
}

/// One wrk run; `script` empty: plain GET / requests, else the Lua script with `args`.
WrkResult runWrk(unsigned short port, int seconds, const std::string& script = "",
                 const std::string& args = "", int connections = kConnections) {
  // Arguments after "--" go to the Lua script: here the players file and the word "reads" or
  // "mix". wrk's stderr is joined to its output so that the message below can show why a run
  // failed.
  const std::string command =
      "wrk -t2 -c" + std::to_string(connections) + " -d" + std::to_string(seconds) + "s --latency" +
      (script.empty() ? "" : " -s " + script) + " http://127.0.0.1:" + std::to_string(port) + "/" +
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
  // The leading newline and spaces tie the match to the 99% row of the table that --latency
  // prints. Group 1 is the number and group 2 its unit.
  if (std::regex_search(out, m, std::regex(R"(\n\s+99%\s+([0-9.]+)(us|ms|s)\b)")))
    r.p99Ms = toMs(m[1], m[2]);
  // wrk prints this line when there were such answers, so no match counts as zero errors.
  if (std::regex_search(out, m, std::regex(R"(Non-2xx or 3xx responses:\s+(\d+))")))
    r.errors += std::stoll(m[1]);
  // The four counts are added up: connect 0, read 3, write 0, timeout 2 adds 5 errors.
  if (std::regex_search(
          out, m,
          std::regex(R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))")))
    for (int i = 1; i <= 4; ++i) r.errors += std::stoll(m[static_cast<std::size_t>(i)]);
  r.ok = r.requestsPerSecond > 0;
  if (!r.ok) std::cerr << "wrk gave no figures:\n" << out << "\n";
  return r;
}

// Creates the players over the server's own HTTP interface, gives each a saved game, and writes
// one "id token" line per player for the Lua script. The first unexpected status ends it with
// false. The file is closed on return, so it is complete before wrk starts.
bool seed(unsigned short port, const std::filesystem::path& playersFile) {
  mir::server::HttpClient client("127.0.0.1", port);
  std::ofstream players(playersFile);
  // 8,192 bytes, the body of every seeded save.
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
  // A config of 37 keys: the reward, plus a price and a damage for 3 tiers of 6 slots. Slot 3 of
  // tier y gives w3y_price 300 and w3y_damage 3.
  nlohmann::json config = {{"reward_coin", 250}};
  for (const char tier : {'x', 'y', 'z'})
    for (int slot = 1; slot <= 6; ++slot) {
      const std::string id = "w" + std::to_string(slot) + tier;
      config[id + "_price"] = 100 * slot;
      config[id + "_damage"] = slot;
    }
  // The config is written with the admin token, whereas the saves above used each player's own.
  const auto c = client.request("PUT", "/v1/config", {{"Authorization", "Bearer " + kAdminToken}},
                                config.dump());
  return c.status == 200;
}

/// Runs one SQL command through psql; false when it failed.
bool psql(const std::string& url, const std::string& sql) {
  // The URL stands in single quotes and the SQL in double quotes for the shell, so the SQL may use
  // single quotes but no double quotes, dollar signs or backticks. -X skips the user's psqlrc, and
  // ON_ERROR_STOP turns an SQL error into a failing exit status.
  const std::string command =
      "psql -q -X -v ON_ERROR_STOP=1 '" + url + "' -c \"" + sql + "\" >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

struct Figures {
  double baseline = 0;
  WrkResult reads, mix;
};

/// A fresh server on `db` with the seed data, then saved-game reads and the mix.
bool measure(const std::filesystem::path& folder, const std::string& db, int threads, int seconds,
             const std::string& script, Figures& out, bool reads) {
  const std::string playersFile = (folder / "players").string();
  // Lives until this function returns, so the server is stopped before the next measurement
  // begins.
  ServeChild serve(folder, db, threads);
  if (serve.port() == 0 || !seed(serve.port(), playersFile)) {
    std::cerr << "server_load_bench: mirendal serve did not start on " << db
              << " or did not take the seed data\n";
    return false;
  }
  // Reads run first, on the data as seeded, before the mix changes it. When they are skipped,
  // out.reads keeps its zeros.
  if (reads) out.reads = runWrk(serve.port(), seconds, script, playersFile + " reads");
  out.mix = runWrk(serve.port(), seconds, script, playersFile + " mix");
  return true;
}

// The column widths must match the header that main prints. Without a baseline the ratio shows as
// 0.00.
void printRow(const char* name, const WrkResult& r, double baseline) {
  std::printf("%-44s %10.0f %9.2f %7.2f %7lld\n", name, r.requestsPerSecond, r.p99Ms,
              baseline > 0 ? r.requestsPerSecond / baseline : 0.0, r.errors);
}

/// Output of a shell command, "" when it failed.
std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  // The output counts only when the command exits with 0; partial output of a failed one is
  // dropped.
  return ::pclose(pipe) == 0 ? out : std::string();
}

/// The scaling table (MIR_BENCH_SCALING=1): three servers on one PostgreSQL that syncs, each
/// pinned to two cores, behind HAProxy (scripts/scale-out); saved-game reads and the mix with
/// 1 thousand, 100 thousand and 1 million players in the database, at 64 and 1,024
/// connections, against one server directly and the three through HAProxy, each row beside
/// the trivial handler measured at the same connections in the same run. Then the cost of
/// HAProxy's shared rate-limit tables.
int scalingTable(const std::filesystem::path& folder, int seconds, const std::string& script) {
  const std::string source = MIR_SOURCE_DIR;
  const std::string dir = (folder / "scale").string();
  // `rate` is put among the environment assignments before the script's path, so it must have the
  // form NAME=value. A start counts when the script exits with 0 and has left no "skip" file in
  // its folder.
  const auto start = [&](const std::string& rate) {
    return std::system(("MIRENDAL='" + std::string(MIR_MIRENDAL_BIN) +
                        "' CPUS_PER_SERVER=2 THREADS=16 " + rate +
                        " MIR_PG_OPTIONS='-c fsync=on -c synchronous_commit=on' '" + source +
                        "/scripts/scale-out' start '" + dir + "' 3 2>/dev/null")
                           .c_str()) == 0 &&
           !std::filesystem::exists(dir + "/skip");
  };
  const auto stop = [&] {
    return std::system(
        ("'" + source + "/scripts/scale-out' stop '" + dir + "' 2>/dev/null").c_str());
  };
  // Read from the file on each call, because the balancer is started a second time below and its
  // port may differ. Gives 0 when the URL cannot be parsed.
  const auto frontPort = [&] {
    std::string url;
    std::getline(std::ifstream(dir + "/url"), url);
    std::string host;
    unsigned short port = 0;
    return mir::server::parseServerUrl(url, host, port) ? port : static_cast<unsigned short>(0);
  };
  if (!start("RATE=0")) {
    std::cerr << "server_load_bench: scripts/scale-out could not start (haproxy, postgresql)\n";
    return 1;
  }
  // The first entry is the server that the "one server" rows address directly, past HAProxy. The
  // pid is read just to get to the port.
  std::ifstream servers(dir + "/servers");
  int pid = 0;
  int firstPort = 0;
  servers >> pid >> firstPort;
  const unsigned short front = frontPort();
  std::string pgUrl;
  std::getline(std::ifstream(dir + "/pg/url"), pgUrl);
  const std::string playersFile = (folder / "scale-players").string();
  // Two threads, to compare with the two cores each server is given.
  TrivialServer baseline(2);
  int code = 0;
  std::printf(
      "\nscaling: 3 servers (--threads 16, 2 cores each) on PostgreSQL (fsync on) behind "
      "HAProxy, %d s per run\n",
      seconds);
  std::printf("%-10s %6s %-28s %10s %9s %7s %10s\n", "players", "conns", "run", "req/s", "p99 ms",
              "ratio", "trivial/s");
  // Players already in the database. Each stage inserts just the difference: 1 to 1,000, then
  // 1,001 to 100,000, then 100,001 to 1,000,000.
  long long seeded = 0;
  for (const long long players : {1000LL, 100000LL, 1000000LL}) {
    // Players i get id md5('p'||i) and token md5('t'||i)||md5('u'||i); a 1 KB saved game each.
    const std::string seed =
        "INSERT INTO players (id, token_hash, created_at, first_message) SELECT md5('p'||i), "
        "encode(sha256(convert_to(md5('t'||i)||md5('u'||i), 'UTF8')), 'hex'), 0, 0 FROM "
        "generate_series(" +
        std::to_string(seeded + 1) + ", " + std::to_string(players) +
        ") i; INSERT INTO saved_games SELECT md5('p'||i), 1, convert_to(repeat(md5('s'||i), "
        "32), 'UTF8'), 60, 'seeded', 0 FROM generate_series(" +
        std::to_string(seeded + 1) + ", " + std::to_string(players) + ") i; ANALYZE";
    // A failed stage ends the table, but the code after the loop still runs, so the servers are
    // stopped.
    if (!psql(pgUrl, seed)) {
      std::cerr << "server_load_bench: seeding " << players << " players failed\n";
      code = 1;
      break;
    }
    seeded = players;
    // Draws 1,000 random players, repeats possible, as "id token" lines like those seed() writes.
    // For 1,000 players, random()*999 rounds to 0 to 999, and adding 1 gives a number that was
    // seeded.
    const std::string sample = capture(
        "psql -X -At -F' ' '" + pgUrl +
        "' -c \"SELECT md5('p'||i), md5('t'||i)||md5('u'||i) FROM (SELECT (random()*(" +
        std::to_string(players - 1) + "))::bigint + 1 AS i FROM generate_series(1, 1000)) s\"");
    std::ofstream(playersFile) << sample;
    for (const int connections : {64, 1024}) {
      // Measured anew for each connection count, as the trivial handler's own rate depends on it;
      // the four rows below share it.
      const WrkResult base = runWrk(baseline.port(), seconds, "", "", connections);
      const struct {
        const char* name;
        unsigned short port;
        const char* mode;
      } runs[] = {{"one server, reads", static_cast<unsigned short>(firstPort), "reads"},
                  {"one server, mix", static_cast<unsigned short>(firstPort), "mix"},
                  {"three via HAProxy, reads", front, "reads"},
                  {"three via HAProxy, mix", front, "mix"}};
      for (const auto& run : runs) {
        const WrkResult r =
            runWrk(run.port, seconds, script, playersFile + " " + run.mode, connections);
        std::printf("%-10lld %6d %-28s %10.0f %9.2f %7.2f %10.0f\n", players, connections, run.name,
                    r.requestsPerSecond, r.p99Ms,
                    base.requestsPerSecond > 0 ? r.requestsPerSecond / base.requestsPerSecond : 0,
                    base.requestsPerSecond);
        // At 5 s per run the whole table takes at least 150 s (3 sizes, 2 connection counts, 5
        // runs each), so each row is pushed out as soon as it is known, even into a file or pipe.
        std::fflush(stdout);
      }
    }
  }
  // HAProxy's rate-limit tables on (limits set so high that nothing is refused) against off,
  // on the same data: the cost of counting every caller's requests in the balancer.
  const WrkResult off = runWrk(front, seconds, script, playersFile + " reads");
  // The first set has to be down before the second starts, since both use the same folder.
  stop();
  if (start("RATE=400000 BURST=400000")) {
    const WrkResult on = runWrk(frontPort(), seconds, script, playersFile + " reads");
    std::printf(
        "rate-limit tables in HAProxy, reads at 64 connections: off %.0f req/s (p99 "
        "%.2f ms), on %.0f req/s (p99 %.2f ms)\n",
        off.requestsPerSecond, off.p99Ms, on.requestsPerSecond, on.p99Ms);
    stop();
  }
  return code;
}
}  // namespace

int main() {
  int seconds = 5;
  // atoi gives 0 for text that is not a number, so such a value, like zero or a negative one,
  // keeps the default.
  if (const char* s = std::getenv("MIR_BENCH_SECONDS"); s != nullptr && std::atoi(s) > 0)
    seconds = std::atoi(s);
  if (std::system("command -v wrk >/dev/null 2>&1") != 0) {
    std::cerr << "server_load_bench: wrk is not installed (Debian package wrk; make setup)\n";
    return 1;
  }
  // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that 2, and 16
  // cores become 8.
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
  // With 4 cores the baseline gets 4 threads and the server 16, unless the environment sets the
  // server's number.
  int serveThreads = 4 * threads;
  if (const char* t = std::getenv("MIR_BENCH_SERVER_THREADS"); t != nullptr && std::atoi(t) > 0)
    serveThreads = std::atoi(t);
  // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "mirendal-load-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path folder = pattern;
  const std::string script = std::string(MIR_SOURCE_DIR) + "/bench/server_load.lua";

  // The scaling table replaces the ordinary run; it does not come in addition.
  if (const char* scaling = std::getenv("MIR_BENCH_SCALING"); scaling && *scaling == '1') {
    const int code = scalingTable(folder, seconds, script);
    std::filesystem::remove_all(folder);
    return code;
  }
  int code = 0;
  {
    // Stays up through the whole block, so that it can be measured both before and after the
    // servers.
    TrivialServer baseline(threads);
    std::printf(
        "server load, %d connections, %d s per run, %d server threads (--threads), durable "
        "commits (SQLite synchronous=FULL, PostgreSQL fsync=on)\n",
        kConnections, seconds, serveThreads);
    const WrkResult base = runWrk(baseline.port(), seconds);
    Figures sqlite;
    if (!measure(folder, "sqlite:" + (folder / "server.db").string(), serveThreads, seconds, script,
                 sqlite, true))
      code = 1;

    // PostgreSQL: a throw-away cluster that syncs its log like a real one. Its own group
    // commit (backends that commit together share one WAL flush) is measured as it comes, then
    // with commit_delay (a committing backend waits this many microseconds for others when at
    // least commit_siblings transactions are open) and with fewer pooled connections.
    const std::string pgDir = (folder / "pg").string();
    const std::string start = "MIR_PG_OPTIONS='-c fsync=on -c synchronous_commit=on' " +
                              std::string(MIR_SOURCE_DIR) + "/scripts/test-postgres start " +
                              pgDir + " 2>/dev/null";
    std::string pgUrl;
    // An empty pgUrl is the sign, here and below, that there is no cluster to measure or to stop.
    if (std::system(start.c_str()) == 0) std::getline(std::ifstream(pgDir + "/url"), pgUrl);
    struct Tuning {
      const char* name;
      int commitDelay;
      int threads;
      Figures figures;
      bool ok = false;
    };
    // The first entry is the plain setting that the goal line uses; each later one changes either
    // the commit delay or the thread count.
    std::vector<Tuning> tunings = {{"PostgreSQL mix", 0, serveThreads, {}},
                                   {"PostgreSQL mix, commit_delay=200us", 200, serveThreads, {}},
                                   {"PostgreSQL mix, commit_delay=1000us", 1000, serveThreads, {}},
                                   {"PostgreSQL mix, pool of 8", 0, 8, {}}};
    if (pgUrl.empty()) {
      std::cerr << "server_load_bench: no PostgreSQL cluster (Debian package postgresql); "
                   "PostgreSQL rows left out\n";
    } else {
      int n = 0;
      for (auto& t : tunings) {
        const std::string db = "bench" + std::to_string(n++);
        // Swaps the database name at the end of the URL: a path ending in /postgres becomes
        // /bench0. Each tuning thus starts on an empty database.
        const std::string url = pgUrl.substr(0, pgUrl.rfind('/') + 1) + db;
        // Each statement has its own psql call because CREATE DATABASE and ALTER SYSTEM refuse to
        // run in a transaction block, which several statements in one -c would form. The delay is
        // set for every tuning, so the last entry's 0 undoes the 1000 before it. The reload
        // applies the settings without a restart. `n` was already raised above, so n == 1 means
        // the first tuning, the one that also measures reads.
        t.ok = psql(pgUrl, "CREATE DATABASE " + db) &&
               psql(pgUrl, "ALTER SYSTEM SET commit_delay = " + std::to_string(t.commitDelay)) &&
               psql(pgUrl, "ALTER SYSTEM SET commit_siblings = 4") &&
               psql(pgUrl, "SELECT pg_reload_conf()") &&
               measure(folder, url, t.threads, seconds, script, t.figures, n == 1);
        if (!t.ok) code = 1;
      }
    }
    // Measured again at the end and averaged with the first, so that drift of the machine during
    // the run weighs less on the ratios: 100,000 and 90,000 give 95,000.
    const WrkResult base2 = runWrk(baseline.port(), seconds);
    const double baselineRps = (base.requestsPerSecond + base2.requestsPerSecond) / 2;
    std::printf("%-44s %10s %9s %7s %7s\n", "run", "req/s", "p99 ms", "ratio", "errors");
    printRow("baseline: trivial 200 (Beast)", base, baselineRps);
    printRow("SQLite saved-game reads", sqlite.reads, baselineRps);
    printRow("SQLite mix (reads/writes/events/cfg)", sqlite.mix, baselineRps);
    for (const auto& t : tunings) {
      if (!t.ok) continue;
      if (t.commitDelay == 0 && t.threads == serveThreads)
        printRow("PostgreSQL saved-game reads", t.figures.reads, baselineRps);
      printRow(t.name, t.figures.mix, baselineRps);
    }
    printRow("baseline again", base2, baselineRps);
    // With a baseline of 95,000 a run needs at least 28,500 requests per second and a p99 under 10
    // ms.
    const auto goal = [&](const WrkResult& r) {
      return r.p99Ms < 10.0 && r.requestsPerSecond >= 0.3 * baselineRps ? "met" : "missed";
    };
    std::printf("goal for the mix (p99 < 10 ms, >= 0.3 x baseline): SQLite %s", goal(sqlite.mix));
    if (!tunings.empty() && tunings[0].ok)
      std::printf(", PostgreSQL %s", goal(tunings[0].figures.mix));
    std::printf("\n");
    // The exit status reflects runs that failed or had errors. A missed goal is printed but does
    // not change it, nor does an absent PostgreSQL.
    if (!base.ok || !sqlite.reads.ok || !sqlite.mix.ok || sqlite.reads.errors > 0 ||
        sqlite.mix.errors > 0)
      code = 1;
    for (const auto& t : tunings)
      if (t.ok && (!t.figures.mix.ok || t.figures.mix.errors > 0)) code = 1;
    // Must come before the folder is removed, as the running cluster keeps its data there.
    if (!pgUrl.empty())
      std::system((std::string(MIR_SOURCE_DIR) + "/scripts/test-postgres stop " + pgDir).c_str());
  }
  std::filesystem::remove_all(folder);
  return code;
}
