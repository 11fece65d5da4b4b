#pragma once
// The desktop's rewarded video: a full-screen sponsor screen that the in-process ads client
// shows for a set number of seconds, with a skip control.

#include <functional>

#include "platform/engine/engine.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace content {

/// The sponsor screen on the screen: while it is up the game is suspended (no frames reach the
/// level, so a revive countdown cannot run out behind it). It counts real time, since game
/// time stands still; after `seconds` the video counts as watched to its end, the skip control
/// closes it early. Either way it removes itself, the game resumes, and `finish` is told
/// whether the video was watched to its end. Removed by anything else (the application quits)
/// it reports an early close.
class SponsorScreen : public mir::Component {
  MIR_COMPONENT(SponsorScreen)
 public:
  /// The name of the screen's object and of its skip control.
  static constexpr const char* kName = "SponsorScreen";
  static constexpr const char* kSkipButton = "SkipVideoButton";

  /// How long the video runs, in real seconds.
  double seconds = 5.0;
  /// Told once how the video ended.
  std::function<void(bool watchedToEnd)> finish;
  /// The seconds left, and the bar that fills as the video runs.
  mir::Ref<mir::Text> secondsText;
  mir::Ref<mir::Image> progressBar;

  /// Counts the real time of a frame; at the end closes as watched.
  void onFrame() override;
  /// Reports an early close if the screen goes without having closed.
  void onDestroy() override;
  /// The skip control: closes with no reward.
  void skip() { close(false); }

  /// Real seconds the video has run.
  [[nodiscard]] double elapsed() const;

 private:
  friend void showSponsorScreen(mir::Engine&, double, std::function<void(bool)>);
  void close(bool watchedToEnd);
  void refresh();

  double startedAt = 0.0;
};

/// Builds the sponsor screen for a video of `seconds` and suspends the game behind it.
void showSponsorScreen(mir::Engine& engine, double seconds, std::function<void(bool)> finish);

/// Makes the sponsor screen the presenter of the run's in-process ads client, unless the run
/// set a presenter of its own (a player program that watches its videos at once).
void installSponsorScreen(mir::Engine& engine);

}  // namespace content
