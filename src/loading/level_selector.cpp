/*
 * Loads a scene in the background while its progress is shown. LoadLevel collects the current
 * scene's loading widgets into members and starts a routine, which writes to them each frame until
 * the load is done.
 */
#include "loading/level_selector.h"

#include <algorithm>

namespace {
constexpr const char* kNullError = "NULL ERROR HANDELED CHECK IT OUT";
}  // namespace

void LevelSelector::onCreate() {
  if (Instance && Instance.get() != this) {
    engine().remove(object());
    return;
  }
  Instance = this;
  engine().keepAcrossLoads(object());
}

float LevelSelector::barValue(float progress) noexcept {
  return std::clamp(progress / 0.9f, 0.0f, 1.0f);
}

std::string LevelSelector::percentText(float value) {
  // Truncation rounds down here: a progress of 0.45 gives a bar value of 0.5 and the label 50%,
  // while a bar value of 0.999 still reads 99%.
  return std::to_string(static_cast<int>(value * 100.0f)) + "%";
}

void LevelSelector::LoadLevel(const std::string& levelName) {
  mir::Engine& e = engine();
  Canvas = e.find("LoadingCanvas");
  // The canvas's first child holds the tagged parts, so it is switched on before they are looked
  // up.
  if (mir::Object* canvas = Canvas.get())
    if (mir::Object* screen = canvas->child(0)) screen->setActive(true);

  mir::Object* text = e.findWithTag("LoadingText");
  loadingText = text != nullptr ? text->get<mir::Text>() : nullptr;
  loadLevelScreen = e.findWithTag("LoadLevelScreen");
  mir::Object* bar = e.findWithTag("ProgressBar");
  progressBar = bar != nullptr ? bar->get<mir::Slider>() : nullptr;
  // A scene without its loading canvas still loads; only the screen is missing.
  if (!Canvas || !loadingText || !loadLevelScreen || !progressBar) log(kNullError);

  mir::setActive(loadLevelScreen, true);
  startRoutine(LoadLevelAsyncronsly(levelName));
}

// The name is taken by value because the routine can outlive the caller's string across its
// suspensions.
mir::Routine LevelSelector::LoadLevelAsyncronsly(std::string levelName) {
  const std::shared_ptr<mir::SceneLoad> load = engine().loadSceneAsync(levelName);
  if (!load) co_return;  // not a registered scene: the engine has logged it
  while (!load->isDone()) {
    const float p = barValue(load->progress());
    mir::setValue(progressBar, p);
    mir::setText(loadingText, percentText(p));
    co_await mir::NextFrame{};
  }
}
