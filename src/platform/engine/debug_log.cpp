/*
 * Hands lines to a replaceable sink and keeps copies while capturing, with one mutex over the sink
 * and the kept lines.
 */
#include "platform/engine/debug_log.h"

#include <algorithm>
#include <cstdio>

namespace mir {

DebugLog::DebugLog()
    : sink_([](LogLevel, std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
      }) {}

void DebugLog::write(LogLevel level, std::string_view line) {
  // The lock is held through the sink call, so sink and capture see lines in the same order. A
  // sink must not write to this log itself, since the mutex is not recursive.
  std::lock_guard lock(mutex_);
  if (capturing_) {
    lines_.emplace_back(line);
    levels_.push_back(level);
  }
  if (sink_) sink_(level, line);
}

void DebugLog::setSink(Sink sink) {
  // An empty Sink is passed on as null, because a wrapper around it would count as set and throw
  // when called.
  if (!sink) return setLevelSink(nullptr);
  setLevelSink([sink = std::move(sink)](LogLevel, std::string_view line) { sink(line); });
}

void DebugLog::setLevelSink(LevelSink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void DebugLog::startCapture() {
  std::lock_guard lock(mutex_);
  capturing_ = true;
  lines_.clear();
  levels_.clear();
}

void DebugLog::stopCapture() {
  std::lock_guard lock(mutex_);
  capturing_ = false;
}

std::vector<std::string> DebugLog::captured() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> DebugLog::captured(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  // Relies on the order of the enumerators: asking for Warning gives warnings and errors.
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (levels_[i] >= level) out.push_back(lines_[i]);
  return out;
}

std::size_t DebugLog::count(std::string_view line) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
}

void DebugLog::clearCaptured() {
  std::lock_guard lock(mutex_);
  lines_.clear();
  levels_.clear();
}

}  // namespace mir
