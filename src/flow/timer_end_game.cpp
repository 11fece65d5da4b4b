/*
 * Counts down the time for a revive and, at its end, pays the bonus it was given and closes the
 * attempt as a loss; CountDown does nothing until SetStartTime has set the count flag.
 */
#include "flow/timer_end_game.h"

#include <string>

#include "flow/countdown_screen_listener.h"
#include "platform/engine/listener.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"
#include "services/analytics/data_analysis.h"

namespace {
constexpr const char* kNullError = "NULL ERROR HANDELED CHECK IT OUT";
}  // namespace

void TimerEndGame::SetStartTime(float t, int bonus) {
  bonusValue = bonus;
  if (saveData::Instance)
    mir::setText(remainingText, std::to_string(saveData::Instance->mData.totalLifeKeys));
  else
    log(kNullError);
  count = true;
  time = t + 1.0f;
  currentTime = t + 1.0f;
}

void TimerEndGame::CountDown() {
  if (!count) return;
  currentTime -= deltaTime();
  // With t at 5 the count starts at 6, the cast drops the fraction to show 5 down to 1, and five
  // seconds pass before it reaches 1.
  mir::setText(timerText, std::to_string(static_cast<int>(currentTime)));
  if (currentTime > 1.0f) return;

  // Run out: pay the bonus, leave the offer, log the loss, show the final loss screen.
  if (GameManager::Instance)
    GameManager::Instance->IncreaseCoinBy(bonusValue);
  else
    log(kNullError);
  object().setActive(false);
  const int level = saveData::Instance ? saveData::Instance->currentLevelNumber : 0;
  if (dataAnalysis::instance)
    dataAnalysis::instance->setLevel_CompletedEvent("L" + std::to_string(level), false);
  if (CountdownScreenListener* ui = mir::listener<CountdownScreenListener>()) ui->closeadFailed();
  mir::setActive(loseScreen, true);
  count = false;
}
