// <utility> first: Boost 1.74's awaitable.hpp uses std::exchange without including it.
#include <utility>

#include "server/http_server.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>

#include "server/api.h"
#include "server/metrics.h"

namespace mir::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr std::size_t kHeaderLimit = 16 * 1024;
// After a refusal the server reads and drops what the client still sends until the client
// pauses this long, or the idle time has passed, before it closes (see `lingeringClose`).
constexpr auto kLingerPause = std::chrono::seconds(2);
// A long poll is woken when a message is stored; this slow recheck only covers a wake-up that
// was lost (a PostgreSQL listener reconnecting).
constexpr auto kPollRecheck = std::chrono::seconds(20);
// Descriptors kept free beside the connections: the database's, the log's, the listening
// socket's and the spare one.
constexpr long kOtherDescriptors = 64;
// A connection taken beyond the cap has this long at most to send its header.
constexpr auto kReserveHeaderTime = std::chrono::seconds(2);
constexpr std::string_view kBusyAnswer =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nRetry-After: "
    "1\r\nConnection: close\r\nContent-Length: 25\r\n\r\n{\"error\":\"server busy\"}";

/// Whether the server can find where the request's body ends: no transfer coding, or chunked
/// alone. Any other coding (gzip, a coding after chunked, chunked twice) leaves the body's end
/// unknown, and reading on would take its bytes as the next request.
bool knownFraming(const http::request_parser<http::string_body>::value_type& header) {
  int codings = 0;
  bool chunked = true;
  const auto [first, last] = header.equal_range(http::field::transfer_encoding);
  for (auto field = first; field != last; ++field) {
    for (const auto& coding : http::token_list(field->value())) {
      ++codings;
      chunked = chunked && beast::iequals(coding, "chunked");
    }
    if (codings == 0) return false;  // an empty Transfer-Encoding
  }
  return codings <= 1 && chunked;
}

struct Session {
  explicit Session(tcp::socket s) : stream(std::move(s)), watchdog(stream.get_executor()) {}
  beast::tcp_stream stream;
  /// The TLS layer over `stream` on an HTTPS server; null on plain HTTP. Closing and the
  /// drain after a refusal act on `stream` itself.
  std::unique_ptr<net::ssl::stream<beast::tcp_stream&>> tls;
  bool busy = false;  ///< a request is being read or answered; touched on the session's strand
  // The idle limit of a connection. Arming a stream timer for every read and write takes the
  // reactor's lock twice per operation, which every request thread queues on under load; so
  // each connection has one watchdog that sleeps until the current deadline and only re-arms
  // when it wakes. All of these are touched on the session's strand.
  net::steady_timer watchdog;
  std::chrono::steady_clock::time_point deadline;
  bool waitingOnClient = false;  ///< a read or write of the connection is in progress
  bool ended = false;
  bool reserve = false;  ///< taken beyond the connection cap: one answer, then closed
};

/// Answers 503 on a connection that will not be read, and closes it; never blocks.
void refuseAtOnce(int fd) {
  [[maybe_unused]] const auto sent =
      ::send(fd, kBusyAnswer.data(), kBusyAnswer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

/// The connection cap that fits the process's descriptor limit.
int fittingCap(int wanted, int reserve) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  const long room = static_cast<long>(limit.rlim_cur) - reserve - kOtherDescriptors;
  return static_cast<int>(std::clamp<long>(room, 1, std::max(1, wanted)));
}

/// The server side of TLS: TLS 1.2 and newer, the certificate chain and key from PEM files.
/// Throws std::runtime_error naming the file that could not be used.
std::unique_ptr<net::ssl::context> tlsContextOf(const std::string& certificate,
                                                const std::string& key) {
  if (certificate.empty() || key.empty())
    throw std::runtime_error("TLS needs both a certificate file and a key file");
  auto context = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
  context->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                       net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                       net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
  beast::error_code ec;
  context->use_certificate_chain_file(certificate, ec);
  if (ec)
    throw std::runtime_error("cannot use the TLS certificate " + certificate + ": " + ec.message());
  context->use_private_key_file(key, net::ssl::context::pem, ec);
  if (ec) throw std::runtime_error("cannot use the TLS key " + key + ": " + ec.message());
  if (SSL_CTX_check_private_key(context->native_handle()) != 1)
    throw std::runtime_error("the TLS key " + key + " does not belong to the certificate " +
                             certificate);
  return context;
}

}  // namespace

struct HttpServer::Impl {
  Impl(Api& a, HttpServerOptions o)
      : api(a),
        options(std::move(o)),
        ioc(std::max(1, options.threads)),
        workers(static_cast<std::size_t>(std::max(1, options.threads))),
        acceptor(ioc),
        signals(ioc),
        cap(fittingCap(options.maxConnections, options.reserveConnections)),
        spare(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {}
  ~Impl() {
    // A write still committing (past the stop's grace time) finds the connections gone.
    {
      std::lock_guard lock(answerGate->mutex);
      answerGate->open = false;
    }
    if (spare >= 0) ::close(spare);
  }

  Api& api;
  HttpServerOptions options;
  net::io_context ioc;
  // The threads that run the API's calls, which may wait on the database, when the
  // connections' threads (ioc) should not (see `runCall`): at most all but one of those are
  // ever inside a call, so a stalled database never keeps a health check or a refusal waiting.
  net::thread_pool workers;
  tcp::acceptor acceptor;
  net::signal_set signals;
  std::unique_ptr<Storage::Watch> messageWatch;   ///< ended first by ~HttpServer: it wakes polls
  std::unique_ptr<net::ssl::context> tlsContext;  ///< set on an HTTPS server
  /// Open while the connections' io_context exists: a write's answer is posted to its
  /// connection only through it (the storage may finish a write after the server is gone).
  struct AnswerGate {
    std::mutex mutex;
    bool open = true;
  };
  std::shared_ptr<AnswerGate> answerGate = std::make_shared<AnswerGate>();
  std::atomic<bool> stopping{false};
  std::atomic<std::uint64_t> messageGeneration{0};
  std::atomic<int> inlineCalls{0};   ///< API calls running on the connections' threads
  std::atomic<int> runningCalls{0};  ///< API calls running on any thread
  const int cap;
  // Open connections served in full, and those taken beyond the cap. Only the accept loop
  // adds to them.
  std::atomic<int> fullSessions{0};
  std::atomic<int> reserveSessions{0};
  // A descriptor held back so that a connection can still be taken and refused when the
  // process is out of descriptors.
  int spare = -1;

  std::mutex mutex;
  std::set<std::shared_ptr<Session>> sessions;
  std::set<std::shared_ptr<net::steady_timer>> waiters;
  std::condition_variable stopped;
  bool stopRequested = false;
  bool finished = false;

  void log(const std::string& line) {
    if (options.log) options.log(line);
  }

  void wakeWaiters() {
    ++messageGeneration;
    std::lock_guard lock(mutex);
    for (const auto& t : waiters) net::post(t->get_executor(), [t] { t->cancel(); });
  }

  void requestStop() {
    if (stopping.exchange(true)) return;
    net::post(ioc, [this] {
      beast::error_code ec;
      acceptor.close(ec);
      signals.cancel(ec);
    });
    {
      std::lock_guard lock(mutex);
      for (const auto& s : sessions)
        net::post(s->stream.get_executor(), [s] {
          if (!s->busy) {
            beast::error_code ec;
            s->stream.socket().shutdown(tcp::socket::shutdown_both, ec);
            s->stream.socket().close(ec);
          }
        });
      for (const auto& t : waiters) net::post(t->get_executor(), [t] { t->cancel(); });
      stopRequested = true;
    }
    stopped.notify_all();
  }

  net::awaitable<void> acceptLoop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(
          net::make_strand(ioc), net::redirect_error(net::use_awaitable, ec));
      if (stopping) break;
      if (ec) {
        if ((ec == net::error::no_descriptors || ec.value() == ENFILE) && spare >= 0) {
          // Out of descriptors: free the spare one to take the waiting client and refuse it,
          // instead of leaving it hanging in the queue.
          ::close(spare);
          const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
          if (fd >= 0) refuseAtOnce(fd);
          spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        // A connection reset before it was taken, or no descriptor at all: wait a moment.
        net::steady_timer pause(ioc, std::chrono::milliseconds(50));
        co_await pause.async_wait(net::redirect_error(net::use_awaitable, ec));
        continue;
      }
      bool reserve = false;
      if (fullSessions.load() < cap) {
        ++fullSessions;
      } else if (reserveSessions.load() < options.reserveConnections) {
        ++reserveSessions;
        reserve = true;
      } else {
        refuseAtOnce(socket.release(ec));
        continue;
      }
      socket.set_option(tcp::no_delay(true), ec);
      auto executor = socket.get_executor();
      auto session = std::make_shared<Session>(std::move(socket));
      session->reserve = reserve;
      net::co_spawn(executor, serve(std::move(session)), net::detached);
    }
  }

  /// Starts a read or write of the connection that must be done by `deadline`.
  void awaitClientUntil(Session& s, std::chrono::steady_clock::time_point deadline) {
    s.deadline = deadline;
    s.waitingOnClient = true;
    // Wake the watchdog early when it sleeps past the new deadline.
    if (deadline < s.watchdog.expiry()) s.watchdog.expires_at(deadline);
  }

  /// Starts a read or write of the connection that may take at most the idle timeout.
  void awaitClient(Session& s) {
    awaitClientUntil(s, std::chrono::steady_clock::now() + options.idleTimeout);
  }

  /// Closes the connection once it has waited on its client past the deadline; the read or
  /// write in progress then ends with operation_aborted.
  net::awaitable<void> watch(std::shared_ptr<Session> session) {
    Session& s = *session;
    beast::error_code ec;
    while (!s.ended) {
      const auto now = std::chrono::steady_clock::now();
      if (s.waitingOnClient && now >= s.deadline) {
        s.stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        s.stream.socket().close(ec);
        co_return;
      }
      // While the request is handled (a long poll can outlast the idle timeout) there is no
      // deadline; look again one idle timeout later.
      s.watchdog.expires_at(s.waitingOnClient ? s.deadline : now + options.idleTimeout);
      co_await s.watchdog.async_wait(net::redirect_error(net::use_awaitable, ec));
    }
  }

  template <class Message>
  net::awaitable<bool> write(Session& s, Message& message) {
    beast::error_code ec;
    awaitClient(s);
    if (s.tls)
      co_await http::async_write(*s.tls, message, net::redirect_error(net::use_awaitable, ec));
    else
      co_await http::async_write(s.stream, message, net::redirect_error(net::use_awaitable, ec));
    s.waitingOnClient = false;
    co_return !ec;
  }

  /// Lets the allowed page's scripts read an answer.
  template <class Message>
  void allowPage(Message& m) const {
    m.set(http::field::access_control_allow_origin, options.allowOrigin);
    m.set(http::field::vary, "Origin");
  }

  /// Answers with a one-line JSON error and closes the connection afterwards.
  net::awaitable<void> refuse(
      Session& s, http::status status, const std::string& reason, const std::string& method,
      const std::string& path, std::chrono::steady_clock::time_point start,
      const char* retryAfter = nullptr,
      const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    http::response<http::string_body> res{status, 11};
    res.set(http::field::content_type, "application/json");
    if (retryAfter) res.set(http::field::retry_after, retryAfter);
    for (const auto& [name, value] : headers) res.set(name, value);
    // `reason` is a one-line text, or an answer's whole JSON body.
    res.body() =
        !reason.empty() && reason.front() == '{' ? reason : "{\"error\":\"" + reason + "\"}";
    res.keep_alive(false);
    res.prepare_payload();
    const bool sent = co_await write(s, res);
    logLine(method, path, static_cast<int>(status), start);
    if (sent) co_await lingeringClose(s);
  }

  /// Ends a connection whose request was refused before its body was read. Closing a socket
  /// with unread bytes makes the kernel reset the connection, and a reset can reach the client
  /// before it has read the answer, so it sees a broken connection instead of the 413. So the
  /// answer's side is shut first (the client sees the end of the answer), then what the client
  /// still sends is read and dropped until it closes its side, or the time or byte bound runs
  /// out; the caller then closes.
  net::awaitable<void> lingeringClose(Session& s) {
    beast::error_code ec;
    s.stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) co_return;
    std::array<char, 16 * 1024> sink{};
    // No bound on the bytes: a client sending a big body at full speed must still reach its
    // end and read the answer. Time bounds the drain instead.
    const auto end = std::chrono::steady_clock::now() + options.idleTimeout;
    while (!stopping) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= end) break;
      s.stream.expires_after(
          std::min<std::chrono::steady_clock::duration>(kLingerPause, end - now));
      co_await s.stream.async_read_some(net::buffer(sink),
                                        net::redirect_error(net::use_awaitable, ec));
      if (ec) break;  // the client closed, paused too long, or the connection failed
    }
  }

  /// Refuses a body over its limit: 413, unless the path (404) or the method (405) is wrong,
  /// which are checked first.
  net::awaitable<void> refuseTooLarge(Session& s, const std::string& method,
                                      const std::string& target, const std::string& path,
                                      std::chrono::steady_clock::time_point start) {
    if (auto refusal = Api::checkRoute(method, target))
      co_await refuse(s, static_cast<http::status>(refusal->status), refusal->body, method, path,
                      start, nullptr, refusal->headers);
    else
      co_await refuse(s, http::status::payload_too_large, "body too large", method, path, start);
  }

  void logLine(const std::string& method, const std::string& path, int status,
               std::chrono::steady_clock::time_point start) {
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    if (options.metrics) options.metrics->request(Api::routeIndex(method, path), status, took);
    if (!options.log) return;
    const auto us = took.count();
    if (!options.jsonLog) {
      log(method + " " + path + " " + std::to_string(status) + " " + std::to_string(us) + "us");
      return;
    }
    // The path is the client's text: the JSON writer escapes it, and replaces bytes that are
    // not UTF-8 instead of failing.
    nlohmann::ordered_json line = {{"time", utcNow()},
                                   {"method", method},
                                   {"path", path},
                                   {"status", status},
                                   {"duration_us", us}};
    log(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }

  /// The wall-clock time as "2026-12-25T12:00:00.123Z".
  static std::string utcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return text;
  }

  /// Runs an API call that may wait on the database. A hand-over to another thread costs more
  /// than most calls, so the call runs right here while a worker would be idle anyway (fewer
  /// calls than workers are running) and fewer than all but one of the connections' threads
  /// are inside a call: one connection thread always stays free for the network and health
  /// checks. Otherwise it queues for the worker threads, in order; one that waited for a
  /// worker longer than the queue time is answered 503 instead of being run. So under load the
  /// database sees about as many calls at once as it has pooled connections.
  template <class Work>
  net::awaitable<Response> runCall(Work work) {
    {
      // Counted out again however the call ends, a throw included.
      struct Slot {
        std::atomic<int>& calls;
        ~Slot() { --calls; }
      } slot{inlineCalls};
      if (inlineCalls.fetch_add(1) < options.threads - 1 && runningCalls.load() < options.threads)
        co_return counted(work);
    }
    const auto queued = std::chrono::steady_clock::now();
    co_return co_await net::co_spawn(
        workers,
        [this, &work, queued]() -> net::awaitable<Response> {
          if (std::chrono::steady_clock::now() - queued > options.queueTimeout) {
            Response busy;
            busy.status = 503;
            busy.body = R"({"error":"server busy"})";
            busy.headers.emplace_back("Retry-After", "1");
            co_return busy;
          }
          co_return counted(work);
        },
        net::use_awaitable);
  }

  /// Runs `work`, counted in `runningCalls` while it runs.
  template <class Work>
  Response counted(Work& work) {
    struct Running {
      std::atomic<int>& calls;
      explicit Running(std::atomic<int>& c) : calls(c) { ++calls; }
      ~Running() { --calls; }
    } running(runningCalls);
    return work();
  }

  /// The answer of a write the storage commits later, without holding a thread: the storage's
  /// thread that completes it posts the answer to this connection's strand.
  net::awaitable<Response> awaitAnswer(std::shared_ptr<PendingAnswer> pending) {
    auto executor = co_await net::this_coro::executor;
    auto initiate = [pending, executor, gate = answerGate](auto handler) {
      using Handler = decltype(handler);
      using Guard = net::executor_work_guard<net::any_io_executor>;
      // Kept until the answer arrives, so the connection's io_context does not run out of
      // work (and return from run()) while a write is in flight.
      auto resume =
          std::make_shared<std::pair<Handler, Guard>>(std::move(handler), Guard(executor));
      pending->onComplete([resume, executor, gate](Response answer) {
        std::lock_guard lock(gate->mutex);
        if (!gate->open) {
          // The io_context is gone: the waiting coroutine and its work guard belong to it
          // and must not be resumed or destroyed now; the process is ending anyway.
          new std::shared_ptr<std::pair<Handler, Guard>>(resume);
          return;
        }
        net::post(executor, [resume, answer = std::move(answer)]() mutable {
          Guard work = std::move(resume->second);
          std::move(resume->first)(std::move(answer));
        });
      });
    };
    Response answer = co_await net::async_initiate<decltype(net::use_awaitable), void(Response)>(
        initiate, net::use_awaitable);
    co_return answer;
  }

  /// Waits for a message or the poll's deadline, whichever is first, without holding a thread.
  net::awaitable<Response> longPoll(Response response) {
    auto executor = co_await net::this_coro::executor;
    while (response.longPoll && !stopping) {
      const LongPoll poll = *response.longPoll;
      const std::uint64_t generation = messageGeneration;
      auto timer = std::make_shared<net::steady_timer>(executor);
      timer->expires_at(std::min(poll.deadline, std::chrono::steady_clock::now() + kPollRecheck));
      {
        std::lock_guard lock(mutex);
        waiters.insert(timer);
      }
      if (generation == messageGeneration && !stopping) {
        beast::error_code ec;
        if (options.metrics) ++options.metrics->longPollsWaiting;
        co_await timer->async_wait(net::redirect_error(net::use_awaitable, ec));
        if (options.metrics) --options.metrics->longPollsWaiting;
      }
      {
        std::lock_guard lock(mutex);
        waiters.erase(timer);
      }
      response = co_await runCall([&] { return api.poll(poll); });
    }
    response.longPoll.reset();
    co_return response;
  }

  net::awaitable<void> serve(std::shared_ptr<Session> session) {
    {
      std::lock_guard lock(mutex);
      sessions.insert(session);
    }
    if (options.metrics) ++options.metrics->openConnections;
    net::co_spawn(session->stream.get_executor(), watch(session), net::detached);
    try {
      co_await serveRequests(*session);
    } catch (const std::exception&) {
      // A connection that fails in an unexpected way is dropped; the server goes on.
    }
    session->ended = true;
    session->watchdog.cancel();
    beast::error_code ec;
    session->stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    session->stream.socket().close(ec);
    --(session->reserve ? reserveSessions : fullSessions);
    if (options.metrics) --options.metrics->openConnections;
    std::lock_guard lock(mutex);
    sessions.erase(session);
  }

  net::awaitable<void> serveRequests(Session& s) {
    beast::flat_buffer buffer;
    beast::error_code ec;
    const std::string client = s.stream.socket().remote_endpoint(ec).address().to_string();
    const bool fromProxy = std::find(options.trustedProxies.begin(), options.trustedProxies.end(),
                                     client) != options.trustedProxies.end();
    const auto headerTime = std::min<std::chrono::milliseconds>(
        {options.headerTimeout, options.idleTimeout,
         s.reserve ? kReserveHeaderTime : options.headerTimeout});
    // The first header is due a header time after the connection opened.
    auto headerDue = std::chrono::steady_clock::now() + headerTime;
    if (tlsContext) {
      // The handshake is part of the first request's header time.
      s.tls = std::make_unique<net::ssl::stream<beast::tcp_stream&>>(s.stream, *tlsContext);
      awaitClientUntil(s, headerDue);
      co_await s.tls->async_handshake(net::ssl::stream_base::server,
                                      net::redirect_error(net::use_awaitable, ec));
      s.waitingOnClient = false;
      if (ec) co_return;  // not TLS, a certificate the client refused, or too slow
    }
    for (bool first = true;; first = false) {
      s.busy = false;
      if (stopping) co_return;
      http::request_parser<http::string_body> parser;
      parser.header_limit(kHeaderLimit);
      // The limit of the request's path is set once its header is read.
      parser.body_limit(std::numeric_limits<std::uint64_t>::max());
      if (!first && buffer.size() == 0) {
        // A kept-alive connection may stay silent for the idle time; once the next request
        // begins, its header is due a header time later.
        awaitClient(s);
        std::size_t n = 0;
        if (s.tls)
          n = co_await s.tls->async_read_some(buffer.prepare(4096),
                                              net::redirect_error(net::use_awaitable, ec));
        else
          n = co_await s.stream.async_read_some(buffer.prepare(4096),
                                                net::redirect_error(net::use_awaitable, ec));
        s.waitingOnClient = false;
        if (ec) co_return;  // closed, idle past its limit, or stopped
        buffer.commit(n);
        headerDue = std::chrono::steady_clock::now() + headerTime;
      }
      awaitClientUntil(s, headerDue);
      if (s.tls)
        co_await http::async_read_header(*s.tls, buffer, parser,
                                         net::redirect_error(net::use_awaitable, ec));
      else
        co_await http::async_read_header(s.stream, buffer, parser,
                                         net::redirect_error(net::use_awaitable, ec));
      s.waitingOnClient = false;
      const auto start = std::chrono::steady_clock::now();
      s.busy = true;
      if (ec == http::error::header_limit) {
        co_await refuse(s, http::status::request_header_fields_too_large, "headers too large", "-",
                        "-", start);
        co_return;
      }
      if (ec) {
        // A closed, idle or stopped connection, or one that does not speak HTTP.
        if (ec != http::error::end_of_stream && ec != net::error::eof &&
            ec != beast::error::timeout && ec != net::error::operation_aborted &&
            ec != net::error::connection_reset && ec != net::error::bad_descriptor)
          co_await refuse(s, http::status::bad_request, "malformed request", "-", "-", start);
        co_return;
      }
      auto& header = parser.get();
      const std::string method(header.method_string());
      const std::string target(header.target());
      const std::string path = targetPath(target);
      if (!knownFraming(header)) {
        co_await refuse(s, http::status::bad_request, "unsupported transfer coding", method, path,
                        start);
        co_return;
      }
      if (header.version() >= 11 && header.find(http::field::host) == header.end()) {
        co_await refuse(s, http::status::bad_request, "an HTTP/1.1 request needs a Host header",
                        method, path, start);
        co_return;
      }
      if (s.reserve && !api.isHealthCheck(method, target)) {
        co_await refuse(s, http::status::service_unavailable, "server busy", method, path, start,
                        "1");
        co_return;
      }
      const std::size_t limit = api.bodyLimit(target);
      if (parser.content_length() && *parser.content_length() > limit) {
        co_await refuseTooLarge(s, method, target, path, start);
        co_return;
      }
      parser.body_limit(limit);
      // The allowed page's scripts: a preflight is answered here, the API never sees it.
      const bool fromAllowedPage =
          !options.allowOrigin.empty() && header[http::field::origin] == options.allowOrigin;
      if (fromAllowedPage && method == "OPTIONS" &&
          header.find(http::field::access_control_request_method) != header.end()) {
        http::response<http::empty_body> ok{http::status::no_content, 11};
        allowPage(ok);
        ok.set(http::field::access_control_allow_methods, "GET, POST, PUT, DELETE");
        ok.set(http::field::access_control_allow_headers,
               "Authorization, Content-Type, If-Match, X-Played-Seconds, X-Description");
        ok.set(http::field::access_control_max_age, "600");
        ok.keep_alive(header.keep_alive() && !stopping);
        ok.prepare_payload();
        const bool sent = co_await write(s, ok);
        logLine(method, path, 204, start);
        if (!sent || !ok.keep_alive()) co_return;
        continue;
      }
      if (beast::iequals(header[http::field::expect], "100-continue")) {
        http::response<http::empty_body> go{http::status::continue_, 11};
        if (!co_await write(s, go)) co_return;
      }
      // A request without a body is complete with its header; reading on would only queue a
      // completion through the scheduler.
      if (!parser.is_done()) {
        // The body may take the idle time.
        awaitClient(s);
        if (s.tls)
          co_await http::async_read(*s.tls, buffer, parser,
                                    net::redirect_error(net::use_awaitable, ec));
        else
          co_await http::async_read(s.stream, buffer, parser,
                                    net::redirect_error(net::use_awaitable, ec));
        s.waitingOnClient = false;
      }
      if (ec == http::error::body_limit) {
        co_await refuseTooLarge(s, method, target, path, start);
        co_return;
      }
      if (ec) {
        // A client that went away mid-body: nothing of the request was handled.
        if (ec != http::error::partial_message && ec != beast::error::timeout &&
            ec != net::error::eof && ec != net::error::connection_reset &&
            ec != net::error::operation_aborted)
          co_await refuse(s, http::status::bad_request, "malformed request", method, path, start);
        co_return;
      }

      auto& message = parser.get();
      Request request;
      request.method = method;
      request.target = target;
      request.client = client;
      if (fromProxy) {
        // The balancer appends the address it saw; entries before it are the client's word.
        const auto forwarded = message.find("X-Forwarded-For");
        if (forwarded != message.end()) {
          const auto value = forwarded->value();
          std::string_view list(value.data(), value.size());
          const std::size_t comma = list.rfind(',');
          if (comma != std::string_view::npos) list.remove_prefix(comma + 1);
          while (!list.empty() && list.front() == ' ') list.remove_prefix(1);
          while (!list.empty() && list.back() == ' ') list.remove_suffix(1);
          beast::error_code bad;
          net::ip::make_address(std::string(list), bad);
          if (!bad) request.client = std::string(list);
        }
      }
      request.authorization = std::string(message[http::field::authorization]);
      if (auto it = message.find(http::field::if_match); it != message.end())
        request.ifMatch = std::string(it->value());
      if (auto it = message.find("X-Played-Seconds"); it != message.end())
        request.playedSeconds = std::string(it->value());
      if (auto it = message.find("X-Description"); it != message.end())
        request.description = std::string(it->value());
      request.body = std::move(message.body());
      const bool keepAlive = message.keep_alive() && !s.reserve;

      // (Not a conditional expression: g++ 12 miscompiles a co_await inside one.)
      Response response;
      if (Api::isHealthCheck(method, target))
        response = api.handle(request);
      else
        response = co_await runCall([&] { return api.start(request); });
      // A write handed to the storage's committer is waited for here, holding no thread, so
      // that many writes share one commit while the threads serve the reads.
      if (response.pending) {
        const auto pending = std::move(response.pending);
        Response answer = co_await awaitAnswer(pending);
        response = std::move(answer);
      }
      if (response.longPoll) response = co_await longPoll(std::move(response));

      http::response<http::string_body> res{static_cast<http::status>(response.status), 11};
      res.set(http::field::content_type, response.contentType);
      for (const auto& [name, value] : response.headers) res.set(name, value);
      if (fromAllowedPage) {
        allowPage(res);
        // The page's scripts read only the headers named here.
        std::string exposed = "Retry-After";
        for (const auto& [name, value] : response.headers) exposed += ", " + name;
        res.set(http::field::access_control_expose_headers, exposed);
      }
      res.body() = std::move(response.body);
      res.keep_alive(keepAlive && !stopping);
      res.prepare_payload();
      const bool sent = co_await write(s, res);
      logLine(method, path, response.status, start);
      if (!sent || !res.keep_alive()) co_return;
    }
  }
};

HttpServer::HttpServer(Api& api, HttpServerOptions options)
    : impl_(std::make_unique<Impl>(api, std::move(options))) {
  auto& i = *impl_;
  if (!i.options.tlsCertificateFile.empty() || !i.options.tlsKeyFile.empty())
    i.tlsContext = tlsContextOf(i.options.tlsCertificateFile, i.options.tlsKeyFile);
  beast::error_code ec;
  const auto address = net::ip::make_address(i.options.host, ec);
  if (ec) throw std::runtime_error("bad listen address: " + i.options.host);
  const tcp::endpoint endpoint(address, i.options.port);
  i.acceptor.open(endpoint.protocol(), ec);
  if (!ec) i.acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) i.acceptor.bind(endpoint, ec);
  if (!ec) i.acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error("cannot listen on " + i.options.host + ":" +
                             std::to_string(i.options.port) + ": " + ec.message());
  api.onMessage = [&i] { i.wakeWaiters(); };
  i.messageWatch = api.watchMessages();
}

HttpServer::~HttpServer() {
  impl_->messageWatch.reset();
}

unsigned short HttpServer::port() const {
  beast::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

std::string HttpServer::address() const {
  beast::error_code ec;
  const auto endpoint = impl_->acceptor.local_endpoint(ec);
  const auto a = endpoint.address();
  return (a.is_v6() ? "[" + a.to_string() + "]" : a.to_string()) + ":" +
         std::to_string(endpoint.port());
}

void HttpServer::stop() {
  impl_->requestStop();
}

void HttpServer::run() {
  auto& i = *impl_;
  if (i.options.handleSignals) {
    i.signals.add(SIGINT);
    i.signals.add(SIGTERM);
    i.signals.async_wait([&i](const beast::error_code& ec, int) {
      if (!ec) i.requestStop();
    });
  }
  net::co_spawn(i.ioc, i.acceptLoop(), net::detached);
  // Past the grace time after a stop, requests still running are cut off.
  std::thread watchdog([&i] {
    std::unique_lock lock(i.mutex);
    i.stopped.wait(lock, [&] { return i.stopRequested || i.finished; });
    if (i.finished) return;
    if (!i.stopped.wait_for(lock, i.options.stopGrace, [&] { return i.finished; })) i.ioc.stop();
  });
  std::vector<std::thread> threads;
  for (int t = 1; t < i.options.threads; ++t) threads.emplace_back([&i] { i.ioc.run(); });
  i.ioc.run();
  for (auto& t : threads) t.join();
  i.workers.join();
  {
    std::lock_guard lock(i.mutex);
    i.finished = true;
  }
  i.stopped.notify_all();
  watchdog.join();
}

}  // namespace mir::server
