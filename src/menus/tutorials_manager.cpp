/*
 * Walks the player through a row of panels, with `currentStep` as the state shared by starting,
 * stepping and closing. Starting must come first, since it shows panel 0 and hides the others.
 * Stepping moves the index along, and closing gives the buttons back and records that the tutorial
 * is done.
 */
#include "menus/tutorials_manager.h"

#include "platform/ui/widget.h"
#include "progress/save_data.h"
#include "services/analytics/data_analysis.h"

void TutorialsManager::onCreate() {
  Instance = this;
}

void TutorialsManager::onStart() {
  if (saveData::Instance && !saveData::Instance->mData.finishedBasicTutorial) startBasicTutorial();
  log("tutorial start");
}

void TutorialsManager::startBasicTutorial() {
  for (const mir::Ref<mir::Button>& button : buttonsToClose) mir::setInteractable(button, false);
  if (tutorialPanels.empty()) return;
  mir::setActive(tutorialPanels[0], true);
  currentStep = 0;
  for (std::size_t i = 1; i < tutorialPanels.size(); ++i) mir::setActive(tutorialPanels[i], false);
}

void TutorialsManager::nextBasicTutorialStep() {
  if (tutorialPanels.empty()) return;
  const int count = static_cast<int>(tutorialPanels.size());
  // Past the last panel there is nothing left to hide or show.
  if (currentStep < 0 || currentStep >= count) return;
  mir::setActive(tutorialPanels[static_cast<std::size_t>(currentStep)], false);
  // With three panels the index runs 0, 1, 2, 3; at 3 no panel is shown and the guard above stops
  // further steps.
  ++currentStep;
  if (currentStep != count)
    mir::setActive(tutorialPanels[static_cast<std::size_t>(currentStep)], true);
}

void TutorialsManager::closeBasicTutorial() {
  for (const mir::Ref<mir::Button>& button : buttonsToClose) mir::setInteractable(button, true);
  for (const mir::Ref<mir::Object>& panel : tutorialPanels) mir::setActive(panel, false);
  // The index counts from 0, so closing on panel index 2 reports 3.
  if (dataAnalysis::instance) dataAnalysis::instance->set_BasicTutorialEvent(currentStep + 1);
  if (!saveData::Instance) return log("NULL ERROR HANDELED CHECK IT OUT");
  // Must be set before the save, or the tutorial would start again next time.
  saveData::Instance->mData.finishedBasicTutorial = true;
  saveData::Instance->saveLocal();
}
