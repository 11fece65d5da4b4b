/*
 * Chooses a storage backend by URL prefix, renders configuration rows as JSON, and runs write
 * completions on a separate thread. Posted batches join a mutex-guarded queue, which that thread
 * empties in one swap and calls in order. Destruction waits until the queue has drained.
 */
#include "server/storage.h"

#include <nlohmann/json.hpp>

#include "server/postgres_storage.h"
#include "server/sqlite_storage.h"

namespace mir::server {

std::string configObjectText(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out = "{";
  // Values are already JSON text and go in unescaped; only keys are quoted. Rows (a, 1) and (b,
  // true) give {"a":1,"b":true}; no rows give {}.
  for (const auto& [key, value] : values)
    out += (out.size() > 1 ? "," : "") + nlohmann::json(key).dump() + ":" + value;
  return out + "}";
}

// thread_ is declared last, so the state run() uses exists before it starts.
CompletionThread::CompletionThread() : thread_([this] { run(); }) {}

CompletionThread::~CompletionThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  posted_.notify_all();
  thread_.join();
}

void CompletionThread::post(std::vector<Completion>& batch) {
  {
    std::lock_guard lock(mutex_);
    for (auto& c : batch) queue_.push_back(std::move(c));
  }
  batch.clear();
  posted_.notify_one();
}

void CompletionThread::run() {
  std::vector<Completion> ready;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      posted_.wait(lock, [&] { return !queue_.empty() || stop_; });
      if (queue_.empty()) return;  // stopped, and everything was called
      ready.swap(queue_);
    }
    // Called unlocked, so a slow completion never blocks post(); one that throws would terminate
    // the process.
    for (auto& [done, error] : ready) done(error);
    ready.clear();
  }
}

std::unique_ptr<Storage> openStorage(const std::string& url, int connections,
                                     StorageOptions options) {
  if (url.rfind("sqlite:", 0) == 0) {
    const std::string path = url.substr(7);
    if (path.empty()) throw StorageError("sqlite: needs a file, as in sqlite:server.db");
    return std::make_unique<SqliteStorage>(path, connections, options);
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return std::make_unique<PostgresStorage>(url, connections, options);
  throw StorageError("unknown --db value: use sqlite:PATH or postgresql://...");
}

}  // namespace mir::server
