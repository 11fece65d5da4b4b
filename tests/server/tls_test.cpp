// HTTPS: `mirendal serve --tls-cert --tls-key` with certificates the test makes (its own CA in
// a temporary folder), the game's HTTP client checking the server's certificate against a CA
// file or the system's store, and plain http refused off this machine.

#include <gtest/gtest.h>

#include <future>

#include "platform/clients/http_client.h"
#include "server_harness.h"
#include "server_process.h"

namespace server_test {
namespace {

using namespace std::chrono_literals;

/// A CA and a certificate it signed for 127.0.0.1 and localhost, made with the openssl
/// command line; `ready` false when openssl is missing or failed.
struct TestCertificates {
  // Runs one shell script in the folder and blocks until it ends. The files it leaves there are
  // found by name through Tls::file().
  explicit TestCertificates(const std::filesystem::path& folder) : dir(folder) {
    const std::string d = "'" + folder.string() + "'";
    const std::string script =
        "set -e; cd " + d +
        "; openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Test-CA -keyout ca.key "
        "-out ca.pem"
        "; openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Other-CA -keyout "
        "other.key -out other.pem"
        "; openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout server.key -out "
        "server.csr"
        "; printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > san.ext"
        "; openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile san.ext -out server.pem"
        "; chmod 600 server.key";
    // The parentheses make the redirection cover the whole script, not just its last command.
    ready = std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
  }
  std::filesystem::path dir;
  bool ready = false;
};

// Waits up to 30 seconds for the task to end, whether it succeeded or failed. Callers must still
// look at isCompleted() or isFaulted() to learn which.
template <typename T>
bool settles(const mir::Task<T>& task) {
  std::promise<void> done;
  auto future = done.get_future();
  task.then([&done](const mir::Task<T>&) { done.set_value(); });
  return future.wait_for(30s) == std::future_status::ready;
}

// One attempt, so a refused certificate surfaces at once instead of being retried. The 3 and 5
// second limits stay well below the 30 seconds settles() waits, so a hanging connection ends as a
// failed task and not as a test timeout.
mir::HttpClientOptions clientTo(const std::string& address, const std::string& caFile) {
  mir::HttpClientOptions o;
  o.baseAddress = address;
  o.caFile = caFile;
  o.maxAttempts = 1;
  o.connectTimeout = 3s;
  o.requestTimeout = 5s;
  return o;
}

// Gives each test its own folder with an admin token and fresh certificates. TearDown deletes the
// folder, so paths from file() hold for one test.
class Tls : public testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion here keeps the test body from running, so the tests may rely on
    // certs_ and the files.
    if (mirendalBinary().empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
    if (std::system("command -v openssl >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "openssl is not installed (Debian package openssl)";
    folder_ = test::makeTempFolder("mirendal-tls");
    std::ofstream(folder_ / "admin-token") << kAdminToken << "\n";
    certs_ = std::make_unique<TestCertificates>(folder_);
    ASSERT_TRUE(certs_->ready) << "openssl could not make the test certificates";
  }
  void TearDown() override {
    // Runs after a skipped SetUp too; folder_ is then still empty and there is nothing to remove.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  std::string file(const char* name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_;
  std::unique_ptr<TestCertificates> certs_;
};

TEST_F(Tls, ServesHttpsThatTheGameClientChecksAgainstItsCa) {
  ServeProcess serve("sqlite:" + file("server.db"), file("admin-token"),
                     {"--tls-cert", file("server.pem"), "--tls-key", file("server.key")});
  // Port 0 means that the server did not come up, and its output then tells why.
  ASSERT_NE(serve.port(), 0) << serve.process().output();
  const std::string port = std::to_string(serve.port());
  EXPECT_EQ(serve.url(), "https://127.0.0.1:" + port);

  // The last two rows use an address that works in the first row, so the CA is the sole
  // difference.
  const struct {
    std::string address;
    std::string caFile;
    bool answers;
  } cases[] = {
      {"https://127.0.0.1:" + port, file("ca.pem"), true},
      {"https://localhost:" + port, file("ca.pem"), true},
      {"https://127.0.0.1:" + port, file("other.pem"), false},  // signed by another CA
      {"https://127.0.0.1:" + port, "", false},  // the system's store does not know the CA
  };
  for (const auto& c : cases) {
    mir::HttpClient client(clientTo(c.address, c.caFile));
    const auto task = client.get("/v1/health");
    ASSERT_TRUE(settles(task));
    // The completion check comes first, so result() is not read from a failed task; the message
    // likewise reads error() on a faulted task alone.
    EXPECT_EQ(task.isCompleted() && task.result().status == 200, c.answers)
        << c.address << " CA " << c.caFile << ": " << (task.isFaulted() ? task.error() : "");
    if (!c.answers) {
      // A failed task, not just a status other than 200: the client must give up in the handshake
      // and not pass on an HTTP answer.
      EXPECT_TRUE(task.isFaulted());
    }
  }
  // Plain HTTP to the HTTPS port gets no answer, and the server goes on serving.
  mir::server::HttpClient plain("127.0.0.1", serve.port(), 3s);
  EXPECT_EQ(plain.request("GET", "/v1/health").status, 0);
  // A new client with the right CA shows that the garbled handshake did not bring the listener
  // down.
  mir::HttpClient again(clientTo("https://127.0.0.1:" + port, file("ca.pem")));
  const auto task = again.get("/v1/health");
  ASSERT_TRUE(settles(task));
  ASSERT_TRUE(task.isCompleted()) << task.error();
  EXPECT_EQ(task.result().status, 200);
}

TEST_F(Tls, BadCertificateOptionsStopTheStart) {
  std::ofstream(folder_ / "garbage.pem") << "not a certificate\n";
  // Each row spoils one thing about the pair: half of it absent, a file missing or unreadable as a
  // certificate, or a key that does not belong to the certificate. Code 2 is expected throughout.
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{"--tls-cert", file("server.pem")}, 2},  // no key
      {{"--tls-key", file("server.key")}, 2},   // no certificate
      {{"--tls-cert", file("missing.pem"), "--tls-key", file("server.key")}, 2},
      {{"--tls-cert", file("garbage.pem"), "--tls-key", file("server.key")}, 2},
      {{"--tls-cert", file("server.pem"), "--tls-key", file("other.key")}, 2},  // not its key
  };
  for (const auto& [extra, code] : cases) {
    std::vector<std::string> args = {mirendalBinary(), "serve",
                                     "--db",           "sqlite:" + file("server.db"),
                                     "--listen",       "127.0.0.1:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto [exit, out] = runToEnd(args);
    // extra[1] is the first file named in the row. It labels the failure, though rows that share
    // server.pem or server.key look alike.
    EXPECT_EQ(exit, code) << extra[1];
    EXPECT_EQ(out, "") << extra[1];
  }
}

TEST(PlainHttp, RefusedToOtherMachinesUnlessAllowed) {
  const struct {
    const char* address;
    bool offMachine;
  } cases[] = {
      {"http://127.0.0.1:8080", false},       {"http://127.7.0.3", false},
      {"http://localhost:80/x", false},       {"http://LOCALHOST", false},
      {"http://[::1]:8080", false},           {"https://game.example.org", false},
      {"http://game.example.org", true},      {"http://192.0.2.7:8080", true},
      {"http://127.0.0.1.example.org", true}, {"http://user@game.example.org", true},
      {"http://[2001:db8::1]:80", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mir::HttpClient::plainHttpOffMachine(c.address), c.offMachine) << c.address;

  // The refusal comes before any connection is tried.
  mir::HttpClient client(clientTo("http://game.example.org", ""));
  const auto task = client.get("/v1/health");
  ASSERT_TRUE(settles(task));
  ASSERT_TRUE(task.isFaulted());
  EXPECT_NE(task.error().find("plain http to another machine is refused"), std::string::npos)
      << task.error();
}

}  // namespace
}  // namespace server_test
