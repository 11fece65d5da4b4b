#pragma once
// The cloud database client: a tree of JSON values addressed by paths of names, where `push`
// makes a new child with a generated, time-ordered key.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/tasks/task.h"

namespace mir {

class CloudDatabase;

/// A place in the database tree. A cheap value; the database must outlive it.
class DatabaseReference {
 public:
  DatabaseReference() = default;
  DatabaseReference(CloudDatabase* database, std::vector<std::string> path)
      : database_(database), path_(std::move(path)) {}

  /// The child `name` of this place.
  [[nodiscard]] DatabaseReference child(const std::string& name) const;
  /// A new child of this place under a key generated now (unique, ordered by time).
  [[nodiscard]] DatabaseReference push() const;
  /// Stores `json` (a JSON text) as the value of this place. The task faults when the database
  /// refuses or cannot be reached, and also when `json` is not JSON.
  [[nodiscard]] Task<void> setRawJsonValueAsync(const std::string& json) const;

  /// The names from the root to this place.
  [[nodiscard]] const std::vector<std::string>& path() const noexcept { return path_; }
  /// The last name of the path ("" for the root).
  [[nodiscard]] std::string key() const { return path_.empty() ? std::string() : path_.back(); }
  [[nodiscard]] bool valid() const noexcept { return database_ != nullptr; }

 private:
  CloudDatabase* database_ = nullptr;
  std::vector<std::string> path_;
};

/// The database client.
class CloudDatabase {
 public:
  virtual ~CloudDatabase();

  /// The database address (where the real client sends its writes).
  virtual void setDatabaseUrl(const std::string& url) = 0;
  /// The root of the database.
  [[nodiscard]] DatabaseReference rootReference() { return DatabaseReference(this, {}); }

  /// A new push key: 20 characters, later keys sorting after earlier ones. Safe from any thread.
  [[nodiscard]] virtual std::string generatePushKey();
  /// Stores `json` at `path`. Settles on whatever thread the client chooses.
  virtual Task<void> setRawJson(const std::vector<std::string>& path, const std::string& json) = 0;

  /// A path name the database accepts: not empty, at most 768 bytes, none of . $ # [ ] / and
  /// no control characters.
  [[nodiscard]] static bool validName(const std::string& name) noexcept;

 protected:
  CloudDatabase();
  CloudDatabase(const CloudDatabase&) = delete;
  CloudDatabase& operator=(const CloudDatabase&) = delete;

 private:
  struct KeyState;
  std::unique_ptr<KeyState> keys_;
};

}  // namespace mir
