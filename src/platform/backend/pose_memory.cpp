/*
 * Turns each animator's growing trigger record into the times of its latest triggers. Entries are
 * keyed by object address, and `seen` marks how far each record was read, so a trigger is reported
 * once.
 */
#include "platform/backend/pose_memory.h"

#include "platform/engine/engine.h"
#include "platform/media/animator.h"

namespace mir {

void PoseMemory::observe(const Engine& engine,
                         const std::function<void(const Object&, const std::string&)>& fired) {
  const double now = engine.clock().timeSeconds();
  // Dead objects go before the lookup by address, since a new object may get the address of a
  // destroyed one.
  for (auto it = entries_.begin(); it != entries_.end();)
    it = it->second.object ? std::next(it) : entries_.erase(it);
  for (const Animator* a : engine.findComponents<Animator>()) {
    const std::vector<std::string>& record = a->triggerRecord();
    const Object* o = &a->object();
    auto it = entries_.find(o);
    if (it == entries_.end()) {
      if (record.empty()) continue;
      // First sight: what is already in the record happened earlier, except this frame's news.
      it = entries_.emplace(o, Entry{Ref<Object>(const_cast<Object*>(o)), 0, {}}).first;
    }
    Entry& e = it->second;
    if (record.size() < e.seen) e.seen = 0;  // the record was emptied
    // With 3 seen and 5 in the record, entries 3 and 4 are read; both get this call's time.
    for (std::size_t i = e.seen; i < record.size(); ++i) {
      const std::string& name = record[i];
      if (fired) fired(*o, name);
      if (name == "attack")
        e.recent.attack = now;
      else if (name == "hurt")
        e.recent.hurt = now;
      else if (name == "death")
        e.recent.death = now;
      else if (name == "respawn")
        e.recent.respawn = now;
      else if (name == "jump")
        e.recent.jump = now;
      else
        e.recent.held = name;
    }
    e.seen = record.size();
  }
}

const RecentTriggers* PoseMemory::find(const Object& object) const {
  auto it = entries_.find(&object);
  // An entry can outlive its object until the next observe, so the ref is checked too.
  return it != entries_.end() && it->second.object ? &it->second.recent : nullptr;
}

}  // namespace mir
