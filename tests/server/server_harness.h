#pragma once
// A game server on a loopback port for one test: its own temporary SQLite file, or its own
// database on the suite's throw-away PostgreSQL cluster.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "server/api.h"
#include "server/http_client.h"
#include "server/http_server.h"
#include "server/storage.h"
#include "server/tokens.h"
#include "support/game_instances.h"

namespace server_test {

using Headers = std::vector<std::pair<std::string, std::string>>;
using nlohmann::json;

/// The admin token every harness is started with.
inline const std::string kAdminToken = "admin-token-for-tests-0123456789abcdef";

inline Headers bearer(const std::string& token) {
  return {{"Authorization", "Bearer " + token}};
}

/// The suite's PostgreSQL cluster: its URL, or nullopt with `why` set when there is none.
inline std::optional<std::string> postgresUrl(std::string& why) {
  const std::filesystem::path dir = MIR_TEST_POSTGRES_DIR;
  std::ifstream url(dir / "url");
  std::string line;
  if (url && std::getline(url, line) && !line.empty()) return line;
  std::ifstream skip(dir / "skip");
  if (skip && std::getline(skip, why)) return std::nullopt;
  why = "the PostgreSQL test cluster was not started (run the suite through ctest)";
  return std::nullopt;
}

/// Runs one SQL command on a database; false with `why` on failure.
inline bool runSql(const std::string& url, const std::string& sql, std::string& why) {
  PGconn* c = PQconnectdb(url.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) why = PQresultErrorMessage(r);
    PQclear(r);
  } else {
    why = PQerrorMessage(c);
  }
  PQfinish(c);
  return ok;
}

/// A fresh, empty database for one test: "sqlite:FILE" in a new folder, or a new database on
/// the cluster (dropped again at the end). `url()` is empty when the backend is unavailable.
class TestDatabase {
 public:
  explicit TestDatabase(const std::string& backend) {
    if (backend == "sqlite") {
      folder_ = test::makeTempFolder("mirendal-server");
      url_ = "sqlite:" + (folder_ / "server.db").string();
      return;
    }
    const auto base = postgresUrl(why_);
    if (!base) return;
    name_ = "t_" + mir::server::randomHex(8);
    if (!runSql(*base, "CREATE DATABASE " + name_, why_)) {
      ADD_FAILURE() << "cannot create a test database: " << why_;
      return;
    }
    base_ = *base;
    url_ = base_.substr(0, base_.rfind('/') + 1) + name_;
  }
  ~TestDatabase() {
    std::string why;
    if (!name_.empty() && !base_.empty())
      runSql(base_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", why);
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  [[nodiscard]] const std::string& url() const { return url_; }
  [[nodiscard]] const std::string& whyUnavailable() const { return why_; }
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::string base_, name_, url_, why_;
};

/// The server of one test, running on its own threads.
class Harness {
 public:
  Harness(const std::string& url, mir::server::ApiLimits limits = noRateLimit(),
          std::string adminToken = kAdminToken,
          std::chrono::seconds idleTimeout = std::chrono::seconds(30),
          const std::function<void(mir::server::HttpServerOptions&)>& configure = {})
      : Harness(mir::server::openStorage(url, 4), limits, adminToken, idleTimeout, configure) {}
  /// A server on a storage of the test's own.
  Harness(std::unique_ptr<mir::server::Storage> storage, mir::server::ApiLimits limits,
          std::string adminToken = kAdminToken,
          std::chrono::seconds idleTimeout = std::chrono::seconds(30),
          const std::function<void(mir::server::HttpServerOptions&)>& configure = {})
      : storage_(std::move(storage)) {
    storage_->migrate();
    api_ = std::make_unique<mir::server::Api>(
        *storage_, adminToken.empty() ? "" : mir::server::tokenHash(adminToken), limits);
    mir::server::HttpServerOptions options;
    options.threads = 4;
    options.idleTimeout = idleTimeout;
    if (configure) configure(options);
    http_ = std::make_unique<mir::server::HttpServer>(*api_, options);
    thread_ = std::thread([this] { http_->run(); });
  }
  ~Harness() {
    http_->stop();
    thread_.join();
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  static mir::server::ApiLimits noRateLimit() {
    mir::server::ApiLimits l;
    l.requestsPerSecond = 0;
    return l;
  }

  [[nodiscard]] unsigned short port() const { return http_->port(); }
  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port()); }
  [[nodiscard]] std::unique_ptr<mir::server::HttpClient> client() const {
    return std::make_unique<mir::server::HttpClient>("127.0.0.1", port());
  }
  mir::server::Storage& storage() { return *storage_; }

 private:
  std::unique_ptr<mir::server::Storage> storage_;
  std::unique_ptr<mir::server::Api> api_;
  std::unique_ptr<mir::server::HttpServer> http_;
  std::thread thread_;
};

struct Player {
  std::string id;
  std::string token;
};

/// A test run on each database backend (its parameter) against a server of its own, through
/// one client.
class BackendTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    db_ = std::make_unique<TestDatabase>(GetParam());
    if (db_->url().empty()) GTEST_SKIP() << "PostgreSQL unavailable: " << db_->whyUnavailable();
    server_ = std::make_unique<Harness>(db_->url());
    http_ = server_->client();
  }

  mir::server::HttpReply call(const std::string& method, const std::string& target,
                              const Headers& headers = {}, const std::string& body = {}) {
    return http_->request(method, target, headers, body);
  }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<Harness> server_;
  std::unique_ptr<mir::server::HttpClient> http_;
};

/// The backend name of a parameterised test, for its name.
inline std::string backendName(const testing::TestParamInfo<std::string>& info) {
  return info.param;
}

}  // namespace server_test
