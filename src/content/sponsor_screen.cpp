/*
 * Plays a timed full-screen panel as the rewarded video and reports through a callback whether it
 * ran to its end. The presenter set by installSponsorScreen calls showSponsorScreen, which builds
 * the widgets, notes the start time and suspends the game. Each frame then either updates the
 * countdown or closes the screen. Timeout, skip and outside removal share one callback, so the
 * first to come takes it out of `finish` and leaves that empty for the rest.
 */
#include "content/sponsor_screen.h"

#include <cmath>
#include <string>
#include <utility>

#include "content/ui_kit.h"
#include "platform/clients/service_clients.h"

namespace content {
namespace {

constexpr mir::Colour kSponsorBackdrop{0.07f, 0.05f, 0.04f, 1.0f};
constexpr mir::Colour kBarTrack{0.25f, 0.20f, 0.14f, 1.0f};

/// Wider than any screen: the backdrop covers the whole window whatever its shape.
mir::ScreenRect wholeWindow() {
  return ui::fullScreen();
}

}  // namespace

double SponsorScreen::elapsed() const {
  return engine().clock().realTime() - startedAt;
}

void SponsorScreen::onFrame() {
  // Returns at once, since close() removes this object and there is nothing left to refresh.
  if (elapsed() >= seconds) return close(true);
  refresh();
}

void SponsorScreen::onDestroy() {
  // Empty when close() has already taken the callback, so the result is not reported twice.
  if (!finish) return;
  std::function<void(bool)> f = std::move(finish);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly.
  finish = {};
  // The engine may be tearing down while an exception unwinds: a report that cannot be made
  // then is dropped rather than ending the program.
  try {
    f(false);
  } catch (...) {  // NOLINT(bugprone-empty-catch)
  }
}

void SponsorScreen::refresh() {
  // Rounded up, so with 4.2 s left the text says 5 and it reaches 0 only when the time is spent.
  const double left = std::max(0.0, seconds - elapsed());
  mir::setText(secondsText,
               "Reward in " + std::to_string(static_cast<int>(std::ceil(left))) + " s");
  // At 1.5 s of 5 the fill is 0.3; a length of zero shows a full bar instead of dividing by zero.
  if (mir::Image* bar = progressBar.get())
    bar->setFill(seconds > 0.0 ? static_cast<float>(elapsed() / seconds) : 1.0f);
}

void SponsorScreen::close(bool watchedToEnd) {
  // Taken before the removal, because onDestroy would otherwise report an early close. The
  // callback runs last, with the game resumed, and needs only the local copy.
  std::function<void(bool)> f = std::move(finish);
  finish = {};
  engine().resumeGame();
  engine().remove(object());
  if (f) f(watchedToEnd);
}

void showSponsorScreen(mir::Engine& engine, double seconds, std::function<void(bool)> finish) {
  mir::Object& root =
      ui::modalPanel(engine, SponsorScreen::kName, nullptr, wholeWindow(), kSponsorBackdrop);
  // Above every scene change, so that only the screen itself ends it.
  engine.keepAcrossLoads(root);
  SponsorScreen& screen = root.add<SponsorScreen>();
  // Zero, negative and NaN lengths all become 0, which closes the screen as watched on its first
  // frame.
  screen.seconds = seconds > 0.0 ? seconds : 0.0;
  screen.startedAt = engine.clock().realTime();
  screen.finish = std::move(finish);

  ui::label(engine, "SponsorTitle", &root, "Sponsored video", 64,
            ui::at(0.5f, 0.78f, 0, 0, 900, 90))
      .setColour(ui::kGold);
  ui::icon(engine, "SponsorPicture", &root, "heroine/z", ui::at(0.5f, 0.52f, 0, 0, 220, 220));
  ui::label(engine, "SponsorLine", &root, "Mirendal thanks its sponsors", 34,
            ui::at(0.5f, 0.33f, 0, 0, 900, 50))
      .setColour(ui::kSand);
  mir::Image& track = engine.createObject("SponsorBarTrack", &root).add<mir::Image>();
  track.setRect(ui::at(0.5f, 0.24f, 0, 0, 600, 18));
  track.setColour(kBarTrack);
  mir::Image& bar = engine.createObject("SponsorBar", &root).add<mir::Image>();
  bar.setRect(ui::at(0.5f, 0.24f, 0, 0, 600, 18));
  bar.setColour(ui::kGold);
  screen.progressBar = &bar;
  screen.secondsText =
      &ui::label(engine, "SponsorSeconds", &root, "", 30, ui::at(0.5f, 0.17f, 0, 0, 600, 44));
  mir::Ref<SponsorScreen> self = &screen;
  ui::button(engine, SponsorScreen::kSkipButton, &root, "Skip (no reward)",
             ui::at(1.0f, 0.0f, -190, 60, 320, 70), [self] {
               if (SponsorScreen* s = self.get()) s->skip();
             });
  // Fills the empty countdown text before the first frame.
  screen.refresh();
  // The root is passed so that this screen keeps running and can count down; close() makes the
  // matching resumeGame call.
  engine.suspendGame(root);
}

void installSponsorScreen(mir::Engine& engine) {
  mir::LocalAds* ads = mir::ServiceClients::of(engine).localAds;
  if (ads == nullptr || ads->hasPresenter()) return;
  mir::Engine* e = &engine;
  // The length is read at each showing, so a changed setting applies to the next video. The engine
  // and the client are held as plain pointers and must outlive the presenter.
  ads->setPresenter([e, ads](std::function<void(bool)> finish) {
    showSponsorScreen(*e, ads->setting().videoSeconds, std::move(finish));
  });
}

}  // namespace content
