/*
 * Passes a component's requests on to the engine of the object it is attached to. The object
 * pointer is null before attachment, so apart from the enabled flag and its query, these calls
 * need an attached component.
 */
#include "platform/engine/component.h"

#include "platform/engine/engine.h"

namespace mir {

Engine& Component::engine() const noexcept {
  return object_->engine();
}

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // On a template, or before attachment, the flag is merely stored and no lifecycle step runs; the
  // engine reads it when it later activates the component.
  if (object_ != nullptr && !object_->isTemplate() && alive())
    engine().componentEnabledChanged(*this);
}

bool Component::activeAndEnabled() const noexcept {
  return enabled_ && alive() && object_ != nullptr && object_->activeInHierarchy();
}

RoutineId Component::startRoutine(Routine routine) {
  return engine().startRoutine(*this, std::move(routine));
}
void Component::stopRoutine(RoutineId id) {
  engine().stopRoutine(id);
}
void Component::stopAllRoutines() {
  engine().stopRoutinesOf(*this);
}
float Component::time() const {
  return engine().clock().time();
}
float Component::deltaTime() const {
  return engine().clock().deltaTime();
}
void Component::log(const std::string& line) const {
  engine().log().write(line);
}
void Component::logWarning(const std::string& line) const {
  engine().log().warning(line);
}
void Component::logError(const std::string& line) const {
  engine().log().error(line);
}

}  // namespace mir
