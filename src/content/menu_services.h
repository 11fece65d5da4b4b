#pragma once
// The place on the menu for the online-service controls: the player's account, the
// achievements, the problem report and sharing the game.

namespace mir {
class Engine;
class Object;
}  // namespace mir

namespace content {

/// Builds the service controls and their panels under `place`, the "ServicesPlace" object of
/// the menu scene "UI" (bottom right of the screen, 560 x 90 reference pixels, room for four
/// buttons in a row). Its children: "AccountSlot", "AchievementsSlot", "ReportSlot" and
/// "ShareSlot", one empty object per control, from left to right.
void addServicesControls(mir::Engine& engine, mir::Object& place);

}  // namespace content
