#pragma once
// When each animated object last fired its one-shot animation triggers (attack, hurt, death,
// respawn, jump), in game seconds, so a drawn picture can play the matching pose for a while.
// The game's animation parameters keep a record of fired triggers; this reads the new part of
// that record once per frame. Only drawing keeps one: headless runs never build it.

#include <functional>
#include <map>
#include <string>

#include "platform/engine/ref.h"

namespace mir {

class Engine;
class Object;

/// Game-clock times of the last one-shot triggers of one object (negative: never).
struct RecentTriggers {
  double attack = -1.0;
  double hurt = -1.0;
  double death = -1.0;
  double respawn = -1.0;
  double jump = -1.0;
  /// The last other trigger (a heroine's weapon trigger: what she holds).
  std::string held;
};

/// The recent triggers of every animated object.
class PoseMemory {
 public:
  /// Reads the triggers fired since the last call (call once per frame, after the frame);
  /// `fired`, when given, hears each new trigger with its object.
  void observe(const Engine& engine,
               const std::function<void(const Object&, const std::string&)>& fired = {});
  /// The recent triggers of `object`, or null when it fired none.
  [[nodiscard]] const RecentTriggers* find(const Object& object) const;

 private:
  struct Entry {
    Ref<Object> object;
    std::size_t seen = 0;  // trigger-record entries already read
    RecentTriggers recent;
  };
  std::map<const Object*, Entry> entries_;
};

}  // namespace mir
