/*
 * Stores animation parameters in maps keyed by name. Setting a trigger writes both the live
 * triggers and the record, while resetting or consuming one touches the live triggers alone.
 */
#include "platform/media/animator.h"

namespace mir {

Animator::Animator(const Animator& other)
    : Component(other), bools_(other.bools_), integers_(other.integers_) {}

void Animator::setBool(const std::string& name, bool value) {
  bools_[name] = value;
}

bool Animator::getBool(const std::string& name) const {
  // Uses find because operator[] would insert a missing name.
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

void Animator::setInteger(const std::string& name, int value) {
  integers_[name] = value;
}

int Animator::getInteger(const std::string& name) const {
  auto it = integers_.find(name);
  return it == integers_.end() ? 0 : it->second;
}

void Animator::setTrigger(const std::string& name) {
  triggers_[name] = true;
  // Setting a trigger twice records it twice, yet it can be consumed once.
  record_.push_back(name);
}

void Animator::resetTrigger(const std::string& name) {
  triggers_.erase(name);
}

bool Animator::isTriggerSet(const std::string& name) const {
  return triggers_.count(name) > 0;
}

bool Animator::consumeTrigger(const std::string& name) {
  // erase returns the number removed, so a second consume gives false.
  return triggers_.erase(name) > 0;
}

}  // namespace mir
