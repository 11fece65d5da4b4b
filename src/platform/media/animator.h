#pragma once
// Animation parameters of a scene object: named bools, integers and triggers. The game writes
// them; tests and the renderer read them. There is no state machine here: a trigger stays set
// until it is reset or consumed.

#include <map>
#include <string>
#include <vector>

#include "platform/engine/component.h"

namespace mir {

/// The animation parameters of one object.
class Animator : public Component {
  MIR_COMPONENT(Animator)
 public:
  Animator() = default;
  /// Copies the bool and integer values (the authored defaults); triggers and the trigger
  /// record start empty.
  Animator(const Animator& other);

  /// Sets the bool parameter `name`.
  void setBool(const std::string& name, bool value);
  /// The bool parameter `name`; false when it was never set.
  [[nodiscard]] bool getBool(const std::string& name) const;
  /// Sets the integer parameter `name`.
  void setInteger(const std::string& name, int value);
  /// The integer parameter `name`; 0 when it was never set.
  [[nodiscard]] int getInteger(const std::string& name) const;

  /// Sets the trigger `name` and appends the name to the trigger record.
  void setTrigger(const std::string& name);
  /// Clears the trigger `name` (the record keeps it).
  void resetTrigger(const std::string& name);
  /// True while the trigger `name` is set.
  [[nodiscard]] bool isTriggerSet(const std::string& name) const;
  /// Clears the trigger `name` and tells whether it was set (for the renderer's transitions).
  bool consumeTrigger(const std::string& name);

  /// Every trigger name set so far, in order, repeats included.
  [[nodiscard]] const std::vector<std::string>& triggerRecord() const noexcept { return record_; }
  /// Empties the trigger record (the set triggers stay set).
  void clearTriggerRecord() noexcept { record_.clear(); }

  /// All bool parameters, by name.
  [[nodiscard]] const std::map<std::string, bool>& bools() const noexcept { return bools_; }
  /// All integer parameters, by name.
  [[nodiscard]] const std::map<std::string, int>& integers() const noexcept { return integers_; }

 private:
  std::map<std::string, bool> bools_;
  std::map<std::string, int> integers_;
  std::map<std::string, bool> triggers_;
  std::vector<std::string> record_;
};

}  // namespace mir
