#include "platform/engine/debug_log.h"

#include <algorithm>
#include <cstdio>

namespace mir {

DebugLog::DebugLog()
    : sink_([](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
      }) {}

void DebugLog::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (capturing_) lines_.emplace_back(line);
  if (sink_) sink_(line);
}

void DebugLog::setSink(Sink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void DebugLog::startCapture() {
  std::lock_guard lock(mutex_);
  capturing_ = true;
  lines_.clear();
}

void DebugLog::stopCapture() {
  std::lock_guard lock(mutex_);
  capturing_ = false;
}

std::vector<std::string> DebugLog::captured() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t DebugLog::count(std::string_view line) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
}

void DebugLog::clearCaptured() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace mir
