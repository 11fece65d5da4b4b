#pragma once
// A loopback TCP relay in front of the test database, to play a bad network or a database in
// trouble: it can stop passing bytes (a stalled database) or cut every connection (a restart).

#include <boost/asio.hpp>

#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace server_test {

class TcpProxy {
 public:
  explicit TcpProxy(unsigned short target)
      : acceptor_(ioc_, {boost::asio::ip::make_address("127.0.0.1"), 0}), target_(target) {
    accept();
    thread_ = std::thread([this] { ioc_.run(); });
  }
  ~TcpProxy() {
    boost::asio::post(ioc_, [this] {
      boost::system::error_code ec;
      acceptor_.close(ec);
      closeAll();
    });
    ioc_.stop();
    thread_.join();
  }
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  [[nodiscard]] unsigned short port() const { return acceptor_.local_endpoint().port(); }
  /// While frozen, bytes are taken in but passed on only when thawed.
  void freeze(bool on) { frozen_ = on; }
  /// Closes every relayed connection, as a restarting database does.
  void cutAll() {
    std::promise<void> done;
    boost::asio::post(ioc_, [&] {
      closeAll();
      done.set_value();
    });
    done.get_future().wait();
  }

 private:
  using tcp = boost::asio::ip::tcp;
  struct Link {
    explicit Link(boost::asio::io_context& ioc) : client(ioc), server(ioc) {}
    tcp::socket client, server;
  };

  void accept() {
    auto link = std::make_shared<Link>(ioc_);
    acceptor_.async_accept(link->client, [this, link](const boost::system::error_code& ec) {
      if (ec) return;
      boost::system::error_code cec;
      link->server.connect({boost::asio::ip::make_address("127.0.0.1"), target_}, cec);
      if (!cec) {
        links_.push_back(link);
        pump(link, link->client, link->server);
        pump(link, link->server, link->client);
      }
      accept();
    });
  }

  void pump(std::shared_ptr<Link> link, tcp::socket& from, tcp::socket& to) {
    auto buffer = std::make_shared<std::array<char, 16384>>();
    from.async_read_some(
        boost::asio::buffer(*buffer),
        [this, link, &from, &to, buffer](const boost::system::error_code& ec, std::size_t n) {
          if (ec) return close(*link);
          forward(link, from, to, buffer, n);
        });
  }

  void forward(std::shared_ptr<Link> link, tcp::socket& from, tcp::socket& to,
               std::shared_ptr<std::array<char, 16384>> buffer, std::size_t n) {
    if (frozen_) {
      auto timer = std::make_shared<boost::asio::steady_timer>(ioc_, std::chrono::milliseconds(10));
      timer->async_wait(
          [this, link, &from, &to, buffer, n, timer](const boost::system::error_code&) {
            forward(link, from, to, buffer, n);
          });
      return;
    }
    boost::asio::async_write(
        to, boost::asio::buffer(*buffer, n),
        [this, link, &from, &to, buffer](const boost::system::error_code& ec, std::size_t) {
          if (ec) return close(*link);
          pump(link, from, to);
        });
  }

  static void close(Link& link) {
    boost::system::error_code ec;
    link.client.close(ec);
    link.server.close(ec);
  }
  void closeAll() {
    for (auto& l : links_) close(*l);
    links_.clear();
  }

  boost::asio::io_context ioc_;
  tcp::acceptor acceptor_;
  unsigned short target_;
  std::atomic<bool> frozen_{false};
  std::vector<std::shared_ptr<Link>> links_;  // touched on the relay's thread only
  std::thread thread_;
};

}  // namespace server_test
