#pragma once
// Handing a deep link to the running game: a local socket in the data folder that the game
// listens on while it runs, and that `mirendal open URL` writes one link to.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace mir {

/// The game's end of the handover: listens on a Unix socket and hands every link it receives
/// (one per connection, checked with `acceptableLink`) to `onLink`, on its own thread.
class LinkHandover {
 public:
  using LinkHandler = std::function<void(const std::string& url)>;

  /// The socket of the game whose data folder is `dataFolder`.
  [[nodiscard]] static std::filesystem::path socketPath(const std::filesystem::path& dataFolder);
  /// A link worth handing over: at most 2048 bytes, no blanks or control characters, and an
  /// address of the game's scheme (`scheme`:...) or an http or https address.
  [[nodiscard]] static bool acceptableLink(const std::string& url, const std::string& scheme);
  /// Writes `url` to the game listening on `socket`; false when no game listens there.
  static bool send(const std::filesystem::path& socket, const std::string& url);

  /// Starts listening on `socket` (replacing a stale socket that nobody listens on). Another
  /// game already listening there keeps it: then this one listens to nothing (`listening()`
  /// false).
  /// `onRefused`, when given, gets a line for every link refused (its scheme and length,
  /// never its text), on the handover's thread.
  LinkHandover(std::filesystem::path socket, std::string scheme, LinkHandler onLink,
               LinkHandler onRefused = {});
  /// How a refused link is described: "refused a handed-over link (scheme 'file', 18 bytes)".
  [[nodiscard]] static std::string refusedLine(const std::string& data);
  /// Stops listening and removes the socket.
  ~LinkHandover();
  LinkHandover(const LinkHandover&) = delete;
  LinkHandover& operator=(const LinkHandover&) = delete;

  [[nodiscard]] bool listening() const noexcept { return listener_ >= 0; }

 private:
  void run();

  const std::filesystem::path socket_;
  const std::string scheme_;
  LinkHandler onLink_;
  LinkHandler onRefused_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace mir
