#include "platform/clients/event_queue.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <system_error>

#include "platform/engine/files.h"

namespace mir {

namespace {

// Writes each record on a line of its own to `file`, an owner-only file (the records carry the
// player's id); `append` adds them to its end. False when a write fails.
template <class Records>
bool writeLines(const std::filesystem::path& file, const Records& records, bool append) {
  std::FILE* out = openOwnerOnlyFile(file, append);
  if (out == nullptr) return false;
  bool ok = true;
  for (const std::string& record : records)
    ok = ok && std::fwrite(record.data(), 1, record.size(), out) == record.size() &&
         std::fputc('\n', out) != EOF;
  return std::fclose(out) == 0 && ok;
}

}  // namespace

EventQueue::EventQueue(std::filesystem::path file, std::size_t capacity)
    : file_(std::move(file)), capacity_(std::max<std::size_t>(capacity, 1)) {
  if (file_.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file_, ec))) return;
  std::string content;
  std::string why;
  // Opened without blocking and bounded: a pipe, a device or a link to one is never read.
  if (!readFile(file_, content, kEventQueueMaxFileBytes, why)) {
    // Not the queue's file: it is left as it is, and this run's records stay in memory.
    problem_ = file_.string() + " " + why + "; the records of this run are not kept on disk";
    return;
  }
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find('\n', start);
    if (end == std::string::npos) {
      dirty_ = true;  // A torn last line: drop it with the next rewrite.
      break;
    }
    std::string line = content.substr(start, end - start);
    start = end + 1;
    // A record is one JSON object on its line; anything else is damage and is skipped.
    if (line.size() >= 2 && line.front() == '{' && line.back() == '}') {
      records_.push_back(std::move(line));
    } else if (!line.empty()) {
      dirty_ = true;
    }
  }
  while (records_.size() > capacity_) {
    records_.pop_front();
    dirty_ = true;
  }
}

bool EventQueue::push(std::string record) {
  std::replace(record.begin(), record.end(), '\n', ' ');
  std::replace(record.begin(), record.end(), '\r', ' ');
  std::lock_guard lock(mutex_);
  bool full = false;
  while (records_.size() >= capacity_) {
    records_.pop_front();
    ++dropped_;
    full = true;
  }
  records_.push_back(std::move(record));
  if (file_.empty() || !problem_.empty()) return true;
  if (full || dirty_) return rewriteLocked();
  return appendLocked(records_.back());
}

std::vector<std::string> EventQueue::front(std::size_t count) const {
  std::lock_guard lock(mutex_);
  const std::size_t n = std::min(count, records_.size());
  return {records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(n)};
}

void EventQueue::dropFront(std::size_t count) {
  std::lock_guard lock(mutex_);
  const std::size_t n = std::min(count, records_.size());
  if (n == 0) return;
  records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(n));
  if (!file_.empty() && problem_.empty()) rewriteLocked();
}

void EventQueue::dropSent(const std::vector<std::string>& sent) {
  std::lock_guard lock(mutex_);
  // The queue starts with the batch, or with its end when the bound dropped its first records
  // meanwhile: the first `skip` of the batch such that the rest lines up with the front.
  std::size_t n = 0;
  for (std::size_t skip = 0; skip < sent.size(); ++skip) {
    const std::size_t rest = std::min(sent.size() - skip, records_.size());
    if (rest > 0 &&
        std::equal(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(rest),
                   sent.begin() + static_cast<std::ptrdiff_t>(skip))) {
      n = rest;
      break;
    }
  }
  if (n == 0) return;
  records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(n));
  if (!file_.empty() && problem_.empty()) rewriteLocked();
}

std::vector<std::string> EventQueue::all() const {
  std::lock_guard lock(mutex_);
  return {records_.begin(), records_.end()};
}

std::size_t EventQueue::size() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

std::uint64_t EventQueue::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

bool EventQueue::appendLocked(const std::string& record) {
  std::error_code ec;
  if (file_.has_parent_path()) makeOwnerOnlyFolders(file_.parent_path(), ec);
  if (!writeLines(file_, std::span<const std::string>(&record, 1), true)) {
    dirty_ = true;
    return false;
  }
  return true;
}

bool EventQueue::rewriteLocked() {
  std::error_code ec;
  if (file_.has_parent_path()) makeOwnerOnlyFolders(file_.parent_path(), ec);
  std::filesystem::path temporary = file_;
  temporary += ".tmp";
  if (!writeLines(temporary, records_, false)) {
    std::filesystem::remove(temporary, ec);
    dirty_ = true;
    return false;
  }
  std::filesystem::rename(temporary, file_, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    dirty_ = true;
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace mir
