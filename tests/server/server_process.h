/*
 * Starts `mirendal serve` and learns its address from the first line it prints; port() stays 0
 * when that line holds no address, so a test checks it before connecting.
 */
#pragma once
// `mirendal serve` as a child process on a free loopback port, its log discarded.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace server_test {

using Process = test_support::Child;
using test_support::mirendalBinary;
using test_support::runToEnd;

/// A `mirendal serve` child listening on a free loopback port.
class ServeProcess {
 public:
  ServeProcess(const std::string& db, const std::string& adminFile,
               const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {
        mirendalBinary(),     "serve",  "--db", db, "--listen", "127.0.0.1:0",
        "--admin-token-file", adminFile};
    args.insert(args.end(), extra.begin(), extra.end());
    test_support::ChildSetup setup;
    setup.discardErrors = true;
    process_ = std::make_unique<Process>(args, setup);
    // Listening on port 0 lets the system choose a free port, so this line is the only way to
    // learn it; the wait ends after 60 seconds at most.
    process_->readUntil("\n", std::chrono::seconds(60));
    const std::string& out = process_->output();
    url_ = out.substr(0, out.find('\n'));
    const std::size_t colon = url_.rfind(':');
    if ((url_.rfind("http://", 0) == 0 || url_.rfind("https://", 0) == 0) &&
        colon != std::string::npos)
      port_ = static_cast<unsigned short>(std::atoi(url_.c_str() + colon + 1));
  }
  [[nodiscard]] unsigned short port() const { return port_; }
  [[nodiscard]] const std::string& url() const { return url_; }
  Process& process() { return *process_; }

 private:
  std::unique_ptr<Process> process_;
  std::string url_;
  unsigned short port_ = 0;
};

}  // namespace server_test
