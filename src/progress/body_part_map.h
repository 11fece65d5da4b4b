#pragma once
// The body parts of Osiris: a map from part key to "collected", in insertion order.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A map from text key to flag that keeps its keys in insertion order. Keys are unique;
/// lookups compare the key exactly (callers lower-case body part names first).
class BodyPartMap {
 public:
  using Entry = std::pair<std::string, bool>;

  BodyPartMap() = default;
  BodyPartMap(std::initializer_list<Entry> entries) {
    for (const auto& [key, value] : entries) set(key, value);
  }

  /// The flag stored under `key`, or null when the key is not in the map.
  [[nodiscard]] bool* find(std::string_view key) noexcept {
    for (auto& entry : entries_)
      if (entry.first == key) return &entry.second;
    return nullptr;
  }
  [[nodiscard]] const bool* find(std::string_view key) const noexcept {
    return const_cast<BodyPartMap*>(this)->find(key);
  }
  [[nodiscard]] bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
  /// Stores `value` under `key`: replaces the flag of a known key, appends a new key at the end.
  void set(std::string_view key, bool value) {
    if (bool* flag = find(key)) {
      *flag = value;
    } else {
      entries_.emplace_back(std::string(key), value);
    }
  }
  /// Appends a key that the caller knows is not in the map yet (the decoder checks with a hash
  /// set, so that hostile input cannot make loading quadratic).
  /// Returns the new entry's flag.
  bool& appendNew(std::string key, bool value) {
    return entries_.emplace_back(std::move(key), value).second;
  }

  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }
  [[nodiscard]] auto begin() const noexcept { return entries_.begin(); }
  [[nodiscard]] auto end() const noexcept { return entries_.end(); }

  bool operator==(const BodyPartMap&) const = default;

 private:
  std::vector<Entry> entries_;
};
