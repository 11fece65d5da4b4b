#pragma once
// The scene loader: every change of scene goes through it, behind the loading screen of the
// scene being left.

#include <string>

#include "platform/engine/engine.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

/// Loads scenes by name asynchronously while the loading screen of the current scene shows a
/// progress bar and a percentage. Lives on a surviving object of the first scene; a later copy
/// removes its own object at creation.
///
/// Every scene from which a load starts carries an object named "LoadingCanvas" whose first
/// child is inactive while nothing loads; inside that child an object tagged "LoadLevelScreen",
/// a slider on an object tagged "ProgressBar" and a text on an object tagged "LoadingText".
/// They are looked up anew in every load, because each scene brings its own. A scene that lacks
/// some of them still loads: the missing parts are skipped with the null-reference log line.
class LevelSelector : public mir::Component {
  MIR_COMPONENT(LevelSelector)
 public:
  /// The live scene loader (it survives scene loads).
  static inline mir::Ref<LevelSelector> Instance;

  /// The loading canvas of the scene being left.
  mir::Ref<mir::Object> Canvas;
  /// The loading screen inside that canvas.
  mir::Ref<mir::Object> loadLevelScreen;
  /// The loading screen's progress bar, 0 to 1.
  mir::Ref<mir::Slider> progressBar;
  /// The loading screen's percentage label.
  mir::Ref<mir::Text> loadingText;

  /// Survivor check: a second copy removes its own object.
  void onCreate() override;

  /// Shows the loading screen and starts loading the scene named `levelName`; returns at once.
  void LoadLevel(const std::string& levelName);

  /// The loading screen's reading of a load progress (0 to 0.9 until activation): the bar's
  /// value, progress / 0.9 clamped to 0..1.
  [[nodiscard]] static float barValue(float progress) noexcept;
  /// The percentage label for a bar value: the value x 100 truncated, then "%".
  [[nodiscard]] static std::string percentText(float barValue);

 private:
  /// Drives one load, moving the bar and the label once per frame until it is done.
  mir::Routine LoadLevelAsyncronsly(std::string levelName);
};
