// <utility> first: Boost 1.74's headers use std::exchange without including it.
#include <utility>

#include "server/http_client.h"

#include <charconv>
#include <optional>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

namespace mir::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

std::string HttpReply::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (beast::iequals(n, name)) return v;
  return {};
}

bool parseServerUrl(const std::string& url, std::string& host, unsigned short& port) {
  static const std::string kScheme = "http://";
  if (url.rfind(kScheme, 0) != 0) return false;
  std::string rest = url.substr(kScheme.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = rest.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const std::string digits = rest.substr(colon + 1);
  unsigned int value = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end pointer check rejects trailing text such as "80x". By this point `host` may already be
  // overwritten, so callers should use the outputs only after true.
  if (ec != std::errc() || ptr != digits.data() + digits.size() || value == 0 || value > 65535)
    return false;
  port = static_cast<unsigned short>(value);
  return true;
}

struct HttpClient::Impl {
  std::string host;
  unsigned short port = 0;
  std::chrono::milliseconds timeout;
  net::io_context ioc;
  // Empty means no open connection; request() reads this to tell a kept connection from a fresh
  // one.
  std::optional<beast::tcp_stream> stream;
  beast::flat_buffer buffer;

  bool connect(std::string& error) {
    beast::error_code ec;
    tcp::resolver resolver(ioc);
    const auto endpoints = resolver.resolve(host, std::to_string(port), ec);
    if (ec) {
      error = "cannot resolve " + host + ": " + ec.message();
      return false;
    }
    stream.emplace(ioc);
    stream->expires_after(timeout);
    stream->connect(endpoints, ec);
    if (ec) {
      error = "cannot connect to " + host + ":" + std::to_string(port) + ": " + ec.message();
      stream.reset();
      return false;
    }
    stream->socket().set_option(tcp::no_delay(true), ec);
    // Bytes left from an earlier connection would otherwise be parsed as the start of this one's
    // first answer.
    buffer.clear();
    return true;
  }

  /// One exchange on the open connection; false when the connection failed.
  bool exchange(const http::request<http::string_body>& req, HttpReply& out) {
    beast::error_code ec;
    stream->expires_after(timeout);
    http::write(*stream, req, ec);
    if (ec) {
      out.error = ec.message();
      return false;
    }
    http::response_parser<http::string_body> parser;
    // Answers with a body above 64 MiB (64 << 20 bytes) fail with an error.
    parser.body_limit(64u << 20);
    // Blocking reads on a tcp_stream honour its expiry only through the async path, so run it.
    bool done = false;
    http::async_read(*stream, buffer, parser, [&](beast::error_code e, std::size_t) {
      ec = e;
      done = true;
    });
    // An io_context that ran out of work stays stopped, and run_one() would then return 0 at once.
    // Restarting it lets each exchange drive its own read until the handler sets `done`.
    ioc.restart();
    while (!done && ioc.run_one() > 0) {
    }
    if (ec) {
      out.error = ec.message();
      return false;
    }
    auto& res = parser.get();
    out.status = static_cast<int>(res.result_int());
    for (const auto& field : res) out.headers.emplace_back(field.name_string(), field.value());
    out.body = std::move(res.body());
    // The server will close this connection, so it is dropped now and the next request connects
    // afresh instead of failing first. `res` lives in the parser, not the stream, so it stays
    // valid.
    if (!res.keep_alive()) stream.reset();
    return true;
  }
};

HttpClient::HttpClient(std::string host, unsigned short port, std::chrono::milliseconds timeout)
    : impl_(std::make_unique<Impl>()) {
  impl_->host = std::move(host);
  impl_->port = port;
  impl_->timeout = timeout;
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
HttpClient::~HttpClient() = default;

HttpReply HttpClient::request(const std::string& method, const std::string& target,
                              const std::vector<std::pair<std::string, std::string>>& headers,
                              const std::string& body) {
  auto& i = *impl_;
  http::request<http::string_body> req;
  req.method_string(method);
  req.target(target);
  req.version(11);
  req.set(http::field::host, i.host);
  for (const auto& [name, value] : headers) req.set(name, value);
  req.body() = body;
  // Sets Content-Length, so a POST or PUT with an empty body still states a length of 0.
  if (!body.empty() || method == "POST" || method == "PUT") req.prepare_payload();
  req.keep_alive(true);

  HttpReply out;
  // A kept connection the server closed meanwhile fails at once; one fresh try then.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool reused = i.stream.has_value();
    if (!reused && !i.connect(out.error)) return out;
    // Clears what a failed first attempt left behind, such as its error text, before the second
    // fills the reply.
    out = HttpReply{};
    if (i.exchange(req, out)) return out;
    i.stream.reset();
    // A failure on a connection opened just now is final; only a reused one earns the second
    // attempt, which then always connects anew.
    if (!reused) break;
  }
  return out;
}

}  // namespace mir::server
