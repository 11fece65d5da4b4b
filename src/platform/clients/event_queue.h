#pragma once
// A bounded queue of records on disk: what waits to be sent while the server cannot be
// reached, kept across runs.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace mir {

/// Most bytes of a queue file read at start-up (a full queue of ordinary records is far less).
inline constexpr std::size_t kEventQueueMaxFileBytes = 16u * 1024u * 1024u;

/// Records (one line of text each, normally a JSON object) waiting in a file, oldest first.
/// `push` appends one line to the file; `dropFront` rewrites the file without the records that
/// were sent (a temporary file renamed over the old one). When the queue holds `capacity`
/// records, a push drops the oldest one first, so the file stays bounded however long the game
/// plays offline. A torn last line (a crash in the middle of an append) and lines that are not
/// one record are skipped when the file is read. With an empty path the queue lives in memory
/// only. Thread-safe.
class EventQueue {
 public:
  /// Reads what waits in `file` (if it exists). A `file` that is not a regular file (a pipe, a
  /// device, a folder) or is longer than kEventQueueMaxFileBytes is neither read nor written:
  /// the queue then lives in memory and `fileProblem` says why.
  EventQueue(std::filesystem::path file, std::size_t capacity);

  /// Appends `record` (a newline inside it is replaced by a blank). False when the file could
  /// not be written (the record is kept in memory and written with the next rewrite).
  bool push(std::string record);
  /// Up to `count` of the oldest records, oldest first.
  [[nodiscard]] std::vector<std::string> front(std::size_t count) const;
  /// Removes the `count` oldest records.
  void dropFront(std::size_t count);
  /// Removes sent records: the leading records that are `sent` (a batch taken with `front`),
  /// exactly those, each once; records the bound dropped meanwhile are simply gone, newer ones
  /// stay, even when equal to one that was sent.
  void dropSent(const std::vector<std::string>& sent);
  /// Every record, oldest first.
  [[nodiscard]] std::vector<std::string> all() const;
  /// Records waiting.
  [[nodiscard]] std::size_t size() const;
  /// Records dropped because the queue was full, in this run.
  [[nodiscard]] std::uint64_t dropped() const;
  /// The file ("" for a queue in memory).
  [[nodiscard]] const std::filesystem::path& file() const noexcept { return file_; }
  /// Why the file was refused at start-up (empty when it is used).
  [[nodiscard]] const std::string& fileProblem() const noexcept { return problem_; }
  /// The most records kept.
  [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }

 private:
  bool rewriteLocked();
  bool appendLocked(const std::string& record);

  const std::filesystem::path file_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<std::string> records_;
  std::uint64_t dropped_ = 0;
  std::string problem_;  ///< Set once at start-up: the file is not used.
  bool dirty_ = false;   ///< The file lags behind memory (a write failed): rewrite next time.
};

}  // namespace mir
