/*
 * Makes time-ordered child keys and turns paths of names into writes. A reference carries just a
 * client pointer and its names, so child and push build longer copies and store nothing. Names are
 * checked only when setRawJsonValueAsync is about to hand the path to the client's setRawJson. Key
 * generation keeps its state per client behind a mutex.
 */
#include "platform/clients/cloud_database.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

namespace mir {
namespace {

// Ordered by ASCII, so keys compare in time order as plain text.
constexpr char kKeyAlphabet[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kAlphabetSize = sizeof(kKeyAlphabet) - 1;  // 64

}  // namespace

/// The last key's time and random part: keys made within one millisecond count the random
/// part up, so they stay unique and ordered.
struct CloudDatabase::KeyState {
  std::mutex mutex;
  std::int64_t lastMillis = -1;
  std::array<unsigned, 12> random{};
  std::mt19937_64 source{std::random_device{}()};
};

CloudDatabase::CloudDatabase() : keys_(std::make_unique<KeyState>()) {}
CloudDatabase::~CloudDatabase() = default;

std::string CloudDatabase::generatePushKey() {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::lock_guard lock(keys_->mutex);
  // A clock that steps back must not make a key sort before the last one: with lastMillis 1000 and
  // now 990, 1000 is used again and the random part counts up.
  const std::int64_t millis = now > keys_->lastMillis ? now : keys_->lastMillis;
  if (millis == keys_->lastMillis) {
    // Same millisecond: count the random part up by one.
    std::size_t i = keys_->random.size();
    // Adds one with carry, the last digit being the lowest: digits ending 5, 63 become 6, 0.
    while (i > 0) {
      --i;
      if (keys_->random[i] + 1 < kAlphabetSize) {
        ++keys_->random[i];
        break;
      }
      keys_->random[i] = 0;
    }
  } else {
    for (unsigned& digit : keys_->random)
      digit = static_cast<unsigned>(keys_->source() % kAlphabetSize);
  }
  keys_->lastMillis = millis;

  std::string key(20, '-');
  auto t = static_cast<std::uint64_t>(millis);
  // Filled from the right so the highest digit comes first and text order matches time order. A
  // value of 65 gives "------00", as '0' stands for digit 1.
  for (std::size_t i = 8; i > 0; --i) {
    key[i - 1] = kKeyAlphabet[t % kAlphabetSize];
    t /= kAlphabetSize;
  }
  for (std::size_t i = 0; i < keys_->random.size(); ++i)
    key[8 + i] = kKeyAlphabet[keys_->random[i]];
  return key;
}

bool CloudDatabase::validName(const std::string& name) noexcept {
  if (name.empty() || name.size() > 768) return false;
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and would fail the control test,
    // refusing UTF-8 names.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
    if (c == '.' || c == '$' || c == '#' || c == '[' || c == ']' || c == '/') return false;
  }
  return true;
}

DatabaseReference DatabaseReference::child(const std::string& name) const {
  std::vector<std::string> path = path_;
  path.push_back(name);
  return DatabaseReference(database_, std::move(path));
}

DatabaseReference DatabaseReference::push() const {
  if (database_ == nullptr) return {};
  return child(database_->generatePushKey());
}

Task<void> DatabaseReference::setRawJsonValueAsync(const std::string& json) const {
  if (database_ == nullptr) return Task<void>::fromFault("no database");
  for (const std::string& name : path_)
    if (!CloudDatabase::validName(name))
      return Task<void>::fromFault("not a valid database path name");
  return database_->setRawJson(path_, json);
}

}  // namespace mir
