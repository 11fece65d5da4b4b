#pragma once
// The place on the menu for the online-service controls: the player's account, the
// achievements, the problem report and sharing the game.

namespace mir {
class Engine;
class Object;
}  // namespace mir

namespace content {

/// Builds the service controls and their panels under `place`, the "ServicesPlace" object of
/// the menu scene "UI" (bottom right of the screen, 560 x 90 reference pixels, four buttons in
/// a row). Its children, from left to right:
///  - "AccountSlot": the account controller (gServicesController) with "SignInButton" and
///    "SignOutButton" (one shown at a time) and the hidden "SignInFirstPanel";
///  - "AchievementsSlot": "AchievementsButton" ("Awards"), the achievements screen or the
///    sign-in-first panel;
///  - "ReportSlot": the problem report (reportRealtimedatabase), "ReportButton" and the hidden
///    "ReportPanel" with "ReportInput", "SendReportButton" and "ReportNotice";
///  - "ShareSlot": "ShareButton" and the "ShareNotice" line above the row.
/// Then the push-message and deep-link listeners, "cloudMessaging" and "fDynamicLinks".
void addServicesControls(mir::Engine& engine, mir::Object& place);

}  // namespace content
