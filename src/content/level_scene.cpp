/*
 * Puts together the playable level scene: physics settings and templates first, then the level
 * manager, the generator with its records, the play side, the flow screens and the loading canvas.
 * The screens are built hidden and handed to the LevelManager, uiHandler and audioManager through
 * their public fields. Control then runs the other way, from button handlers back into those
 * components. Handlers hold mir::Ref values and check them when pressed, because they run long
 * after the building functions have returned.
 */
#include "content/level_scene.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/level_templates.h"
#include "content/loading_canvas.h"
#include "content/options_screen.h"
#include "content/play_scene.h"
#include "content/play_templates.h"
#include "content/ui_kit.h"
#include "flow/level_manager.h"
#include "flow/timer_end_game.h"
#include "level/layout_record_file.h"
#include "menus/ui_handler.h"
#include "platform/backend/input.h"
#include "platform/engine/engine.h"
#include "platform/media/audio_source.h"
#include "sound/audio_manager.h"

namespace content {
namespace {

/// The reward numbers of the revive video and of the doubled level coins.
constexpr int kReviveReward = 5;
constexpr int kDoubleCoinsReward = 6;

/// The keyboard's pause key: pauses, or resumes when the pause screen is up.
class PauseKey : public mir::Component {
  MIR_COMPONENT(PauseKey)
 public:
  mir::Ref<LevelManager> manager;

  // Focus loss is handled before the key and ends the step, so a key press in the same frame
  // cannot resume the game that the focus loss has just paused. A pause screen that is already up
  // is left alone. Without an input service or a manager the component does nothing.
  void onFrame() override {
    const mir::Input* keys = engine().service<mir::Input>();
    LevelManager* lm = manager.get();
    if (keys == nullptr || lm == nullptr) return;
    const mir::Object* pause = lm->PausePanel.get();
    // The window losing the focus pauses a running attempt.
    if (keys->focusLostThisFrame()) {
      if (pause == nullptr || !pause->activeSelf()) lm->PauseGame();
      return;
    }
    if (!keys->pressedThisFrame(mir::Key::Pause)) return;
    // The panel's own active flag is the only record of being paused that is used here, so the key
    // stays in step with the pause and resume buttons.
    if (pause != nullptr && pause->activeSelf())
      lm->ResumeGame();
    else
      lm->PauseGame();
  }
};

/// A short tune that plays when `panel` is first shown (the win and loss jingles).
void jingle(mir::Engine& engine, mir::Object& panel, const std::string& clip, float seconds) {
  // The source is a child of the panel, and both callers pass a panel that screen() has already
  // hidden. That ties its start to the first showing; under an active parent the tune would not
  // wait for the result.
  mir::AudioSource& tune = engine.createObject("Jingle", &panel).add<mir::AudioSource>(clip);
  tune.setClipLength(seconds);
  tune.setPlayOnCreate(true);
}

/// The layout records, read once per engine and kept as data assets.
std::vector<std::shared_ptr<LevelsData>> levelRecords(mir::Engine& engine) {
  std::vector<std::shared_ptr<LevelsData>> levels;
  for (int L = 1; L <= kLevelCount; ++L) {
    // Only the stem of the path is used, so the folder given here has no effect on the name. It
    // has to match the name under which loadLevelRecords adds the record, or the lookup finds
    // nothing.
    const std::string name =
        "LevelsData/" + level::layoutRecordPath("LevelsData", L).stem().string();
    std::shared_ptr<LevelsData> record = engine.assets().get<LevelsData>(name);
    // One missing record drops the partly filled list and loads the whole set from the files, so
    // the result comes either entirely from the assets or entirely from the loader.
    if (!record) return loadLevelRecords(engine);
    levels.push_back(std::move(record));
  }
  return levels;
}

using Manager = mir::Ref<LevelManager>;
using Screen = mir::Ref<uiHandler>;

/// A control that asks the scene's uiHandler for a rewarded video.
std::function<void()> videoOffer(const Screen& screen, int rewardNumber) {
  // Captures the reference and the number by value, since the handler outlives this call. The
  // handler is looked up at each press, and a press does nothing once the reference is empty.
  return [screen, rewardNumber] {
    if (uiHandler* s = screen.get()) s->CallRewardAd(rewardNumber);
  };
}

/// A screen: a hidden panel with a title.
mir::Object& screen(mir::Engine& engine, const std::string& name, mir::Object& parent,
                    const std::string& title) {
  // The panel is already inactive when the caller gets it, so the controls are added to a hidden
  // screen and nothing shows until the panel is activated.
  mir::Object& p = ui::modalPanel(engine, name, &parent, ui::at(0.5f, 0.5f, 0, 0, 760, 520));
  ui::label(engine, "Title", &p, title, 52, ui::at(0.5f, 0.5f, 0, 200, 700, 80))
      .setColour(ui::kGold);
  p.setActive(false);
  return p;
}

/// The three result labels of the win or loss screen: coins, kills, bonus.
struct Results {
  mir::Text* coins;
  mir::Text* kills;
  mir::Text* bonus;
};

// Returns plain pointers to labels that the engine's objects own; the caller passes them on to the
// manager's win or lose fields. Columns 240 wide and 245 apart leave a gap of 5, and the three
// together take 730 of the panel's 760.
Results results(mir::Engine& engine, mir::Object& parent) {
  // Each result is a caption over its number: three columns side by side under the title.
  const auto column = [](float dx) { return ui::at(0.5f, 0.5f, dx, 100, 240, 80); };
  return {
      &ui::label(engine, "CollectedCoinsText", &parent, "Collected Coins \n0", 24, column(-245)),
      &ui::label(engine, "KilledEnemiesText", &parent, "Enemies Killed \n0", 24, column(0)),
      &ui::label(engine, "BonusText", &parent, "Bonus \n0", 24, column(245))};
}

/// Restart and map controls, shared by the pause, win and loss screens.
void restartAndMap(mir::Engine& engine, mir::Object& parent, const Manager& lm, float y) {
  // The manager reference is copied into both handlers. The caller picks y because the screens
  // have different controls above this row: -120 on the pause screen, -160 after a win and -140
  // after a loss.
  ui::button(engine, "RestartButton", &parent, "Restart", ui::at(0.5f, 0.5f, -130, y, 220, 80),
             [lm] {
               if (lm) lm->Restart();
             });
  ui::button(engine, "MapButton", &parent, "Map", ui::at(0.5f, 0.5f, 130, y, 220, 80), [lm] {
    if (lm) lm->GoToLevel("Maps");
  });
}

/// A revive offer with its countdown and the video revive; `main` is its own revive control.
mir::Object& reviveOffer(mir::Engine& engine, const std::string& name, mir::Object& parent,
                         const std::string& title, mir::Object& lossScreen, const Screen& videos) {
  // The shared part of the three revive screens. It leaves the band around y = -90 free, between
  // the key count at 10 and the video button at -190, and each caller puts its own control or note
  // there.
  mir::Object& offer = screen(engine, name, parent, title);
  TimerEndGame& countdown = offer.add<TimerEndGame>();
  countdown.timerText =
      &ui::label(engine, "TimerText", &offer, "", 72, ui::at(0.5f, 0.5f, 0, 90, 200, 100));
  ui::label(engine, "KeysCaption", &offer, "Life keys", 26, ui::at(0.5f, 0.5f, -60, 10, 200, 40));
  countdown.remainingText =
      &ui::label(engine, "KeysText", &offer, "0", 30, ui::at(0.5f, 0.5f, 70, 10, 80, 40));
  // The countdown needs the loss panel, so that panel has to be built before any revive offer.
  countdown.loseScreen = &lossScreen;
  ui::button(engine, "VideoReviveButton", &offer, "Watch a video to revive",
             ui::at(0.5f, 0.5f, 0, -190, 520, 70), videoOffer(videos, kReviveReward), 26);
  return offer;
}

/// The double-coins offer of the win and loss screens.
mir::Object& doubleCoins(mir::Engine& engine, mir::Object& parent, const Screen& handler, float y) {
  // Returns the object that carries the button, not the button component, because the uiHandler's
  // list is filled with objects.
  return ui::button(engine, "DoubleCoinsButton", &parent, "Watch a video to double the coins",
                    ui::at(0.5f, 0.5f, 0, y, 560, 60), videoOffer(handler, kDoubleCoinsReward), 24)
      .button.object();
}

/// The sound and music switches (on the pause screen).
void soundSwitches(mir::Engine& engine, mir::Object& parent, audioManager& audio) {
  // The handlers keep this reference, not the function's audio parameter, so a press after the
  // audioManager has gone does nothing.
  const mir::Ref<audioManager> a = &audio;
  // Builds one switch as two buttons in the same rectangle, one for each state, and gives both to
  // the audioManager. The lambda may capture by reference because it is called only inside this
  // function; the press handlers inside it capture by value.
  const auto pair = [&](const std::string& what, float dx, bool music) {
    const mir::ScreenRect rect = ui::at(0.5f, 0.5f, dx, -42, 200, 56);
    const auto set = [a, music](bool on) {
      if (audioManager* m = a.get()) music ? m->UpdateMusicSetting(on) : m->UpdateSoundSetting(on);
    };
    // The caption names the present state, not the action, so the handler passes the opposite
    // value: pressing "Sound: on" calls UpdateSoundSetting(false), and pressing "Sound: off" calls
    // it with true.
    mir::Object& on =
        ui::button(
            engine, what + "OnButton", &parent, what + ": on", rect, [set] { set(false); }, 24)
            .button.object();
    mir::Object& off =
        ui::button(
            engine, what + "OffButton", &parent, what + ": off", rect, [set] { set(true); }, 24)
            .button.object();
    (music ? audio.musicOnButton : audio.soundOnButton) = &on;
    (music ? audio.musicOffButton : audio.soundOffButton) = &off;
  };
  pair("Sound", -130, false);
  pair("Music", 130, true);
}

/// The coin and key counts, the advert-failed screen and the sound of the level.
uiHandler& buildLevelScreen(mir::Engine& engine, mir::Object& root) {
  // The handler gets an object of its own outside the level's UI root, so hiding a panel does not
  // stop it. Only its labels and icons are children of the root.
  uiHandler& screen = engine.createObject("uiHandler").add<uiHandler>();
  ui::icon(engine, "CoinIcon", &root, "icon/coin", ui::at(0.0f, 1.0f, 22, -85, 34, 34));
  ui::label(engine, "CoinsCaption", &root, "Coins", 28, ui::at(0.0f, 1.0f, 80, -85, 120, 40));
  mir::Text& coins =
      ui::label(engine, "CoinsText", &root, "0", 28, ui::at(0.0f, 1.0f, 190, -85, 100, 40));
  coins.setColour(ui::kGold);
  ui::icon(engine, "KeyIcon", &root, "icon/key", ui::at(0.0f, 1.0f, 22, -125, 34, 34));
  ui::label(engine, "KeysCaption", &root, "Keys", 28, ui::at(0.0f, 1.0f, 80, -125, 120, 40));
  mir::Text& keys =
      ui::label(engine, "KeysText", &root, "0", 28, ui::at(0.0f, 1.0f, 190, -125, 100, 40));
  // The handler takes lists of labels; this scene adds one coin label and one key label.
  screen.CoinsTexts.emplace_back(&coins);
  screen.keysTexts.emplace_back(&keys);
  return screen;
}

// Creates the looping level music and the coin sound as children of the manager's object. The on
// and off buttons are not set here: soundSwitches fills them in once the pause screen exists.
audioManager& buildLevelAudio(mir::Engine& engine) {
  mir::Object& o = engine.createObject("audioManager");
  mir::AudioSource& tune = engine.createObject("Music", &o).add<mir::AudioSource>("music/level");
  tune.setLoop(true);
  audioManager& audio = o.add<audioManager>();
  audio.musicAudio = &tune;
  audio.coinSoundAudio = &engine.createObject("CoinSound", &o).add<mir::AudioSource>("sounds/coin");
  return audio;
}

// The order of building matters. The uiHandler comes first because the video buttons refer to it,
// the audio comes before the options screen that takes it, and the loss panel comes before the
// revive offers that lead to it. Siblings created later are drawn over earlier ones, so moving a
// panel also changes what covers what.
void buildFlowScreens(mir::Engine& engine, LevelManager& manager) {
  const Manager lm = &manager;
  mir::Object& root = engine.createObject("LevelUI");
  uiHandler& screenHandler = buildLevelScreen(engine, root);
  const Screen handler = &screenHandler;

  // In-level display of the kill goal, and the pause control.
  ui::label(engine, "KillsCaption", &root, "Kills", 28, ui::at(1.0f, 1.0f, -250, -40, 100, 40));
  manager.numberOfKilledEnemiesText =
      &ui::label(engine, "KillsText", &root, "   0", 28, ui::at(1.0f, 1.0f, -170, -40, 80, 40));
  ui::label(engine, "KillsSlash", &root, "/", 28, ui::at(1.0f, 1.0f, -120, -40, 20, 40));
  manager.numberOfEnemyKillsNeededText =
      &ui::label(engine, "KillsNeededText", &root, "0", 28, ui::at(1.0f, 1.0f, -80, -40, 60, 40));
  ui::button(engine, "PauseButton", &root, "II", ui::at(0.5f, 1.0f, 0, -50, 90, 70), [lm] {
    if (lm) lm->PauseGame();
  });

  mir::Object& pause = screen(engine, "PausePanel", root, "Paused");
  ui::button(
      engine, "ResumeButton", &pause, "Resume", ui::at(0.5f, 0.5f, 0, 40, 300, 90),
      [lm] {
        if (lm) lm->ResumeGame();
      },
      36);
  restartAndMap(engine, pause, lm, -120);
  audioManager& audio = buildLevelAudio(engine);
  soundSwitches(engine, pause, audio);
  // The options button comes before the options, which are drawn over it.
  mir::Button& openOptions = ui::button(engine, "OptionsButton", &pause, "Options",
                                        ui::at(0.5f, 0.5f, 0, -205, 220, 56), {}, 26)
                                 .button;
  // The button was created with an empty action because its target did not exist yet. The handler
  // is added now, and it captures a reference to the finished options screen.
  const mir::Ref<mir::Object> options = &buildOptionsScreen(engine, &pause, &audio);
  openOptions.onClick().add([options] { mir::setActive(options, true); });
  manager.PausePanel = &pause;

  // The win and loss screens have separate result labels, so the manager has two sets of three
  // fields. Passing one screen's labels to the other set would write the numbers onto a hidden
  // panel.
  mir::Object& won = screen(engine, "WonPanel", root, "Level complete");
  const Results winResults = results(engine, won);
  manager.winCollectedCoinsText = winResults.coins;
  manager.winKilledEnemiesText = winResults.kills;
  manager.winBonusText = winResults.bonus;
  ui::button(
      engine, "NextLevelButton", &won, "Next level", ui::at(0.5f, 0.5f, 0, 10, 320, 80),
      [lm] {
        if (lm) lm->NextLevel();
      },
      34);
  restartAndMap(engine, won, lm, -160);
  // The loss screen's button goes into the same list further down, so the handler can reach both.
  screenHandler.doubleCoinsButton.emplace_back(&doubleCoins(engine, won, handler, -70));
  manager.WonPanel = &won;
  jingle(engine, won, "sounds/win", 1.6f);

  mir::Object& loss = screen(engine, "LossPanel", root, "Level lost");
  const Results lossResults = results(engine, loss);
  manager.loseCollectedCoinsText = lossResults.coins;
  manager.loseKilledEnemiesText = lossResults.kills;
  manager.loseBonusText = lossResults.bonus;
  restartAndMap(engine, loss, lm, -140);
  screenHandler.doubleCoinsButton.emplace_back(&doubleCoins(engine, loss, handler, -60));
  manager.LossPanel = &loss;
  jingle(engine, loss, "sounds/loss", 1.7f);

  // The three offers share the countdown, the key count and the video button, and differ in what
  // they put at y = -90: using a key, buying one, or a note.
  mir::Object& keys = reviveOffer(engine, "EnoughKeysPanel", root, "Revive?", loss, handler);
  // The manager gets the caption, not the button, so it can reword the offer. The text given here
  // stands until it does.
  manager.keyReviveButtonText = &ui::button(engine, "UseKeyButton", &keys, "Use 1 to Revive",
                                            ui::at(0.5f, 0.5f, 0, -90, 520, 80),
                                            [lm] {
                                              if (lm) lm->ActuallyUseKey();
                                            })
                                     .caption;
  manager.enoughKeysPanel = &keys;

  mir::Object& money = reviveOffer(engine, "EnoughMoneyPanel", root, "Revive?", loss, handler);
  manager.reviveButtonText = &ui::button(engine, "BuyKeyButton", &money, "Buy Key for 200 Coins",
                                         ui::at(0.5f, 0.5f, 0, -90, 520, 80),
                                         [lm] {
                                           if (lm) lm->ReviveWithNoKey();
                                         })
                                  .caption;
  manager.enoughMoneyPanel = &money;

  // This offer has no control of its own, which leaves the video as the only way to revive from
  // it.
  mir::Object& neither = reviveOffer(engine, "NoKeyNoMoneyPanel", root, "Revive?", loss, handler);
  ui::label(engine, "Note", &neither, "No life keys and not enough coins", 28,
            ui::at(0.5f, 0.5f, 0, -90, 640, 60));
  manager.noKeyNoMoneyPanel = &neither;

  mir::Object& like = screen(engine, "LikeTheGamePanel", root, "Do you like the game?");
  mir::Object& rate = screen(engine, "RatePanel", root, "Rate the game?");
  // The handlers need references because like and rate are local names that end with this
  // function. Both panels are created before the first handler, since the Yes button has to open
  // the rating prompt.
  const mir::Ref<mir::Object> likeRef = &like;
  const mir::Ref<mir::Object> rateRef = &rate;
  ui::button(
      engine, "LikeButton", &like, "Yes", ui::at(0.5f, 0.5f, -130, -60, 220, 90),
      [lm, likeRef, rateRef] {
        if (lm) lm->likethegame();
        // The panels switch even when the manager reference is empty; only the call to the manager
        // depends on it. A prompt can therefore always be closed.
        mir::setActive(likeRef, false);
        mir::setActive(rateRef, true);
      },
      36);
  ui::button(
      engine, "DontLikeButton", &like, "No", ui::at(0.5f, 0.5f, 130, -60, 220, 90),
      [lm, likeRef] {
        mir::setActive(likeRef, false);
        if (lm) lm->dontlikethegame();
      },
      36);
  ui::button(
      engine, "RateButton", &rate, "Rate", ui::at(0.5f, 0.5f, -130, -60, 220, 90),
      [lm, rateRef] {
        mir::setActive(rateRef, false);
        if (lm) lm->ratethegame();
      },
      36);
  ui::button(
      engine, "NotNowButton", &rate, "Not now", ui::at(0.5f, 0.5f, 130, -60, 220, 90),
      [lm, rateRef] {
        mir::setActive(rateRef, false);
        if (lm) lm->notratingthegame();
      },
      36);
  manager.likethegameScreen = &like;
  manager.rateScreen = &rate;

  // Created after the other screens under the same root, so it is drawn over whichever of them
  // offered the video.
  mir::Object& failed =
      ui::modalPanel(engine, "AdFailedPanel", &root, ui::at(0.5f, 0.5f, 0, 0, 760, 300));
  ui::label(engine, "Text", &failed, "The video could not be shown, try again later", 30,
            ui::at(0.5f, 0.5f, 0, 50, 720, 80));
  ui::button(engine, "CloseAdFailedButton", &failed, "OK", ui::at(0.5f, 0.5f, 0, -80, 200, 80),
             [handler] {
               // Closing goes through the handler, which was given this panel as adFailedScreen,
               // so opening and closing stay in one place.
               if (uiHandler* s = handler.get()) s->closeadFailed();
             });
  failed.setActive(false);
  screenHandler.adFailedScreen = &failed;

  // The component sits on an active object of its own. On the pause panel it would get no frames
  // while that panel is hidden, and the key could never open it.
  engine.createObject("PauseKey").add<PauseKey>().manager = lm;
}

}  // namespace

// Only sets the scene up. The level's pieces are placed later, when the generator's start-up step
// runs in the first frame, so the components wired here must be complete before then.
void buildLevelScene(mir::Engine& engine) {
  configurePlayPhysics(engine);
  registerPlayTemplates(engine);
  // The level manager comes first: it publishes itself before the generator hands it the
  // kill goal.
  LevelManager& manager = engine.createObject("LevelManager").add<LevelManager>();
  makeLevelGenerator(engine, levelRecords(engine));
  buildPlaySide(engine, &manager);
  buildFlowScreens(engine, manager);
  addLoadingCanvas(engine);
}

}  // namespace content
