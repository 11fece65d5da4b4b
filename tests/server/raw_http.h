#pragma once
// Raw bytes to a server on a loopback port, for the tests of how it reads HTTP framing and
// treats connections: everything is bounded in time, so a server that never answers or never
// closes fails the test instead of hanging it.

#include <boost/asio.hpp>

#include <chrono>
#include <string>

namespace server_test {

namespace rawnet = boost::asio;

/// One client connection to 127.0.0.1:port.
class RawConnection {
 public:
  explicit RawConnection(unsigned short port) : socket_(ioc_) {
    boost::system::error_code ec;
    socket_.connect({rawnet::ip::make_address("127.0.0.1"), port}, ec);
    connected_ = !ec;
  }
  [[nodiscard]] bool connected() const { return connected_; }

  /// Sends bytes; false when the connection failed.
  bool send(const std::string& bytes) {
    boost::system::error_code ec;
    rawnet::write(socket_, rawnet::buffer(bytes), ec);
    return !ec;
  }

  /// Everything the server sends until it closes the connection or `bound` passes; `closed`
  /// tells which.
  std::string readUntilClosed(std::chrono::milliseconds bound, bool& closed) {
    std::string data;
    closed = false;
    rawnet::async_read(socket_, rawnet::dynamic_buffer(data),
                       [&](const boost::system::error_code& ec, std::size_t) {
                         closed = ec != rawnet::error::operation_aborted;
                       });
    ioc_.restart();
    ioc_.run_for(bound);
    if (!closed) {
      boost::system::error_code ec;
      socket_.cancel(ec);
      ioc_.restart();
      ioc_.run();
    }
    return data;
  }

  /// What the server sends within `bound`, the connection kept open.
  std::string readFor(std::chrono::milliseconds bound) {
    bool closed = false;
    return readUntilClosed(bound, closed);
  }

  void close() {
    boost::system::error_code ec;
    socket_.close(ec);
  }

 private:
  rawnet::io_context ioc_;
  rawnet::ip::tcp::socket socket_;
  bool connected_ = false;
};

/// How many answers of this status line prefix ("HTTP/1.1 200") a stream holds.
inline std::size_t countAnswers(const std::string& stream, const std::string& statusLine) {
  std::size_t n = 0;
  for (std::size_t i = stream.find(statusLine); i != std::string::npos;
       i = stream.find(statusLine, i + 1))
    ++n;
  return n;
}

}  // namespace server_test
