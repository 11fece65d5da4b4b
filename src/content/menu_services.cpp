/*
 * Builds the menu's service row in one pass: four buttons, the hidden panels they lead to, and the
 * components that do the work. The account controller comes first, because the sign-in,
 * achievements and share buttons all call it, and its widget pointers are filled in as the widgets
 * are made. The report has a component of its own, wired in the same way. Click handlers keep
 * mir::Ref handles and look the component up on each click, so a handler does nothing when its Ref
 * yields no component.
 */
#include "content/menu_services.h"

#include "content/ui_kit.h"
#include "platform/engine/engine.h"
#include "platform/ui/text_input.h"
#include "services/game_services/g_services_controller.h"
#include "services/messaging/cloud_messaging.h"
#include "services/reports/report_realtimedatabase.h"

namespace content {
namespace {

using ObjectRef = mir::Ref<mir::Object>;

/// The place's buttons: a row of four at the bottom right, from left to right.
mir::ScreenRect slotRect(int index) {
  // Neighbours are 140 apart and 130 wide, which leaves 10 between them: index 0 lies at -490 and
  // index 3 at -70 from the right edge.
  return ui::at(1.0f, 0.0f, -490.0f + 140.0f * static_cast<float>(index), 62.0f, 130, 70);
}

/// A hidden panel in the middle of the screen with a title and a Close button.
mir::Object& servicePanel(mir::Engine& engine, const std::string& name, mir::Object& parent,
                          const std::string& title) {
  mir::Object& p = ui::modalPanel(engine, name, &parent, ui::at(0.5f, 0.5f, 0, 0, 900, 460));
  ui::label(engine, "Title", &p, title, 44, ui::at(0.5f, 0.5f, 0, 180, 800, 60))
      .setColour(ui::kGold);
  // The close handler runs long after this function has returned, so it keeps a Ref by value.
  const ObjectRef self = &p;
  ui::button(
      engine, "CloseButton", &p, "Close", ui::at(0.5f, 0.5f, 340, 180, 160, 60),
      [self] { mir::setActive(self, false); }, 26);
  // Callers go on adding their own children to the panel while it is inactive.
  p.setActive(false);
  return p;
}

void showPanel(const ObjectRef& panel) {
  mir::setActive(panel, true);
}

}  // namespace

void addServicesControls(mir::Engine& engine, mir::Object& place) {
  mir::Object& accountSlot = engine.createObject("AccountSlot", &place);
  mir::Object& achievementsSlot = engine.createObject("AchievementsSlot", &place);
  mir::Object& reportSlot = engine.createObject("ReportSlot", &place);
  mir::Object& shareSlot = engine.createObject("ShareSlot", &place);

  // The account: sign-in and sign-out share one place; the controller shows the one that fits.
  gServicesController& account = accountSlot.add<gServicesController>();
  const mir::Ref<gServicesController> controller = &account;
  ui::ButtonParts signIn = ui::button(
      engine, "SignInButton", &accountSlot, "Sign in", slotRect(0),
      [controller] {
        if (gServicesController* c = controller.get()) c->signInVantry();
      },
      24);
  ui::ButtonParts signOut = ui::button(
      engine, "SignOutButton", &accountSlot, "Sign out", slotRect(0),
      [controller] {
        if (gServicesController* c = controller.get()) c->signoutVantry();
      },
      24);
  // Both buttons use slotRect(0), so one has to start hidden or they would overlap until the
  // controller chooses.
  signOut.button.object().setActive(false);
  account.loginButton = &signIn.button;
  account.signoutButton = &signOut.button;

  mir::Object& signInFirst = servicePanel(engine, "SignInFirstPanel", accountSlot, "Achievements");
  ui::label(engine, "Text", &signInFirst, "Sign in first to see your achievements", 30,
            ui::at(0.5f, 0.5f, 0, 40, 800, 60));
  const ObjectRef signInFirstRef = &signInFirst;
  ui::button(
      engine, "SignInFromPanelButton", &signInFirst, "Sign in", ui::at(0.5f, 0.5f, 0, -90, 240, 70),
      [controller, signInFirstRef] {
        // The panel goes away first, so it does not stay in front while the sign-in runs.
        mir::setActive(signInFirstRef, false);
        if (gServicesController* c = controller.get()) c->signInVantry();
      },
      28);
  // The "Awards" button only calls showAchievementsUI; the controller needs this pointer to bring
  // up the panel when nobody is signed in.
  account.signinFirstPanel = &signInFirst;

  ui::button(
      engine, "AchievementsButton", &achievementsSlot, "Awards", slotRect(1),
      [controller] {
        if (gServicesController* c = controller.get()) c->showAchievementsUI();
      },
      24);

  // The problem report: a panel with the text input, the switch that attaches the last
  // attempt's replay, and the send button.
  mir::Object& reportPanel = servicePanel(engine, "ReportPanel", reportSlot, "Report a problem");
  ui::label(engine, "Hint", &reportPanel, "Tell us what went wrong", 28,
            ui::at(0.5f, 0.5f, 0, 120, 800, 50));
  mir::Object& inputObject = engine.createObject("ReportInput", &reportPanel);
  mir::TextInput& input = inputObject.add<mir::TextInput>();
  input.setRect(ui::at(0.5f, 0.5f, 0, 40, 800, 80));
  // The component sits on the slot, not on the panel, so it is not switched off with the panel and
  // can prepare the attachment before the panel is shown.
  reportRealtimedatabase& reports = reportSlot.add<reportRealtimedatabase>();
  const mir::Ref<reportRealtimedatabase> reportsRef = &reports;
  ui::ButtonParts attach = ui::button(
      engine, "AttachReplayButton", &reportPanel, reportRealtimedatabase::kAttachOffLabel,
      ui::at(0.5f, 0.5f, 0, -40, 560, 56),
      [reportsRef] {
        if (reportRealtimedatabase* r = reportsRef.get()) r->toggleAttachment();
      },
      24);
  mir::Text& notice =
      ui::label(engine, "ReportNotice", &reportPanel, "", 24, ui::at(0.5f, 0.5f, 0, -95, 800, 40));
  reports.reportInputField = &input;
  reports.reportNotice = &notice;
  // The component gets the button and its caption separately, since the caption has to follow the
  // state of the switch.
  reports.attachReplayButton = &attach.button;
  reports.attachReplayLabel = &attach.caption;
  ui::button(
      engine, "SendReportButton", &reportPanel, "Send", ui::at(0.5f, 0.5f, 0, -160, 240, 60),
      [reportsRef] {
        if (reportRealtimedatabase* r = reportsRef.get()) r->submitReport();
      },
      28);
  const ObjectRef reportPanelRef = &reportPanel;
  const mir::Ref<mir::Text> noticeRef = &notice;
  ui::button(
      engine, "ReportButton", &reportSlot, "Report", slotRect(2),
      [reportPanelRef, noticeRef, reportsRef] {
        // The notice from an earlier report is cleared and the attachment prepared before the
        // panel appears, so the player does not see leftovers of the last visit.
        mir::setText(noticeRef, "");
        if (reportRealtimedatabase* r = reportsRef.get()) r->prepareAttachment();
        showPanel(reportPanelRef);
      },
      24);

  // Sharing: the button, and the line above the row that says what it did.
  mir::Text& shareNotice = ui::label(engine, "ShareNotice", &shareSlot, "", 22,
                                     ui::at(1.0f, 0.0f, -280.0f, 122.0f, 560, 36));
  // Sharing has no component of its own: the account controller writes this line. At 560 wide
  // around -280 it spans the whole row, and its lower edge at 104 clears the buttons, which end at
  // 97.
  account.shareNotice = &shareNotice;
  ui::button(
      engine, "ShareButton", &shareSlot, "Share", slotRect(3),
      [controller] {
        if (gServicesController* c = controller.get()) c->shareGame();
      },
      24);

  // Push messages and deep links listen while the menu is shown.
  engine.createObject("cloudMessaging", &place).add<cloudMessaging>();
  engine.createObject("fDynamicLinks", &place).add<fDynamicLinks>();
}

}  // namespace content
