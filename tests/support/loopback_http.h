#pragma once
// A scripted HTTP answerer on a loopback port, for tests of the HTTP clients: each connection
// gets the next scripted answer (a status and body, a hang, or a dropped connection), then
// the answer a function gives to its request.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

class LoopbackHttp {
 public:
  /// One scripted answer.
  struct Reply {
    int status = 200;
    std::string body;
    std::string extraHeaders;  ///< "Name: value\r\n" lines.
    bool hang = false;         ///< Read the request, answer nothing until the server stops.
    bool drop = false;         ///< Close the connection without an answer.
  };

  LoopbackHttp() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // Any free port: tests run in parallel.
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackHttp() {
    stop_.store(true);
    thread_.join();
    ::close(listener_);
  }
  LoopbackHttp(const LoopbackHttp&) = delete;
  LoopbackHttp& operator=(const LoopbackHttp&) = delete;

  /// Queues the answer for the next connection; without one, a connection gets 404.
  void reply(Reply r) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(r));
  }
  /// Answers every connection past the scripted answers from its request (instead of 404).
  void answerWith(std::function<Reply(const std::string& request)> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  /// "http://127.0.0.1:PORT".
  [[nodiscard]] std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  /// The requests received so far (request line, headers and body as text).
  [[nodiscard]] std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  static bool wait(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }

  // Reads one request: headers, then Content-Length bytes of body.
  std::string readRequest(int fd) {
    std::string data;
    char buffer[4096];
    std::size_t need = std::string::npos;
    while (!stop_.load()) {
      if (!wait(fd, 50)) continue;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
      const std::size_t end = data.find("\r\n\r\n");
      if (end != std::string::npos && need == std::string::npos) {
        std::size_t length = 0;
        const std::size_t at = data.find("Content-Length: ");
        if (at != std::string::npos && at < end) length = std::stoul(data.substr(at + 16));
        need = end + 4 + length;
      }
      if (need != std::string::npos && data.size() >= need) break;
    }
    return data;
  }

  void serve() {
    while (!stop_.load()) {
      if (!wait(listener_, 50)) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      const std::string request = readRequest(fd);
      Reply r;
      r.status = 404;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (!replies_.empty()) {
          r = replies_.front();
          replies_.pop_front();
        } else if (answer_) {
          r = answer_(request);
        }
      }
      if (r.hang) {
        while (!stop_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      } else if (!r.drop) {
        const std::string text = "HTTP/1.1 " + std::to_string(r.status) +
                                 " X\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\n" +
                                 r.extraHeaders + "Connection: close\r\n\r\n" + r.body;
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
      }
      ::close(fd);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::deque<Reply> replies_;
  std::function<Reply(const std::string&)> answer_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace test
