/*
 * Puts a real storage behind a gate, so that a test can watch and disturb the database calls a
 * server makes. The overrides that stand for database calls pass gate(), which blocks while
 * holding is on and then throws if a fault is set, before they reach the inner storage. Parking is
 * a separate switch that queues asynchronous saved-game writes as closures and blocks no thread.
 * One mutex guards both switches and the queue; the counters and the fault are atomics, so a test
 * can use them from its own thread while the server runs.
 */
#pragma once
// A storage for tests that passes every call to a real one, counts token look-ups, and on
// demand fails its calls or holds them until released (a stalled database).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/storage.h"

namespace server_test {

class ProbeStorage final : public mir::server::Storage {
 public:
  enum class Fault { kNone, kError, kBusy };

  explicit ProbeStorage(std::unique_ptr<mir::server::Storage> inner) : inner_(std::move(inner)) {}
  // Parked writes are not run here: their callbacks are dropped with the queue unless
  // releaseWrites() came first.
  ~ProbeStorage() override { release(); }

  // Counted before the gate, so a look-up that is held or fails counts too.
  std::atomic<int> tokenLookups{0};
  std::atomic<int> messageReads{0};
  // Read once a call is past the hold, so a fault set while calls are held also fails those calls
  // on release.
  std::atomic<Fault> fault{Fault::kNone};
  std::atomic<int> held{0};  ///< calls being held now

  /// Holds every call from now until release().
  void hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    // Wakes all waiters, since many server threads can be held at once.
    released_.notify_all();
  }

  /// Saved-game writes handed over without waiting (writeSavedGameAsync) are parked from now
  /// until releaseWrites(), holding no thread, like writes waiting for a slow commit.
  void parkWrites() {
    std::lock_guard lock(mutex_);
    parking_ = true;
  }
  /// Runs the parked writes on the calling thread, which answers them.
  void releaseWrites() {
    std::vector<std::function<void()>> waiting;
    {
      std::lock_guard lock(mutex_);
      parking_ = false;
      // The queue is emptied under the lock but run after it: gate() locks the same mutex, so a
      // write that got there with the lock still held would deadlock.
      waiting.swap(parked_);
    }
    for (auto& write : waiting) write();
  }
  std::atomic<int> parked{0};  ///< writes parked so far

  void writeSavedGameAsync(std::string id, std::optional<std::int64_t> expected, std::string bytes,
                           std::int64_t played, std::string description, std::int64_t now,
                           SavedGameDone done) override {
    // Owns its arguments, because it may run long after the caller has returned. It moves them out
    // when it runs, so it works only once.
    auto write = [this, id = std::move(id), expected, bytes = std::move(bytes), played,
                  description = std::move(description), now, done = std::move(done)]() mutable {
      // The qualified name picks the base class's version; a plain call would come back to this
      // override and, with parking off, never end.
      Storage::writeSavedGameAsync(std::move(id), expected, std::move(bytes), played,
                                   std::move(description), now, std::move(done));
    };
    {
      // Testing the switch and queueing under one lock means no write can slip into the queue
      // after releaseWrites() has emptied it and be left behind.
      std::lock_guard lock(mutex_);
      if (parking_) {
        parked_.emplace_back(std::move(write));
        ++parked;
        return;
      }
    }
    write();
  }

  // Not gated, so a server can still be set up on a storage that already holds or fails its calls.
  void migrate() override { inner_->migrate(); }
  void createPlayer(const std::string& id, const std::string& hash, std::int64_t now) override {
    gate();
    inner_->createPlayer(id, hash, now);
  }
  std::optional<std::string> playerForToken(const std::string& hash) override {
    ++tokenLookups;
    gate();
    return inner_->playerForToken(hash);
  }
  bool playerExists(const std::string& id) override {
    gate();
    return inner_->playerExists(id);
  }
  std::optional<mir::server::SavedGame> readSavedGame(const std::string& id) override {
    gate();
    return inner_->readSavedGame(id);
  }
  mir::server::SavedGameWrite writeSavedGame(const std::string& id,
                                             std::optional<std::int64_t> expected,
                                             const std::string& bytes, std::int64_t played,
                                             const std::string& description,
                                             std::int64_t now) override {
    gate();
    return inner_->writeSavedGame(id, expected, bytes, played, description, now);
  }
  std::vector<mir::server::Achievement> achievements(const std::string& id) override {
    gate();
    return inner_->achievements(id);
  }
  bool unlockAchievement(const std::string& id, const std::string& a, std::int64_t now,
                         mir::server::Achievement& out) override {
    gate();
    return inner_->unlockAchievement(id, a, now, out);
  }
  std::vector<std::pair<std::string, std::string>> config() override {
    gate();
    return inner_->config();
  }
  void replaceConfig(const std::vector<std::pair<std::string, std::string>>& values) override {
    gate();
    inner_->replaceConfig(values);
  }
  std::vector<mir::server::ConfigChange> configHistory(int limit) override {
    gate();
    return inner_->configHistory(limit);
  }
  void addEvents(const std::string& id, const std::vector<mir::server::Event>& events,
                 std::int64_t now) override {
    gate();
    inner_->addEvents(id, events, now);
  }
  std::vector<mir::server::LevelStats> levelStats() override {
    gate();
    return inner_->levelStats();
  }
  std::vector<mir::server::LevelStats> levelStatsBetween(std::int64_t from,
                                                         std::int64_t to) override {
    gate();
    return inner_->levelStatsBetween(from, to);
  }
  std::int64_t addReport(const std::string& id, const std::string& report,
                         const std::string& replay, std::int64_t now) override {
    gate();
    return inner_->addReport(id, report, replay, now);
  }
  std::optional<std::string> reportReplay(std::int64_t id) override {
    gate();
    return inner_->reportReplay(id);
  }
  std::vector<mir::server::Report> reports(std::int64_t after, int limit) override {
    gate();
    return inner_->reports(after, limit);
  }
  std::int64_t addMessage(const std::string& id, const std::string& payload,
                          std::int64_t now) override {
    gate();
    return inner_->addMessage(id, payload, now);
  }
  std::vector<mir::server::Message> messages(const std::string& id, std::int64_t after,
                                             int limit) override {
    // Only this read is counted; latestMessages() is not.
    ++messageReads;
    gate();
    return inner_->messages(id, after, limit);
  }
  std::vector<mir::server::Message> latestMessages(const std::string& id, int limit) override {
    gate();
    return inner_->latestMessages(id, limit);
  }

 private:
  void gate() {
    {
      std::unique_lock lock(mutex_);
      // Goes up for a call that passes straight through too, so it shows waiting calls only while
      // hold() is in force.
      ++held;
      // Waiting gives up the mutex, so more calls can arrive and release() can get in. With
      // holding off, the condition is already true and the call does not sleep.
      released_.wait(lock, [&] { return !holding_; });
      --held;
    }
    // Throws before the inner storage is touched, so a failed write leaves no change there.
    switch (fault.load()) {
      case Fault::kError:
        throw mir::server::StorageError("sqlite: disk I/O error");
      case Fault::kBusy:
        throw mir::server::StorageBusy("postgresql: the database did not answer within 50 ms");
      case Fault::kNone:
        break;
    }
  }

  std::unique_ptr<mir::server::Storage> inner_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool holding_ = false;
  bool parking_ = false;
  std::vector<std::function<void()>> parked_;
};

}  // namespace server_test
