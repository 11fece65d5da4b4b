#pragma once
// The basic tutorial: a row of panels shown one at a time until the player closes it once;
// while it runs, a set of the screen's buttons is inert.

#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/button.h"

/// Shows the basic tutorial unless the record says it was closed once. Closing it reports the
/// steps reached to analytics, sets `finishedBasicTutorial` and saves.
class TutorialsManager : public mir::Component {
  MIR_COMPONENT(TutorialsManager)
 public:
  /// The tutorial manager of the current scene; nothing else reads it.
  static inline mir::Ref<TutorialsManager> Instance;

  /// Index of the shown panel, from 0.
  int currentStep = 0;
  /// The panels, in order.
  std::vector<mir::Ref<mir::Object>> tutorialPanels;
  /// Buttons that are not interactable while the tutorial runs.
  std::vector<mir::Ref<mir::Button>> buttonsToClose;

  void onCreate() override;
  /// Starts the tutorial unless it was closed once; logs "tutorial start" either way.
  void onStart() override;

  /// Shows the first panel and makes the buttons inert.
  void startBasicTutorial();
  /// Goes to the next panel; after the last panel nothing is shown, and a further step does
  /// nothing.
  void nextBasicTutorialStep();
  /// Ends the tutorial for good.
  void closeBasicTutorial();
};
