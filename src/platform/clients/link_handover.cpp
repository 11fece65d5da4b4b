/*
 * Passes one link per connection over a Unix stream socket, framed as a single line ending in a
 * newline. The sending side connects, writes and closes without waiting for a reply. The listening
 * side claims the socket path in its constructor, then one thread accepts connections in turn,
 * checks each line and calls one of the two handlers. That thread and the destructor share only
 * the stop flag and the listening descriptor, which is set before the thread starts and closed
 * after it is joined.
 */
#include "platform/clients/link_handover.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <system_error>
#include <utility>

namespace mir {
namespace {

constexpr std::size_t kMaxLink = 2048;

bool fillAddress(const std::filesystem::path& path, sockaddr_un& address) {
  const std::string text = path.string();
  // A path as long as the array is refused too, because the terminating zero copied below needs
  // the last byte.
  if (text.empty() || text.size() >= sizeof(address.sun_path)) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

int connectTo(const std::filesystem::path& path) {
  sockaddr_un address{};
  if (!fillAddress(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::filesystem::path LinkHandover::socketPath(const std::filesystem::path& dataFolder) {
  return dataFolder / "links.sock";
}

// Control characters are refused along with blanks, so an accepted link can't contain the newline
// that ends a message. With scheme "game", "GAME:x" passes because case is ignored, while "game:"
// fails for having nothing after the colon.
bool LinkHandover::acceptableLink(const std::string& url, const std::string& scheme) {
  if (url.empty() || url.size() > kMaxLink) return false;
  for (const char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string given = lower(url.substr(0, colon));
  if (given == "http" || given == "https")
    return url.compare(colon, 3, "://") == 0 && url.size() > colon + 3;
  return !scheme.empty() && given == lower(scheme) && url.size() > colon + 1;
}

bool LinkHandover::send(const std::filesystem::path& socket, const std::string& url) {
  const int fd = connectTo(socket);
  if (fd < 0) return false;
  const std::string line = url + "\n";
  std::size_t sent = 0;
  while (sent < line.size()) {
    // A stream socket may take only part of the line, hence the loop. MSG_NOSIGNAL turns a closed
    // peer into an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // True means the whole line was written, not that the listener accepted the link.
  return sent == line.size();
}

LinkHandover::LinkHandover(std::filesystem::path socket, std::string scheme, LinkHandler onLink,
                           LinkHandler onRefused)
    : socket_(std::move(socket)),
      scheme_(std::move(scheme)),
      onLink_(std::move(onLink)),
      onRefused_(std::move(onRefused)) {
  sockaddr_un address{};
  if (!fillAddress(socket_, address)) return;
  // A socket file that nobody answers on is left from a game that ended without cleaning up.
  if (const int other = connectTo(socket_); other >= 0) {
    ::close(other);
    return;  // another game runs with this data folder and keeps the links
  }
  // Removal comes only after the connection attempt failed, since bind refuses a path that already
  // exists.
  std::error_code ec;
  std::filesystem::remove(socket_, ec);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0) {
    ::close(fd);
    return;
  }
  ::chmod(socket_.c_str(), 0600);  // only this user hands links to this game
  // Set only once listening works. After any earlier return it stays -1, so the destructor leaves
  // a socket file owned by another game in place.
  listener_ = fd;
  thread_ = std::thread([this] { run(); });
}

LinkHandover::~LinkHandover() {
  stop_.store(true);
  // Joining first keeps the descriptor open while the thread may still poll it. The wait includes
  // any handler that is running.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) {
    ::close(listener_);
    std::error_code ec;
    std::filesystem::remove(socket_, ec);
  }
}

std::string LinkHandover::refusedLine(const std::string& data) {
  // The scheme only when it is one (letters, digits, + - .; a few of them): nothing else of
  // the text reaches the log.
  const std::size_t colon = data.find(':');
  bool scheme = colon != std::string::npos && colon > 0 && colon <= 32 &&
                std::isalpha(static_cast<unsigned char>(data[0])) != 0;
  // The loop ends at the first character that doesn't fit, so "my_app:x" is reported as "no
  // scheme", 8 bytes.
  for (std::size_t i = 0; scheme && i < colon; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    scheme = std::isalnum(c) != 0 || c == '+' || c == '-' || c == '.';
  }
  return "refused a handed-over link (" +
         (scheme ? "scheme '" + data.substr(0, colon) + "'" : std::string("no scheme")) + ", " +
         std::to_string(data.size()) + " bytes)";
}

void LinkHandover::run() {
  while (!stop_.load()) {
    pollfd p{listener_, POLLIN, 0};
    // The 100 ms timeout bounds how long an idle thread takes to notice the stop flag.
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string data;
    char buffer[512];
    // One line, read for at most a second: a client that says nothing is let go.
    for (int waited = 0; waited < 10 && data.find('\n') == std::string::npos; ++waited) {
      pollfd c{fd, POLLIN, 0};
      if (::poll(&c, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
      // The extra byte leaves room for the newline after a link of the greatest length.
      if (data.size() > kMaxLink + 1) break;
    }
    ::close(fd);
    const std::size_t end = data.find('\n');
    const std::string url = data.substr(0, end);
    // Without a newline the text may be cut short, so it is refused even if it looks like a valid
    // link.
    if (end != std::string::npos && acceptableLink(url, scheme_)) {
      if (onLink_) onLink_(url);
    } else if (onRefused_ && !data.empty()) {  // a connection that says nothing is a probe
      onRefused_(refusedLine(url));
    }
  }
}

}  // namespace mir
