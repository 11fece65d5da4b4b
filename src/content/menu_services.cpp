#include "content/menu_services.h"

#include "platform/engine/engine.h"

namespace content {

void addServicesControls(mir::Engine& engine, mir::Object& place) {
  // Each service fills its own slot with its control and panel.
  for (const char* slot : {"AccountSlot", "AchievementsSlot", "ReportSlot", "ShareSlot"})
    engine.createObject(slot, &place);
}

}  // namespace content
